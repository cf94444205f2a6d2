# One instance per edition on the real programs: lock files left behind,
# starts at the same moment, and an instance that hangs in its teardown once
# its window has closed (the fault shim of tests/support holds it there)
# (e2e_instance.py), for each edition.
foreach(scenario leftover race held)
    foreach(edition vellox vellox-zero)
        vellox_add_e2e_test(e2e_instance_${scenario}_${edition} e2e_instance.py ${scenario} ${edition}
                            HELPERS $<TARGET_FILE:vellox_fault_shim>)
    endforeach()
endforeach()
