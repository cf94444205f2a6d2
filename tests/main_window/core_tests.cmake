vellox_add_qt_test(tst_size_rules SOURCES tst_size_rules.cpp LIBS vellox_core)
# The writer's faults are made with POSIX means (/dev/full, modes, SIGXFSZ).
if(NOT WIN32)
    vellox_add_qt_test(tst_fill_writer SOURCES tst_fill_writer.cpp LIBS vellox_core vellox_test_support)
endif()
