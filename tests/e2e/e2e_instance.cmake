# One instance per edition on the real programs: lock files left behind and
# starts at the same moment (e2e_instance.py), for each edition.
foreach(scenario leftover race)
    foreach(edition vellox vellox-zero)
        vellox_add_e2e_test(e2e_instance_${scenario}_${edition} e2e_instance.py ${scenario} ${edition})
    endforeach()
endforeach()
