# The main window is compiled once for each edition, fixed at build time:
# the fill-character edition adds edition_fill.cpp (the fill-character row,
# its check and its messages), the zero-fill edition edition_zero.cpp and
# VELLOX_ZERO_EDITION=1.  Neither program has a switch that turns it into the
# other.

set(VELLOX_WINDOW_SOURCES
    edition.h
    window_parts.h
    frm_vellox.h frm_vellox.cpp
)

# vellox_add_edition(<suffix> <program> <name> <version> <desktop id> [ZERO])
#   builds the library vellox_window_<suffix> and the program <program>.
function(vellox_add_edition suffix program name version desktop_id)
    cmake_parse_arguments(ARG "ZERO" "" "" ${ARGN})
    set(lib vellox_window_${suffix})

    if(ARG_ZERO)
        add_library(${lib} STATIC ${VELLOX_WINDOW_SOURCES} edition_zero.cpp)
    else()
        add_library(${lib} STATIC ${VELLOX_WINDOW_SOURCES} edition_fill.cpp)
    endif()
    target_link_libraries(${lib} PUBLIC vellox_core vellox_common vellox_folder_chooser
                          PRIVATE vellox_product_options)
    # PUBLIC, so that the tests that link a window library are compiled for
    # the same edition.  VELLOX_ZERO_EDITION is read by those tests alone: the
    # window's code tells the editions apart by the source file it compiles.
    target_compile_definitions(${lib} PUBLIC
        VELLOX_ZERO_EDITION=$<BOOL:${ARG_ZERO}>
        "VELLOX_EDITION_NAME=\"${name}\""
        "VELLOX_EDITION_VERSION=\"${version}\""
        "VELLOX_EDITION_PROGRAM=\"${program}\""
        "VELLOX_EDITION_DESKTOP_ID=\"${desktop_id}\"")

    add_executable(${program} main.cpp)
    target_link_libraries(${program} PRIVATE ${lib} vellox_product_options)
    set_target_properties(${program} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        WIN32_EXECUTABLE ON)
endfunction()

vellox_add_edition(fill vellox "${VELLOX_FILL_NAME}" "${VELLOX_FILL_VERSION}" ${VELLOX_FILL_APP_ID})
vellox_add_edition(zero vellox-zero "${VELLOX_ZERO_NAME}" "${VELLOX_ZERO_VERSION}" ${VELLOX_ZERO_APP_ID}
                   ZERO)
