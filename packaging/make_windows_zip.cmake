# Lays out the Windows package in WORK/NAME and packs it as ZIP.
#   cmake -DNAME=<folder> -DWORK=<dir> -DZIP=<file.zip> -DPROGRAMS=<a|b>
#         -DDLLS=<a|b|...> -DPLUGINS=<dir/platforms/x.dll|...> [-DSTRIP=<strip>]
#         -DPYTHON=<python3> -DMAKE_ZIP=<make_zip.py> -DEPOCH=<seconds>
#         -P make_windows_zip.cmake
# WORK/text holds the texts (read-me, LICENSE.txt, licenses/) made at configure
# time.  Programs and DLLs are copied without their symbols.

cmake_minimum_required(VERSION 3.21)
set(root "${WORK}/${NAME}")
file(REMOVE_RECURSE "${root}")
file(MAKE_DIRECTORY "${root}")
file(COPY "${WORK}/text/" DESTINATION "${root}")

function(put from to_dir)
    file(MAKE_DIRECTORY "${to_dir}")
    get_filename_component(name "${from}" NAME)
    if(STRIP)
        execute_process(COMMAND "${STRIP}" --strip-unneeded -o "${to_dir}/${name}" "${from}"
                        RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "cannot strip ${from}")
        endif()
    else()
        file(COPY "${from}" DESTINATION "${to_dir}")
    endif()
endfunction()

string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "|" ";" DLLS "${DLLS}")
string(REPLACE "|" ";" PLUGINS "${PLUGINS}")
foreach(file IN LISTS PROGRAMS DLLS)
    put("${file}" "${root}")
endforeach()
# A plugin keeps the folder that names its kind: platforms\, styles\.
foreach(file IN LISTS PLUGINS)
    get_filename_component(dir "${file}" DIRECTORY)
    get_filename_component(kind "${dir}" NAME)
    put("${file}" "${root}/${kind}")
endforeach()

# Packed by make_zip.py: sorted, with fixed times and attributes, so that the
# same files always give the same zip.
file(REMOVE "${ZIP}")
execute_process(COMMAND "${PYTHON}" "${MAKE_ZIP}" --epoch "${EPOCH}" "${ZIP}" "${root}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot pack ${ZIP}")
endif()
