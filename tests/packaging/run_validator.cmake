# Runs a validator of the desktop's file formats on each file and fails on
# any error or warning it reports.
#
#   cmake -DTOOL=<program> -DPACKAGE=<Debian package> [-DARGS=<a,b>] -P run_validator.cmake <file>...

cmake_minimum_required(VERSION 3.21)

include(${CMAKE_CURRENT_LIST_DIR}/require_tool.cmake)
vellox_require_tool(tool_path ${PACKAGE} ${TOOL})
string(REPLACE "," ";" tool_args "${ARGS}")

# Arguments after the script's own name are the files.
set(files "")
set(after_script FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(after_script)
        list(APPEND files "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} MATCHES "run_validator\\.cmake$")
        set(after_script TRUE)
    endif()
endforeach()
if(NOT files)
    message(FATAL_ERROR "no file to validate")
endif()

set(failed "")
foreach(file IN LISTS files)
    if(NOT EXISTS "${file}")
        message("${file}: missing")
        list(APPEND failed "${file}")
        continue()
    endif()
    execute_process(COMMAND ${tool_path} ${tool_args} "${file}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    message("${TOOL} ${tool_args} ${file}: exit ${rc}\n${out}")
    # desktop-file-validate exits 0 after warnings; a warning is a fault too.
    if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[^\n]*: (error|warning): ")
        list(APPEND failed "${file}")
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "${TOOL} rejects: ${failed}")
endif()
