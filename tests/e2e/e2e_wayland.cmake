# The real programs under weston (its x11 backend on the test's own Xvfb):
# as a native Wayland client when there is no X server, and through Xwayland
# when there is one.  Title-bar buttons and weston's keys for maximise and
# full screen must not end the program nor change its inputs.  Each scenario
# in both editions.  Each test has its own Xvfb, weston socket (in its own
# XDG_RUNTIME_DIR), configuration and Xwayland display (weston takes a free
# number as Xvfb does, by the X lock files), so they run beside the others.
foreach(scenario native xwayland)
    foreach(edition vellox vellox-zero)
        add_test(NAME e2e_wayland_${scenario}_${edition}
                 COMMAND ${VELLOX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/e2e_wayland.py
                         ${scenario} ${edition} $<TARGET_FILE:vellox> $<TARGET_FILE:vellox-zero>)
        set_tests_properties(e2e_wayland_${scenario}_${edition} PROPERTIES
            LABELS "e2e"
            TIMEOUT 300
            ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8")
    endforeach()
endforeach()
