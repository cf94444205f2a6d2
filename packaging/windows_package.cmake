# The portable Windows package: vellox-<version>-windows-x64.zip, one folder
# that holds both programs, the Qt DLLs and plugins they load, the compiler's
# runtime DLLs, the licences and a Japanese read-me.  Made in every Windows
# build (target vellox_windows_zip), in the build folder.

set(VELLOX_WINDOWS_PACKAGE_NAME "vellox-${VELLOX_FILL_VERSION}-windows-x64")
set(VELLOX_WINDOWS_ZIP "${PROJECT_BINARY_DIR}/${VELLOX_WINDOWS_PACKAGE_NAME}.zip")
set(zip_work "${CMAKE_CURRENT_BINARY_DIR}/windows-package")

# Where the Qt that is shipped came from: the note that
# scripts/build-qt-windows.sh leaves in the Qt install folder.
set(VELLOX_QT_SOURCE_NOTE "qt6-base ${Qt6_VERSION} (source package not recorded)")
set(VELLOX_QT_DEBIAN_VERSION "${Qt6_VERSION}")
set(VELLOX_QT_OPTIONS "(not recorded)")
set(note "${VELLOX_QT_BIN_DIR}/../vellox-qt-source.txt")
if(EXISTS "${note}")
    file(STRINGS "${note}" lines)
    foreach(line IN LISTS lines)
        if(line MATCHES "^Source: (.*)$")
            set(VELLOX_QT_SOURCE_NOTE "${CMAKE_MATCH_1}")
            if(line MATCHES "^Source: qt6-base ([^ ]+)")
                set(VELLOX_QT_DEBIAN_VERSION "${CMAKE_MATCH_1}")
            endif()
        elseif(line MATCHES "^Options: (.*)$")
            set(VELLOX_QT_OPTIONS "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endif()

# The Windows style (Windows 10's look): qwindowsvistastyle.dll up to Qt 6.6,
# from 6.7 on qmodernwindowsstyle.dll, which holds it and the Windows 11 style.
if(Qt6_VERSION VERSION_LESS 6.7)
    set(VELLOX_QT_STYLE_PLUGIN qwindowsvistastyle)
else()
    set(VELLOX_QT_STYLE_PLUGIN qmodernwindowsstyle)
endif()
# The Debian release whose qt6-base source the shipped Qt was built from: the
# release of this machine, whose host Qt has the same version.
set(VELLOX_QT_DEBIAN_RELEASE "")
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release id_line REGEX "^VERSION_ID=")
    if(id_line MATCHES "^VERSION_ID=\"?([0-9]+)")
        set(VELLOX_QT_DEBIAN_RELEASE "${CMAKE_MATCH_1}")
    endif()
endif()
if(NOT VELLOX_QT_DEBIAN_RELEASE)
    message(FATAL_ERROR "Windows package: cannot read the Debian release from /etc/os-release")
endif()

# Texts, in the line ends of Windows; the read-mes in UTF-8 with a byte order
# mark, which Notepad reads as UTF-8 on every Windows 10.
configure_file(README-ja.txt.in "${zip_work}/text/README-ja.txt" @ONLY NEWLINE_STYLE CRLF)
configure_file(licenses-README.txt.in "${zip_work}/text/licenses/README.txt" @ONLY NEWLINE_STYLE CRLF)
# The licence as LICENSE.txt, so that Explorer opens it with a text editor
# (a LICENSE left by an older build of this folder goes).
file(REMOVE "${zip_work}/text/LICENSE")
configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${zip_work}/text/LICENSE.txt" @ONLY NEWLINE_STYLE CRLF)

# The licence texts as this machine's Debian packages carry them.  Qt's is
# qt6-base's record, in its library package: libqt6core6 on Debian 12,
# libqt6core6t64 on Debian 13.
set(qt_copyright /usr/share/doc/libqt6core6/copyright)
if(NOT EXISTS "${qt_copyright}" AND EXISTS /usr/share/doc/libqt6core6t64/copyright)
    set(qt_copyright /usr/share/doc/libqt6core6t64/copyright)
endif()
set(licence_files
    "/usr/share/common-licenses/LGPL-3=LGPL-3.0.txt"
    "/usr/share/common-licenses/GPL-3=GPL-3.0.txt"
    "${qt_copyright}=Qt-copyright.txt"
    "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright=GCC-runtime-copyright.txt"
    "/usr/share/doc/mingw-w64-x86-64-dev/copyright=mingw-w64-copyright.txt")
# Each with CR LF line ends like every other text of the zip, for Notepad
# before Windows 10 1809; the text is copied as it is otherwise (no @VAR@
# substitution, which could touch an address in a copyright file).  The
# copy is rewritten only when it changes, and a changed source configures
# again.
set(licence_outputs "")
foreach(entry IN LISTS licence_files)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 from)
    list(GET entry 1 to)
    if(NOT EXISTS "${from}")
        message(FATAL_ERROR "Windows package: the licence text ${from} is missing")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${from}")
    file(READ "${from}" licence_text)
    string(REPLACE "\r\n" "\n" licence_text "${licence_text}")
    string(REPLACE "\n" "\r\n" licence_text "${licence_text}")
    file(WRITE "${zip_work}/licence.tmp" "${licence_text}")
    file(COPY_FILE "${zip_work}/licence.tmp" "${zip_work}/text/licenses/${to}" ONLY_IF_DIFFERENT)
    file(REMOVE "${zip_work}/licence.tmp")
    list(APPEND licence_outputs "${zip_work}/text/licenses/${to}")
endforeach()

set(qt_dlls "${VELLOX_QT_BIN_DIR}/Qt6Core.dll" "${VELLOX_QT_BIN_DIR}/Qt6Gui.dll"
            "${VELLOX_QT_BIN_DIR}/Qt6Widgets.dll")
set(qt_plugins "${VELLOX_QT_PLUGIN_DIR}/platforms/qwindows.dll"
               "${VELLOX_QT_PLUGIN_DIR}/styles/${VELLOX_QT_STYLE_PLUGIN}.dll")

# The zip's entries carry the time of SOURCE_DATE_EPOCH when it is set (a
# release), else midnight UTC of the release date.
find_program(VELLOX_PYTHON3 python3 REQUIRED)
execute_process(COMMAND date -u -d "${VELLOX_FILL_RELEASE_DATE} 00:00:00" +%s
                OUTPUT_VARIABLE VELLOX_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT VELLOX_RELEASE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "Windows package: cannot read the release date ${VELLOX_FILL_RELEASE_DATE}")
endif()

add_custom_command(
    OUTPUT "${VELLOX_WINDOWS_ZIP}"
    COMMAND ${CMAKE_COMMAND}
            "-DNAME=${VELLOX_WINDOWS_PACKAGE_NAME}"
            "-DWORK=${zip_work}"
            "-DZIP=${VELLOX_WINDOWS_ZIP}"
            "-DPROGRAMS=$<TARGET_FILE:vellox>|$<TARGET_FILE:vellox-zero>"
            "-DDLLS=${qt_dlls}|${VELLOX_MINGW_RUNTIME_DLLS}"
            "-DPLUGINS=${qt_plugins}"
            "-DSTRIP=${CMAKE_STRIP}"
            "-DPYTHON=${VELLOX_PYTHON3}"
            "-DMAKE_ZIP=${CMAKE_CURRENT_SOURCE_DIR}/make_zip.py"
            "-DEPOCH=${VELLOX_RELEASE_EPOCH}"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/make_windows_zip.cmake"
    DEPENDS vellox vellox-zero
            "${CMAKE_CURRENT_SOURCE_DIR}/make_windows_zip.cmake"
            "${CMAKE_CURRENT_SOURCE_DIR}/make_zip.py"
            "${zip_work}/text/README-ja.txt" "${zip_work}/text/licenses/README.txt"
            "${zip_work}/text/LICENSE.txt" ${licence_outputs}
            ${qt_dlls} ${qt_plugins} ${VELLOX_MINGW_RUNTIME_DLLS}
    COMMENT "Packing ${VELLOX_WINDOWS_PACKAGE_NAME}.zip"
    VERBATIM)
add_custom_target(vellox_windows_zip ALL DEPENDS "${VELLOX_WINDOWS_ZIP}")
# Where the tests of the package find it.
set_target_properties(vellox_windows_zip PROPERTIES VELLOX_ZIP "${VELLOX_WINDOWS_ZIP}"
                      VELLOX_QT_STYLE_PLUGIN "${VELLOX_QT_STYLE_PLUGIN}")
