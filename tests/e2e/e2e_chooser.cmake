# The folder chooser of both programs with a second drive: a folder of the
# work folder bind-mounted in a private mount namespace (unshare, util-linux).
# Skipped (77) where no such namespace can be made or the mount is no drive.
foreach(edition vellox vellox-zero)
    add_test(NAME e2e_chooser_${edition}
             COMMAND ${VELLOX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/e2e_chooser.py ${edition}
                     $<TARGET_FILE:vellox> $<TARGET_FILE:vellox-zero>)
    set_tests_properties(e2e_chooser_${edition} PROPERTIES
        LABELS "e2e"
        TIMEOUT 120
        SKIP_RETURN_CODE 77
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=C.UTF-8;LC_ALL=C.UTF-8")
endforeach()
