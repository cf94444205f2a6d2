# Window and keyboard habits of the real programs under a window manager
# (openbox on the test's own Xvfb): the owner of every box, the caret kept on
# reactivation, Enter on buttons and in the folder chooser.  Each scenario in
# both editions.
foreach(scenario owners caret chooser centred)
    foreach(edition vellox vellox-zero)
        vellox_add_e2e_test(e2e_habits_${scenario}_${edition} e2e_habits.py ${scenario} ${edition})
    endforeach()
endforeach()
