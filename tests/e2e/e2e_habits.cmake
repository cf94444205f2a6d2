# Window and keyboard habits of the real programs under a window manager
# (openbox on the test's own Xvfb): the owner of every box, the caret kept on
# reactivation, Enter on buttons and in the folder chooser.  Each scenario in
# both editions.
foreach(scenario owners caret chooser centred)
    foreach(edition vellox vellox-zero)
        add_test(NAME e2e_habits_${scenario}_${edition}
                 COMMAND ${VELLOX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/e2e_habits.py
                         ${scenario} ${edition} $<TARGET_FILE:vellox> $<TARGET_FILE:vellox-zero>)
        set_tests_properties(e2e_habits_${scenario}_${edition} PROPERTIES
            LABELS "e2e"
            TIMEOUT 120
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=C.UTF-8;LC_ALL=C.UTF-8")
    endforeach()
endforeach()
