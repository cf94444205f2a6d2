# The real programs where no display can show their window (e2e_no_display.py):
# one line and status 1 for each edition, never an abort.  The script makes
# the environment of every start itself.
vellox_add_e2e_test(e2e_no_display e2e_no_display.py)
