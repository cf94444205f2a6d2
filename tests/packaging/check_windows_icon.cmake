# The icon file that the Windows programs carry (packaging/vellox.ico, kept in
# the tree because a cross build cannot run the tool) is the one that
# vellox_make_icon draws now.
#   cmake -DTOOL=<vellox_make_icon> -DICON=<vellox.ico> -DWORK_DIR=<dir> -P check_windows_icon.cmake
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${TOOL}" "${WORK_DIR}/vellox.ico" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vellox_make_icon failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/vellox.ico" "${ICON}"
                RESULT_VARIABLE differ)
if(differ)
    message(FATAL_ERROR "${ICON} is stale: remake it with `vellox_make_icon ${ICON}`")
endif()
