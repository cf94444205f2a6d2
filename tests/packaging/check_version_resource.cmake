# Compiles a generated version resource with a Windows resource compiler
# (windres of MinGW) and reads the compiled resource back: the resource must
# compile, and the compiled numbers and strings must be those of the edition.
#
#   cmake -DRC_FILE=<x.rc> -DWORK_DIR=<folder> -DNUMBER=<1,1,0,0> -DVERSION=<1.01>
#         -DPRODUCT=<name> -DORIGINAL=<x.exe> -DDESCRIPTION=<text> -DCOPYRIGHT=<text>
#         -P check_version_resource.cmake

cmake_minimum_required(VERSION 3.21)

include(${CMAKE_CURRENT_LIST_DIR}/require_tool.cmake)
vellox_require_tool(windres binutils-mingw-w64-x86-64 x86_64-w64-mingw32-windres)
vellox_require_tool(cpp cpp cpp)

# The MinGW headers are no part of binutils: winver.h gives the few names the
# resource uses, with the values that Windows' winver.h gives them.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/include")
file(WRITE "${WORK_DIR}/include/winver.h" [[
#define VS_VERSION_INFO 1
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_APP 0x00000001L
#define VFT2_UNKNOWN 0x00000000L
]])

execute_process(
    COMMAND ${windres} --preprocessor=${cpp} "--preprocessor-arg=-I${WORK_DIR}/include"
            -i "${RC_FILE}" -O res -o "${WORK_DIR}/version.res"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${RC_FILE} does not compile:\n${out}")
endif()
execute_process(
    COMMAND ${windres} -J res -i "${WORK_DIR}/version.res" -O rc
    RESULT_VARIABLE rc OUTPUT_VARIABLE compiled ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the compiled resource cannot be read back:\n${err}")
endif()
message("${compiled}")

set(faults "")
string(REPLACE "," ", " number "${NUMBER}")
foreach(expected
        "LANGUAGE 17, 1"
        "FILEVERSION ${number}\n"
        "PRODUCTVERSION ${number}\n"
        "FILEOS 0x40004\n"
        "FILETYPE 0x1\n"
        "BLOCK \"041104B0\""
        "VALUE \"FileVersion\", \"${VERSION}\"\n"
        "VALUE \"ProductVersion\", \"${VERSION}\"\n"
        "VALUE \"ProductName\", \"${PRODUCT}\"\n"
        "VALUE \"FileDescription\", \"${DESCRIPTION}\"\n"
        "VALUE \"LegalCopyright\", \"${COPYRIGHT}\"\n"
        "VALUE \"OriginalFilename\", \"${ORIGINAL}\"\n"
        "VALUE \"Translation\", 0x411, 1200\n")
    string(FIND "${compiled}" "${expected}" at)
    if(at LESS 0)
        string(STRIP "${expected}" expected)
        list(APPEND faults "${expected}")
    endif()
endforeach()
# Explorer shows the description as the file's one-line summary, the Task
# Manager as the program's name: short, led by the name; the copyright fills
# Explorer's 著作権 field.
string(LENGTH "${DESCRIPTION}" length)
if(length GREATER 40 OR NOT DESCRIPTION MATCHES "^${PRODUCT} - [a-z]")
    list(APPEND faults "a FileDescription of at most 40 characters that starts with '${PRODUCT} - ' (it is '${DESCRIPTION}')")
endif()
if(NOT COPYRIGHT MATCHES "^Copyright \\(C\\) [0-9][0-9][0-9][0-9] [^ ]")
    list(APPEND faults "a LegalCopyright 'Copyright (C) <year> <holder>' (it is '${COPYRIGHT}')")
endif()
if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "The compiled resource of ${RC_FILE} lacks:\n  ${text}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
