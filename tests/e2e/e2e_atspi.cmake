# What a screen reader finds in the real windows of each edition, read through
# AT-SPI on private D-Bus buses (e2e_atspi.py).  Debian's pyatspi belongs to
# the system's python3, so the test runs with /usr/bin/python3.
if(EXISTS /usr/bin/python3)
    foreach(edition fill zero)
        add_test(NAME e2e_atspi_${edition}
                 COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/e2e_atspi.py ${edition}
                         $<TARGET_FILE:vellox> $<TARGET_FILE:vellox-zero>)
        set_tests_properties(e2e_atspi_${edition} PROPERTIES
            LABELS "e2e"
            TIMEOUT 120
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=C.UTF-8;LC_ALL=C.UTF-8")
    endforeach()
else()
    message(WARNING "/usr/bin/python3 not found: the AT-SPI tests are left out")
endif()
