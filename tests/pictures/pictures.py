"""The pictures of the windows in docs/: their names, and where a window and
its frame lie on the X screen (the harness's frame_geometry).  Shared by
scripts/screenshots.py, which takes the pictures, and check_pictures.py,
which checks them against the windows that the programs show now.

Each picture shows one window with the frame that openbox draws around it
(stock theme), taken on a private Xvfb at 96 dots per inch.
"""

from harness.frames import frame_geometry  # noqa: F401  (for its scripts)

# name of the picture in docs/ -> (build, what it shows)
PICTURES = {
    "linux-vellox.png": ("linux", "Vellox, the main window"),
    "linux-vellox-zero.png": ("linux", "Vellox-zero, the main window"),
    "linux-input-error.png": ("linux", "Vellox after an input error: the size box is red"),
    "linux-chooser.png": ("linux", "the folder chooser"),
    "windows-vellox.png": ("windows", "vellox.exe under Wine"),
    "windows-vellox-zero.png": ("windows", "vellox-zero.exe under Wine"),
    "windows-input-error.png": ("windows", "vellox.exe after an input error, under Wine"),
    "windows-chooser.png": ("windows", "the folder chooser of vellox.exe, under Wine"),
}

# What each picture's window is: the main window or the chooser.
KIND = {name: ("chooser" if "chooser" in name else "main") for name in PICTURES}


def png_size(path):
    """(width, height) from the PNG's header."""
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise ValueError("%s is not a PNG" % path)
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")
