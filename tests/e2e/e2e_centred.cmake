# The main window (every start of ten) and the folder chooser centred through
# X under each window manager: openbox, KWin's X11 window manager and mutter
# on the test's own Xvfb, and KWin as a Wayland compositor with the program
# on its Xwayland.  Each window manager with each edition.
foreach(wm openbox kwin-x11 kwin-wayland mutter-x11)
    foreach(edition vellox vellox-zero)
        vellox_add_e2e_test(e2e_centred_${wm}_${edition} e2e_centred.py ${wm} ${edition})
    endforeach()
endforeach()
