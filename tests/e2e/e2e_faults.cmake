# Faults that the real programs must survive while they write, each in both
# editions: the file-size limit, a FIFO whose reader quits early, a FIFO that
# nobody reads (with a Japanese LC_MESSAGES beside LANG=C).  The texts of the
# boxes are read from the X primary selection by a small Qt helper.
add_executable(vellox_e2e_selection ${CMAKE_CURRENT_LIST_DIR}/e2e_faults_selection.cpp)
target_link_libraries(vellox_e2e_selection PRIVATE Qt6::Gui)

foreach(scenario size-limit reader-quits no-reader)
    foreach(edition vellox vellox-zero)
        add_test(NAME e2e_faults_${scenario}_${edition}
                 COMMAND ${VELLOX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/e2e_faults.py
                         ${scenario} ${edition} $<TARGET_FILE:vellox> $<TARGET_FILE:vellox-zero>
                         $<TARGET_FILE:vellox_e2e_selection>)
        set_tests_properties(e2e_faults_${scenario}_${edition} PROPERTIES
            LABELS "e2e"
            TIMEOUT 120
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=C.UTF-8;LC_ALL=C.UTF-8")
    endforeach()
endforeach()
