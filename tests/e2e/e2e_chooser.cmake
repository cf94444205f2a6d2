# The folder chooser of both programs with a second drive: a folder of the
# work folder bind-mounted in a private mount namespace (unshare, util-linux).
# Skipped (77) where no such namespace can be made or the mount is no drive.
foreach(edition vellox vellox-zero)
    vellox_add_e2e_test(e2e_chooser_${edition} e2e_chooser.py ${edition} SKIP_RETURN_CODE 77)
endforeach()
