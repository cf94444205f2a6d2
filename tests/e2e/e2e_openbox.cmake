# The title bar that openbox (on the test's own Xvfb, the session's
# configuration) draws round the main window, the folder chooser and the
# boxes, read from the screen, with a click where its iconify button would
# stand; and iconify requests, after which every window is shown again.
# Each scenario in both editions.
foreach(scenario buttons iconify)
    foreach(edition vellox vellox-zero)
        vellox_add_e2e_test(e2e_openbox_${scenario}_${edition} e2e_openbox.py ${scenario} ${edition})
    endforeach()
endforeach()
