# One instance per edition on the real programs: lock files left behind,
# starts at the same moment, a file system that keeps no locks, and an
# instance that hangs in its teardown once its window has closed (the fault
# shim of tests/support makes flock() fail and holds the teardown)
# (e2e_instance.py), for each edition.
foreach(scenario leftover race no-locks held)
    foreach(edition vellox vellox-zero)
        vellox_add_e2e_test(e2e_instance_${scenario}_${edition} e2e_instance.py ${scenario} ${edition}
                            HELPERS $<TARGET_FILE:vellox_fault_shim>)
    endforeach()
endforeach()
