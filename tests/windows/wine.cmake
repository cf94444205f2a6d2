# Test programs of a Windows build, run here under Wine: ctest starts each one
# through wine-run.sh (the cross-compiling emulator), in one Wine prefix of
# the build folder, with one private Xvfb for the whole run (the fixture
# "wine").  The programs find Qt's DLLs and the compiler's runtime through
# Wine's search path.
set(VELLOX_WINE_DIR "${PROJECT_BINARY_DIR}/wine")
list(JOIN VELLOX_WINDOWS_DLL_DIRS ":" dll_dirs)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;--session;${VELLOX_WINE_DIR};--dll-path;${dll_dirs};--")
endif()

add_test(NAME wine_session_start
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh start ${VELLOX_WINE_DIR})
add_test(NAME wine_session_stop
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh stop ${VELLOX_WINE_DIR})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 240 LABELS "wine")
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60 LABELS "wine")
set(VELLOX_WINE_FIXTURE wine)

# The package as a user gets it: the zip unpacked into a folder with Japanese
# and spaces in its path, both programs started from it under Wine on a
# private Xvfb with openbox, driven by xdotool.  They share a Wine prefix of
# their own (wine-package/), one scenario at a time.  The scenario
# input-method types through ibus (with anthy), which reaches Wine over XIM.
# Debian's python3 (scripts/deps/windows/tests.txt).
find_program(VELLOX_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
# The programs are started through exit_code.exe, which reads their exit code
# from Windows (Wine's exit status of a process is not always its code); it
# carries its runtime, since the package's folder is the only one searched.
add_executable(vellox_exit_code ${CMAKE_CURRENT_LIST_DIR}/exit_code.cpp)
target_link_libraries(vellox_exit_code PRIVATE shell32)
target_link_options(vellox_exit_code PRIVATE -static)
get_target_property(zip vellox_windows_zip VELLOX_ZIP)
get_target_property(style_plugin vellox_windows_zip VELLOX_QT_STYLE_PLUGIN)
# The scenario centred sets the dpi and the window frames in the registry:
# it has a prefix of its own (wine-package-centred/).
foreach(scenario layout fill zero single-instance input-method centred)
    set(prefix wine-package)
    set(lock vellox_wine_package)
    if(scenario STREQUAL "centred")
        set(prefix wine-package-centred)
        set(lock vellox_wine_package_centred)
    endif()
    add_test(NAME windows_package_${scenario}
             COMMAND ${VELLOX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/test_package.py
                     ${scenario} ${zip} ${PROJECT_BINARY_DIR}/${prefix})
    set_tests_properties(windows_package_${scenario} PROPERTIES
        LABELS "wine;package"
        ENVIRONMENT "VELLOX_QT_VERSION=${Qt6_VERSION};VELLOX_QT_STYLE_PLUGIN=${style_plugin};VELLOX_EXIT_CODE_EXE=$<TARGET_FILE:vellox_exit_code>"
        TIMEOUT 240
        RESOURCE_LOCK ${lock})
endforeach()
