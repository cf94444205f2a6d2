"""The fault shim (tests/support/fault_shim.cpp, the library
libvellox_fault_shim.so) preloaded into a real program: a close() that
fails, a teardown or a display disconnect that never returns."""

import os


def preload(env, shim, **faults):
    """A copy of `env` that preloads the shim with the faults named, each
    NAME=VALUE becoming VELLOX_FAULT_NAME (close_path, close_errno,
    hold_teardown, hold_disconnect; see fault_shim.cpp).  A sanitized program
    accepts a library preloaded before its runtime only when told so."""
    env = dict(env)
    env["LD_PRELOAD"] = ":".join(filter(None, (os.path.abspath(shim), env.get("LD_PRELOAD"))))
    env["ASAN_OPTIONS"] = ":".join(filter(None, (env.get("ASAN_OPTIONS"),
                                                "verify_asan_link_order=0")))
    for name, value in faults.items():
        env["VELLOX_FAULT_" + name.upper()] = str(value)
    return env
