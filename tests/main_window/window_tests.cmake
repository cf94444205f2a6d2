# The main window of both editions: one test program for each edition, from
# the same source, compiled with the edition of the window library it links.
foreach(edition fill zero)
    vellox_add_qt_test(tst_frm_vellox_${edition} SOURCES tst_frm_vellox.cpp
        LIBS vellox_window_${edition} vellox_test_support)
endforeach()

# The zero-fill program holds none of the texts of the fill character.
vellox_add_qt_test(tst_edition_binaries SOURCES tst_edition_binaries.cpp LIBS Qt6::Core)
target_compile_definitions(tst_edition_binaries PRIVATE
    "FILL_PROGRAM=\"$<TARGET_FILE:vellox>\""
    "ZERO_PROGRAM=\"$<TARGET_FILE:vellox-zero>\"")
add_dependencies(tst_edition_binaries vellox vellox-zero)
