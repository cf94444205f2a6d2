# The real programs as native Wayland clients of a headless sway
# (e2e_ending.py): the window names its menu entry (app id), and the program
# ends promptly once the compositor has closed its window, although the
# display's teardown never returns (the fault shim of tests/support holds
# it), for each edition.
foreach(edition vellox vellox-zero)
    vellox_add_e2e_test(e2e_ending_wayland_${edition} e2e_ending.py wayland ${edition}
                        HELPERS $<TARGET_FILE:vellox_fault_shim>)
endforeach()
