# The real programs under a real Japanese input method, each test with its
# own session bus, input method (ibus-daemon with ibus-anthy, or fcitx5 with
# fcitx5-anthy and its Qt 6 plugin), Xvfb and openbox (e2e_input_method.py).
# The box texts are read back through the primary selection by the helper of
# e2e_faults.cmake.  anthy's ibus engine is Debian's python3 script: the test
# runs with /usr/bin first on PATH.
if(TARGET vellox_e2e_selection)
    foreach(im ibus fcitx5)
        foreach(edition vellox vellox-zero)
            add_test(NAME e2e_im_${im}_${edition}
                     COMMAND ${VELLOX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/e2e_input_method.py
                             boxes ${im} ${edition}
                             $<TARGET_FILE:vellox> $<TARGET_FILE:vellox-zero>
                             $<TARGET_FILE:vellox_e2e_selection>)
            set_tests_properties(e2e_im_${im}_${edition} PROPERTIES
                LABELS "e2e"
                TIMEOUT 120
                ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=C.UTF-8;LC_ALL=C.UTF-8")
        endforeach()
        # The fill box's pending composition ended by a click in the size box:
        # committed in the fill box or dropped, never in the size box, which
        # has the focus afterwards (input methods commit before or after the
        # focus has moved, or drop the composition, by release).
        add_test(NAME e2e_im_${im}_leave_vellox
                 COMMAND ${VELLOX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/e2e_input_method.py
                         leave ${im} vellox
                         $<TARGET_FILE:vellox> $<TARGET_FILE:vellox-zero>
                         $<TARGET_FILE:vellox_e2e_selection>)
        set_tests_properties(e2e_im_${im}_leave_vellox PROPERTIES
            LABELS "e2e"
            TIMEOUT 120
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=C.UTF-8;LC_ALL=C.UTF-8")
    endforeach()
endif()
