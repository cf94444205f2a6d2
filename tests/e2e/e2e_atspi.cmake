# What a screen reader finds in the real windows of each edition, read through
# AT-SPI on private D-Bus buses (e2e_atspi.py, with Debian's pyatspi).
foreach(edition fill zero)
    vellox_add_e2e_test(e2e_atspi_${edition} e2e_atspi.py ${edition})
endforeach()
