# Faults that the real programs must survive while they write, each in both
# editions: the file-size limit, a FIFO whose reader quits early, a FIFO that
# nobody reads (with a Japanese LC_MESSAGES beside LANG=C), a close() that
# fails (the fault shim of tests/support, preloaded).  The texts of the
# boxes are read from the X primary selection by a small Qt helper.
add_executable(vellox_e2e_selection ${CMAKE_CURRENT_LIST_DIR}/e2e_faults_selection.cpp)
target_link_libraries(vellox_e2e_selection PRIVATE Qt6::Gui)

foreach(scenario size-limit reader-quits no-reader close-fails)
    foreach(edition vellox vellox-zero)
        vellox_add_e2e_test(e2e_faults_${scenario}_${edition} e2e_faults.py ${scenario} ${edition}
                            HELPERS $<TARGET_FILE:vellox_e2e_selection>
                                    $<TARGET_FILE:vellox_fault_shim>)
    endforeach()
endforeach()
