# Builds the Debian package with CPack into an empty folder and checks its
# name, its control fields (the libraries it depends on are the packages of
# this release that hold the libraries its programs link, each a package that
# this release has, in a version it has), that it holds every installed file, that its
# manual pages render without a warning of man, that its changelog parses as
# a Debian changelog, and that lintian finds nothing in it; the manual pages
# are also read as a user reads them (check_manual_pages.py: the Japanese ones
# in ja_JP.UTF-8, no space between Japanese characters, no number apart from
# its unit).
#
#   cmake -DCPACK=<cpack> -DBUILD_DIR=<build> -DPYTHON3=<python3> -DWORK_DIR=<empty folder to use>
#         -P check_package.cmake

cmake_minimum_required(VERSION 3.21)

include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
if(NOT PYTHON3)
    message(FATAL_ERROR "give the Python 3 with which the manual pages are read: -DPYTHON3=<python3>")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/require_tool.cmake)
vellox_require_tool(dpkg_deb dpkg dpkg-deb)
vellox_require_tool(dpkg dpkg dpkg)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${CPACK} -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed (${rc}):\n${out}")
endif()

execute_process(COMMAND ${dpkg} --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
# The version names the Debian release the package is built for, written
# out for each release the package is made on; a system that is no Debian
# has the plain version.  A Debian release without a row here is a fault:
# its version is to be checked and added.
set(expected_versions
    bookworm 1.01~deb12
    trixie 1.01~deb13)
set(codename "")
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release os_id REGEX "^ID=")
    file(STRINGS /etc/os-release os_codename REGEX "^VERSION_CODENAME=")
    string(REGEX REPLACE "^VERSION_CODENAME=\"?([^\"]*)\"?$" "\\1" codename "${os_codename}")
    if(NOT os_id STREQUAL "ID=debian")
        set(codename "")
    endif()
endif()
set(version "1.01")
if(codename)
    list(FIND expected_versions "${codename}" row)
    if(row EQUAL -1)
        message(FATAL_ERROR "no expected package version for Debian ${codename}: add its row to expected_versions")
    endif()
    math(EXPR row "${row} + 1")
    list(GET expected_versions ${row} version)
endif()
set(deb "${WORK_DIR}/vellox_${version}_${arch}.deb")
file(GLOB debs "${WORK_DIR}/*.deb")
if(NOT debs STREQUAL deb)
    message(FATAL_ERROR "expected the one package ${deb}, cpack made: ${debs}\n${out}")
endif()

set(faults "")
# field(<name> <regular expression> <fault>): reads the control field <name>
# into a variable of that name; a value that does not match is a fault.
function(field name pattern fault)
    execute_process(COMMAND ${dpkg_deb} -f "${deb}" ${name}
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dpkg-deb -f ${deb} ${name} failed")
    endif()
    message("${name}: ${value}")
    set(${name} "${value}" PARENT_SCOPE)
    if(NOT value MATCHES "${pattern}")
        set(faults ${faults} "${fault} (it is '${value}')" PARENT_SCOPE)
    endif()
endfunction()
field(Package "^vellox$" "Package is not 'vellox'")
string(REPLACE "." "[.]" version_pattern "${version}")
field(Version "^${version_pattern}$" "Version is not '${version}'")
field(Architecture "^${arch}$" "Architecture is not '${arch}'")
field(Depends ".*" "")
field(Recommends "(^|, *)libc-l10n($|[ ,])" "Recommends lacks libc-l10n")
field(Maintainer "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$" "Maintainer is not 'Name <address>'")
field(Description "Vellox-zero" "the description does not name both editions")
field(Homepage "^https://github[.]com/vellox/vellox$" "Homepage is not the project's")

execute_process(COMMAND ${dpkg_deb} -c "${deb}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -c ${deb} failed")
endif()
message("${listing}")
# A line: mode owner/group size date time ./path
string(REPLACE "\n" ";" lines "${listing}")
set(paths "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([-dlrwxst]+) ([^ ]+) +[0-9]+ [^ ]+ [^ ]+ \\./(.*)$")
        set(mode "${CMAKE_MATCH_1}")
        set(owner "${CMAKE_MATCH_2}")
        string(REGEX REPLACE "/$" "" path "${CMAKE_MATCH_3}")
        list(APPEND paths "${path}")
        set(mode_of_${path} "${mode}")
        if(NOT owner STREQUAL "root/root")
            list(APPEND faults "${path} belongs to ${owner}")
        endif()
        if(path AND NOT path MATCHES "^usr(/|$)")
            list(APPEND faults "${path} lies outside /usr")
        endif()
    endif()
endforeach()
# Programs are executable, everything else is plain data.
set(mode_PROGRAMS "-rwxr-xr-x")
set(mode_DATA "-rw-r--r--")
foreach(kind IN ITEMS PROGRAMS DATA)
    foreach(path IN LISTS VELLOX_INSTALLED_${kind})
        if(NOT "usr/${path}" IN_LIST paths)
            list(APPEND faults "missing: /usr/${path}")
        elseif(NOT mode_of_usr/${path} STREQUAL mode_${kind})
            list(APPEND faults "/usr/${path} has mode ${mode_of_usr/${path}}")
        endif()
    endforeach()
endforeach()

set(root "${WORK_DIR}/root")
execute_process(COMMAND ${dpkg_deb} -x "${deb}" "${root}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x ${deb} failed")
endif()

# Faults go to the project's issue tracker, which the copyright file names.
file(READ "${root}/usr/share/doc/vellox/copyright" copyright_text)
if(NOT copyright_text MATCHES "\nUpstream-Contact: ${Homepage}/issues\n")
    set(faults ${faults} "the copyright file's Upstream-Contact is not ${Homepage}/issues")
endif()

# Depends is a comma-separated list of "package (relation)" or alternatives
# "a (relation) | b".  Each alternative is a package of this release (dpkg
# knows it installed, or apt has it), in a version that the relation accepts.
vellox_require_tool(dpkg_query dpkg dpkg-query)
find_program(apt_cache apt-cache)
string(REGEX REPLACE "[ \t\n]+" " " depends_text "${Depends}")
string(REPLACE "," ";" groups "${depends_text}")
set(depends "")
foreach(group IN LISTS groups)
    string(STRIP "${group}" group)
    string(REPLACE "|" ";" alternatives "${group}")
    set(group_fault "")
    set(group_met FALSE)
    foreach(alternative IN LISTS alternatives)
        string(STRIP "${alternative}" alternative)
        if(NOT alternative MATCHES "^([a-z0-9][a-z0-9+.-]+)( [(](<<|<=|=|>=|>>) ([^ )]+)[)])?$")
            list(APPEND group_fault "'${alternative}' is no 'package (relation version)'")
            continue()
        endif()
        set(package "${CMAKE_MATCH_1}")
        set(relation "${CMAKE_MATCH_3}")
        set(wanted "${CMAKE_MATCH_4}")
        list(APPEND depends "${package}")
        execute_process(COMMAND ${dpkg_query} -W "--showformat=\${db:Status-Status} \${Version}\\n" "${package}"
            OUTPUT_VARIABLE status ERROR_QUIET)
        set(have "")
        if(status MATCHES "(^|\n)installed ([^\n]+)")
            set(have "${CMAKE_MATCH_2}")
        elseif(apt_cache)
            execute_process(COMMAND ${apt_cache} policy "${package}" OUTPUT_VARIABLE policy ERROR_QUIET)
            if(policy MATCHES "\n +Candidate: ([^ \n]+)" AND NOT CMAKE_MATCH_1 STREQUAL "(none)")
                set(have "${CMAKE_MATCH_1}")
            endif()
        endif()
        if(NOT have)
            list(APPEND group_fault "${package} is no package of this system's release")
        elseif(relation)
            execute_process(COMMAND ${dpkg} --compare-versions "${have}" "${relation}" "${wanted}"
                RESULT_VARIABLE rc)
            if(rc EQUAL 0)
                set(group_met TRUE)
            else()
                list(APPEND group_fault "${package} is ${have} here, not ${relation} ${wanted}")
            endif()
        else()
            set(group_met TRUE)
        endif()
    endforeach()
    if(NOT group_met)
        list(APPEND faults "Depends: ${group}: ${group_fault}")
    endif()
endforeach()
if(NOT "fonts-ipafont-gothic" IN_LIST depends)
    list(APPEND faults "Depends lacks fonts-ipafont-gothic")
endif()

# The libraries that the packaged programs link (their NEEDED entries) are the
# Qt libraries, which they must be among, and those of the C and C++ runtime;
# the package of this release that holds each one is in Depends.
vellox_require_tool(objdump binutils objdump)
find_program(dpkg_architecture dpkg-architecture)
if(dpkg_architecture)
    execute_process(COMMAND ${dpkg_architecture} -qDEB_HOST_MULTIARCH
        OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT multiarch)
    list(APPEND faults "dpkg-architecture (Debian package dpkg-dev) gives no multiarch folder")
endif()
foreach(program vellox vellox-zero)
    execute_process(COMMAND ${objdump} -p "${root}/usr/bin/${program}"
        OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
    string(REGEX MATCHALL "\n +NEEDED +[^\n]+" needed "${headers}")
    list(TRANSFORM needed REPLACE "^\n +NEEDED +" "")
    message("${program} links: ${needed}")
    foreach(library libQt6Widgets.so.6 libQt6Gui.so.6 libQt6Core.so.6)
        if(NOT library IN_LIST needed)
            list(APPEND faults "${program} does not link ${library}")
        endif()
    endforeach()
    foreach(library IN LISTS needed)
        if(NOT multiarch)
            break()
        endif()
        execute_process(COMMAND ${dpkg_query} -S "*/${multiarch}/${library}"
            OUTPUT_VARIABLE owners ERROR_QUIET)
        # A line: package:arch[, package:arch...]: /path
        string(REGEX MATCHALL "(^|\n)[a-z0-9][a-z0-9+.:-]*(, [a-z0-9][a-z0-9+.:-]*)*: /[^\n]*/${multiarch}/[^\n/]+"
            owners "${owners}")
        set(packages "")
        foreach(owner IN LISTS owners)
            string(REGEX REPLACE "^\n?([^\n]*): /.*" "\\1" owner "${owner}")
            string(REPLACE ", " ";" owner "${owner}")
            foreach(package IN LISTS owner)
                string(REGEX REPLACE ":[a-z0-9-]+$" "" package "${package}")
                list(APPEND packages "${package}")
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES packages)
        message("  ${library}: ${packages}")
        if(NOT packages)
            list(APPEND faults "no package of this system holds ${library}, which ${program} links")
        endif()
        set(named FALSE)
        foreach(package IN LISTS packages)
            if(package IN_LIST depends)
                set(named TRUE)
            endif()
        endforeach()
        if(packages AND NOT named)
            list(APPEND faults "Depends names none of ${packages}, which hold ${library} (linked by ${program})")
        endif()
    endforeach()
endforeach()

# Compressed as Debian ships them (gzip -9n): no file name and no time in the
# header, so the bytes depend on the text alone.
function(check_gzip path)
    file(READ "${path}" header LIMIT 10 HEX)
    # ID 1f8b, method 08, flags without FNAME (08), MTIME 0, XFL 02 (-9).
    if(NOT header MATCHES "^1f8b08([0-9a-f][0-9a-f])0000000002")
        list(APPEND faults "${path} is not compressed with gzip -9n (header ${header})")
    else()
        math(EXPR fname "0x${CMAKE_MATCH_1} & 8")
        if(fname)
            list(APPEND faults "${path} keeps its file name in the gzip header")
        endif()
    endif()
    set(faults "${faults}" PARENT_SCOPE)
endfunction()

# Each manual page renders as lintian renders it, without a warning of man or
# groff (a line that cannot be broken, an unknown macro), and its text names
# the program in the NAME section, in Japanese in ja/.
find_program(man man)
if(NOT man)
    list(APPEND faults "man is not installed (Debian package man-db): the manual pages are not checked")
endif()
foreach(page IN LISTS VELLOX_INSTALLED_MANUAL_PAGES)
    set(path "${root}/usr/${page}")
    if(NOT EXISTS "${path}" OR NOT man)
        continue()
    endif()
    check_gzip("${path}")
    get_filename_component(program "${page}" NAME)
    string(REGEX REPLACE "[.]1[.]gz$" "" program "${program}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=80
                            ${man} --warnings -E UTF-8 -l -Tutf8 -Z "${path}"
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE warnings)
    if(NOT rc EQUAL 0 OR warnings)
        list(APPEND faults "man -l ${page}: exit ${rc}, warnings:\n${warnings}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80 ${man} -l "${path}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(page MATCHES "/ja/")
        set(name_section "名前")
    else()
        set(name_section "NAME")
    endif()
    if(NOT rc EQUAL 0 OR NOT text MATCHES "\n${name_section}\n +${program} +- ")
        list(APPEND faults "man -l ${page} shows no '${name_section}' section for ${program}:\n${text}${err}")
    elseif(page MATCHES "/ja/" AND NOT text MATCHES "ファイル")
        list(APPEND faults "${page} is not in Japanese")
    endif()
endforeach()
# As a user of each language reads them, at a few terminal widths.
set(rendered_pages "")
foreach(page IN LISTS VELLOX_INSTALLED_MANUAL_PAGES)
    if(EXISTS "${root}/usr/${page}")
        list(APPEND rendered_pages "${root}/usr/${page}")
    endif()
endforeach()
if(man AND rendered_pages)
    execute_process(COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_manual_pages.py ${rendered_pages}
        RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        list(APPEND faults "the manual pages do not read right (check_manual_pages.py, exit ${rc}):\n${text}${err}")
    endif()
endif()

# A native package's changelog: changelog.gz, whose newest entry is this
# version of this package.
set(changelog "${root}/usr/share/doc/vellox/changelog.gz")
find_program(parsechangelog dpkg-parsechangelog)
if(EXISTS "${changelog}")
    check_gzip("${changelog}")
    if(parsechangelog)
        execute_process(COMMAND sh -c "gzip -dc \"$1\" > \"$2\"" sh "${changelog}" "${WORK_DIR}/changelog")
        execute_process(COMMAND ${parsechangelog} -l "${WORK_DIR}/changelog"
            RESULT_VARIABLE rc OUTPUT_VARIABLE parsed ERROR_VARIABLE err)
        message("dpkg-parsechangelog:\n${parsed}${err}")
        if(NOT rc EQUAL 0 OR err OR NOT parsed MATCHES "(^|\n)Source: vellox\n"
           OR NOT parsed MATCHES "\nVersion: 1[.]01\n")
            list(APPEND faults "the changelog does not parse as the changelog of vellox 1.01")
        endif()
        # One contact: the changelog's entry is signed by the package's Maintainer.
        if(NOT parsed MATCHES "\nMaintainer: ([^\n]*)\n" OR NOT CMAKE_MATCH_1 STREQUAL Maintainer)
            list(APPEND faults "the changelog's maintainer is not the package's Maintainer '${Maintainer}'")
        endif()
    else()
        list(APPEND faults "dpkg-parsechangelog is not installed (Debian package dpkg-dev)")
    endif()
endif()

# lintian, with every tag it has (pedantic and informational ones too). One
# informational tag is known: hardening-no-fortify-functions, which lintian
# gives to a program in which no call of its list of C library functions can
# be checked (the one such call, getcwd, gets its buffer's size at run time).
find_program(lintian lintian)
if(lintian)
    execute_process(COMMAND ${lintian} --pedantic --display-info --display-experimental
                            --tag-display-limit 0 "${deb}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE tags ERROR_VARIABLE err)
    message("lintian: exit ${rc}\n${tags}")
    string(REGEX MATCHALL "(^|\n)[A-Z]: [^\n]*" lines "${tags}")
    set(unexpected "")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(NOT line MATCHES "^I: vellox: hardening-no-fortify-functions \\[usr/bin/vellox(-zero)?\\]$")
            list(APPEND unexpected "${line}")
        endif()
    endforeach()
    if(unexpected OR NOT rc EQUAL 0)
        list(JOIN unexpected "\n    " text)
        list(APPEND faults "lintian (exit ${rc}) reports:\n    ${text}\n${err}")
    endif()
else()
    list(APPEND faults "lintian is not installed: the package is not checked")
endif()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "The package ${deb} is not right:\n  ${text}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
