# One instance per edition on the real programs: lock files left behind and
# starts at the same moment (e2e_instance.py), for each edition.
foreach(scenario leftover race)
    foreach(edition vellox vellox-zero)
        add_test(NAME e2e_instance_${scenario}_${edition}
                 COMMAND ${VELLOX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/e2e_instance.py
                         ${scenario} ${edition}
                         $<TARGET_FILE:vellox> $<TARGET_FILE:vellox-zero>)
        set_tests_properties(e2e_instance_${scenario}_${edition} PROPERTIES
            LABELS "e2e"
            TIMEOUT 120
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=C.UTF-8;LC_ALL=C.UTF-8")
    endforeach()
endforeach()
