# The real programs as native Wayland clients of sway, KWin and mutter (each
# nested in the test's own Xvfb, started by the test): compositors that draw
# the title bar themselves must see a fixed-size window in the main window
# and the folder chooser (sway floats them, KWin offers no maximise and no
# resize); under mutter, where Qt draws the title bar, a click on its
# maximise button leaves both at their fixed size.  Each desktop and edition
# on its own.
foreach(desktop sway kwin mutter)
    foreach(edition vellox vellox-zero)
        add_test(NAME e2e_desktops_${desktop}_${edition}
                 COMMAND ${VELLOX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/e2e_desktops.py
                         ${desktop} ${edition} $<TARGET_FILE:vellox> $<TARGET_FILE:vellox-zero>)
        set_tests_properties(e2e_desktops_${desktop}_${edition} PROPERTIES
            LABELS "e2e"
            TIMEOUT 120
            ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8")
    endforeach()
endforeach()
