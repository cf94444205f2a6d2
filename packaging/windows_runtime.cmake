# Where the DLLs of a MinGW build of the programs are: Qt's own, its plugins,
# and the runtime of the compiler (the C++ library, libgcc and winpthreads).
#   VELLOX_QT_BIN_DIR         folder of Qt6Core.dll and the other Qt DLLs
#   VELLOX_QT_PLUGIN_DIR      folder of Qt's plugins (platforms/, styles/)
#   VELLOX_MINGW_RUNTIME_DLLS the compiler's runtime DLLs, full paths
#   VELLOX_WINDOWS_DLL_DIRS   the folders of all of them

get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
    get_target_property(qt_core_dll Qt6::Core LOCATION)
endif()
get_filename_component(VELLOX_QT_BIN_DIR "${qt_core_dll}" DIRECTORY)
get_filename_component(VELLOX_QT_PLUGIN_DIR "${VELLOX_QT_BIN_DIR}/../${QT6_INSTALL_PLUGINS}" ABSOLUTE)

set(VELLOX_MINGW_RUNTIME_DLLS "")
set(VELLOX_WINDOWS_DLL_DIRS "${VELLOX_QT_BIN_DIR}")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(path "${path}" REALPATH)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "the compiler's runtime DLL ${dll} is not found (${CMAKE_CXX_COMPILER})")
    endif()
    list(APPEND VELLOX_MINGW_RUNTIME_DLLS "${path}")
    get_filename_component(folder "${path}" DIRECTORY)
    list(APPEND VELLOX_WINDOWS_DLL_DIRS "${folder}")
endforeach()
list(REMOVE_DUPLICATES VELLOX_WINDOWS_DLL_DIRS)
