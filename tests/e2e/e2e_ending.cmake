# How the real programs end once their window has closed (e2e_ending.py):
# as native Wayland clients of a headless sway, promptly although the
# display's teardown never returns (the fault shim of tests/support holds
# it), for each edition.
foreach(edition vellox vellox-zero)
    vellox_add_e2e_test(e2e_ending_wayland_${edition} e2e_ending.py wayland ${edition}
                        HELPERS $<TARGET_FILE:vellox_fault_shim>)
endforeach()
