# The check that cpack reads before it makes a package (packaging/
# package_check.cmake.in), configured as a build without dpkg-shlibdeps and
# appstreamcli has it and as one with both: without them the Debian package
# is refused with one line that names what is missing and the command that
# installs it, before anything is made; with them, and for the source
# archive, nothing is said.
#
#   cmake -DTEMPLATE=<package_check.cmake.in> -DWORK_DIR=<folder> -P check_package_refusal.cmake

cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(faults "")
foreach(case "DEB;dpkg-shlibdeps (dpkg-dev) and appstreamcli (appstream);refused"
             "DEB;appstreamcli (appstream);refused"
             "DEB;;made"
             "TXZ;dpkg-shlibdeps (dpkg-dev);made")
    list(GET case 0 generator)
    list(GET case 1 VELLOX_PACKAGE_LACKS)
    list(GET case 2 expected)
    set(check "${WORK_DIR}/check-${generator}-${expected}-${VELLOX_PACKAGE_LACKS}.cmake")
    string(REGEX REPLACE "[^A-Za-z0-9./_-]" "_" check "${check}")
    configure_file("${TEMPLATE}" "${check}" @ONLY)
    execute_process(COMMAND ${CMAKE_COMMAND} -DCPACK_GENERATOR=${generator} -P "${check}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(where "${generator}, lacking '${VELLOX_PACKAGE_LACKS}'")
    message("--- ${where}: exit ${rc}\n${out}${err}")
    if(expected STREQUAL "made")
        if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
            list(APPEND faults "${where}: the check said something or failed")
        endif()
        continue()
    endif()
    # The reason is the first line, whole: what is missing, and the command.
    string(REGEX MATCH "^[^\n]*" first "${err}")
    if(rc EQUAL 0)
        list(APPEND faults "${where}: not refused")
        continue()
    endif()
    string(FIND "${first}" "vellox: no package without ${VELLOX_PACKAGE_LACKS}, " at_lacks)
    string(FIND "${first}" "`sh make.sh package` installs them" at_command)
    if(NOT at_lacks EQUAL 0 OR at_command LESS 0)
        list(APPEND faults "${where}: the first line does not name what is missing and `sh make.sh package`: '${first}'")
    endif()
endforeach()
if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "FAIL:\n  ${text}")
endif()
