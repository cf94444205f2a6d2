# The main window of both editions: one test program for each edition, from
# the same source, compiled with the edition of the window library it links.
foreach(edition fill zero)
    vellox_add_qt_test(tst_frm_vellox_${edition} SOURCES tst_frm_vellox.cpp
        LIBS vellox_window_${edition} vellox_test_support)
endforeach()

# The windows and the system's IME: the windows platform plugin, whose input
# contexts the offscreen one does not have.  Its windows take the activation
# of the display that the Wine tests share, one such test at a time.
if(WIN32)
    foreach(edition fill zero)
        vellox_add_qt_test(tst_input_method_win_${edition} SOURCES tst_input_method_win.cpp
            LIBS vellox_window_${edition} vellox_test_support imm32)
        set_tests_properties(tst_input_method_win_${edition} PROPERTIES ENVIRONMENT
            "QT_QPA_PLATFORM=windows;QT_QPA_PLATFORMTHEME=;LC_ALL=C.UTF-8"
            RESOURCE_LOCK vellox_windows_display)
    endforeach()
endif()

# The zero-fill program holds none of the texts of the fill character.
vellox_add_qt_test(tst_edition_binaries SOURCES tst_edition_binaries.cpp LIBS Qt6::Core)
target_compile_definitions(tst_edition_binaries PRIVATE
    "FILL_PROGRAM=\"$<TARGET_FILE:vellox>\""
    "ZERO_PROGRAM=\"$<TARGET_FILE:vellox-zero>\"")
add_dependencies(tst_edition_binaries vellox vellox-zero)
