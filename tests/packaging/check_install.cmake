# Installs the build into an empty folder with `cmake --install` and checks
# that the programs, their menu entries, the icon and the metainfo are there
# and refer to one another.
#
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<empty folder to use> -P check_install.cmake

cmake_minimum_required(VERSION 3.21)

include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)

set(prefix "${WORK_DIR}/root/usr")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(faults "")
foreach(path IN LISTS VELLOX_INSTALLED_PROGRAMS VELLOX_INSTALLED_DATA)
    if(NOT EXISTS "${prefix}/${path}" OR IS_DIRECTORY "${prefix}/${path}")
        list(APPEND faults "missing: ${path}")
    endif()
endforeach()
foreach(path IN LISTS VELLOX_INSTALLED_PROGRAMS)
    if(EXISTS "${prefix}/${path}")
        file(READ "${prefix}/${path}" magic LIMIT 4 HEX)
        if(NOT magic STREQUAL "7f454c46")
            list(APPEND faults "not a program: ${path}")
        endif()
    endif()
endforeach()

# Each PNG of the icon has the size of the folder it is in (the width and the
# height in the PNG's header, bytes 16 to 23).
foreach(size IN LISTS VELLOX_INSTALLED_ICON_SIZES)
    set(png "${prefix}/share/icons/hicolor/${size}x${size}/apps/io.github.vellox.Vellox.png")
    if(EXISTS "${png}")
        file(READ "${png}" header LIMIT 24 HEX)
        math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
        string(REGEX REPLACE "^0x" "" expected "${expected}")
        string(LENGTH "${expected}" length)
        math(EXPR pad "8 - ${length}")
        string(REPEAT "0" ${pad} zeros)
        set(expected "${zeros}${expected}")
        if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452${expected}${expected}$")
            list(APPEND faults "${png} is no ${size} x ${size} PNG (header ${header})")
        endif()
    endif()
endforeach()

# Each menu entry starts an installed program and shows an installed icon;
# each metainfo names an installed menu entry.
file(GLOB entries "${prefix}/share/applications/*.desktop")
foreach(entry IN LISTS entries)
    file(STRINGS "${entry}" exec REGEX "^Exec=")
    file(STRINGS "${entry}" icon REGEX "^Icon=")
    string(REGEX REPLACE "^Exec=([^ ]*).*" "\\1" exec "${exec}")
    string(REGEX REPLACE "^Icon=" "" icon "${icon}")
    get_filename_component(name "${entry}" NAME)
    if(NOT EXISTS "${prefix}/bin/${exec}")
        list(APPEND faults "${name}: Exec=${exec} is not in bin/")
    endif()
    set(icon_files "scalable/apps/${icon}.svg")
    foreach(size IN LISTS VELLOX_INSTALLED_ICON_SIZES)
        list(APPEND icon_files "${size}x${size}/apps/${icon}.png")
    endforeach()
    foreach(icon_file IN LISTS icon_files)
        if(NOT EXISTS "${prefix}/share/icons/hicolor/${icon_file}")
            list(APPEND faults "${name}: icon ${icon_file} is not installed")
        endif()
    endforeach()
endforeach()
file(GLOB metainfos "${prefix}/share/metainfo/*.metainfo.xml")
foreach(metainfo IN LISTS metainfos)
    file(READ "${metainfo}" text)
    if(NOT text MATCHES "<launchable type=\"desktop-id\">([^<]+)</launchable>")
        list(APPEND faults "${metainfo}: no desktop-id launchable")
    elseif(NOT EXISTS "${prefix}/share/applications/${CMAKE_MATCH_1}")
        list(APPEND faults "${metainfo}: launchable ${CMAKE_MATCH_1} is not installed")
    endif()
endforeach()

# AppStream's own check of the installed tree.
include(${CMAKE_CURRENT_LIST_DIR}/require_tool.cmake)
vellox_require_tool(appstreamcli appstream appstreamcli)
execute_process(COMMAND ${appstreamcli} validate-tree --no-net --strict "${WORK_DIR}/root"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("appstreamcli validate-tree: exit ${rc}\n${out}")
if(NOT rc EQUAL 0)
    list(APPEND faults "appstreamcli validate-tree rejects the installed tree")
endif()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "The install into ${prefix} is not right:\n  ${text}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message("installed and checked: ${VELLOX_INSTALLED_PROGRAMS};${VELLOX_INSTALLED_DATA}")
