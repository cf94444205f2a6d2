# vellox_require_tool(<var> <Debian package> <name>...): the path of the first
# program found of <name>... in <var>; the check fails at once without one.
# The package is in the install lists (scripts/deps/), so a missing program
# is a machine that was set up by other means.
function(vellox_require_tool var package)
    find_program(${var} NAMES ${ARGN})
    if(NOT ${var})
        list(JOIN ARGN " or " names)
        message(FATAL_ERROR "${names} is not installed (Debian package ${package}); "
                            "scripts/install-deps.sh installs it")
    endif()
endfunction()
