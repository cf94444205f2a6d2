"""Pixels of the X screen, read one way: an image in an X server's own
format (a window's image from XGetImage, or the frame buffer file that Xvfb
keeps with -fbdir, an XWD file), decoded by the format that the image states
(bits a pixel, bytes a line, byte order, colour masks) into rows of 4 bytes a
pixel, blue green red and a pad byte, which compare as bytes."""

import ctypes
import ctypes.util
import struct
import zlib

from .base import Failure

LSB_FIRST, MSB_FIRST = 0, 1
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
MASKS = (0xFF0000, 0xFF00, 0xFF)  # red, green, blue


class Image:
    """width x height pixels: rows of bytes, blue green red pad a pixel."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def __eq__(self, other):
        return isinstance(other, Image) and self.rows == other.rows

    def __ne__(self, other):
        return not self == other

    @property
    def data(self):
        return b"".join(self.rows)

    def pixel(self, x, y):
        """The pixel as 0xRRGGBB."""
        b, g, r = self.rows[y][4 * x:4 * x + 3]
        return r << 16 | g << 8 | b

    def values(self):
        """Every pixel as 0xRRGGBB, row by row."""
        return tuple(tuple(self.pixel(x, y) for x in range(self.width))
                     for y in range(self.height))

    def crop_rows(self, box):
        """The rows of the rectangle (left, top, right, bottom, inclusive)."""
        left, top, right, bottom = box
        return [row[4 * left:4 * (right + 1)] for row in self.rows[top:bottom + 1]]


def decode(data, start, width, height, bytes_per_line, bits_per_pixel, byte_order, masks):
    """The Image of a ZPixmap whose first line begins at data[start]."""
    if bits_per_pixel != 32 or tuple(masks) != MASKS:
        raise Failure("pixels of %d bits with the masks %s: not a true-colour format of "
                      "8 bits a colour" % (bits_per_pixel, ["%#x" % m for m in masks]))
    if len(data) < start + (height - 1) * bytes_per_line + 4 * width:
        raise Failure("an image of %d x %d pixels holds only %d bytes" % (width, height,
                                                                            len(data) - start))
    rows = [bytes(data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width])
            for y in range(height)]
    if byte_order == MSB_FIRST:
        rows = [b"".join(row[i:i + 4][::-1] for i in range(0, len(row), 4)) for row in rows]
    elif byte_order != LSB_FIRST:
        raise Failure("an image of byte order %d" % byte_order)
    return Image(width, height, rows)


# --- XWD files ----------------------------------------------------------------

XWD_FIELDS = ("header_size file_version pixmap_format pixmap_depth pixmap_width pixmap_height "
              "xoffset byte_order bitmap_unit bitmap_bit_order bitmap_pad bits_per_pixel "
              "bytes_per_line visual_class red_mask green_mask blue_mask bits_per_rgb "
              "colormap_entries ncolors window_width window_height window_x window_y "
              "window_bdrwidth").split()
XWD_COLOUR_SIZE = struct.calcsize(">IHHHBB")  # one XWDColor of the colour map


def read_xwd(path):
    """The Image in an XWD file, read afresh."""
    with open(path, "rb") as f:
        data = f.read()
    fields = dict(zip(XWD_FIELDS, struct.unpack_from(">%dI" % len(XWD_FIELDS), data)))
    if fields["pixmap_format"] != Z_PIXMAP:
        raise Failure("%s holds no ZPixmap (format %d)" % (path, fields["pixmap_format"]))
    return decode(data, fields["header_size"] + fields["ncolors"] * XWD_COLOUR_SIZE,
                  fields["pixmap_width"], fields["pixmap_height"], fields["bytes_per_line"],
                  fields["bits_per_pixel"], fields["byte_order"],
                  (fields["red_mask"], fields["green_mask"], fields["blue_mask"]))


# --- XGetImage ------------------------------------------------------------------

class XImage(ctypes.Structure):
    """Xlib's XImage, as far as its description of the pixels."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class Display:
    """A connection of its own to an X display (libX11 by ctypes, the library
    of xdotool and Xvfb) to read windows' pixels."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Xlib's own handler ends the process on an error (a window not
        # viewable just then): this one lets the call return nothing.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.handler = handler_type(lambda display, event: 0)
        self.x.XSetErrorHandler.argtypes = [handler_type]
        self.x.XSetErrorHandler(self.handler)
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure("no X connection to %s for reading pixels" % display)

    def grab(self, window, x, y, width, height):
        """The Image of a rectangle of the window, or None while the window
        cannot be read."""
        self.x.XSync(self.display, 0)
        image = self.x.XGetImage(self.display, window, x, y, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        head = image.contents
        try:
            data = ctypes.string_at(head.data, head.bytes_per_line * head.height)
            return decode(data, 0, head.width, head.height, head.bytes_per_line,
                          head.bits_per_pixel, head.byte_order,
                          (head.red_mask, head.green_mask, head.blue_mask))
        finally:
            # What XDestroyImage frees of an image from XGetImage: its data,
            # then the image.
            self.x.XFree(head.data)
            self.x.XFree(image)

    def pointer_buttons(self):
        """The buttons that the X server holds down on the pointer now (the
        button bits of XQueryPointer's mask: Button1Mask and on)."""
        x = self.x
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        windows = [ctypes.c_ulong() for _ in range(2)]
        places = [ctypes.c_int() for _ in range(4)]
        mask = ctypes.c_uint()
        x.XQueryPointer(self.display, x.XDefaultRootWindow(self.display),
                        *[ctypes.byref(v) for v in windows + places + [mask]])
        return mask.value & 0x1F00

    def close(self):
        self.x.XCloseDisplay(self.display)


def window_pixels(display, window, rect):
    """The pixels of rect (x, y, width, height) in an X window, as bytes,
    read through a connection made for this read alone."""
    connection = Display(display)
    try:
        image = connection.grab(window, *rect)
    finally:
        connection.close()
    if image is None:
        raise Failure("XGetImage failed on %#x" % window)
    return image.data


# --- comparing and saving ---------------------------------------------------------

def changed_box(before, after):
    """The rectangle (left, top, right, bottom, inclusive, relative to the
    rows given) of the pixels that differ between two lists of rows, or None."""
    rows = [y for y in range(len(before)) if before[y] != after[y]]
    if not rows:
        return None
    xs = []
    for y in rows:
        a, b = before[y], after[y]
        pixels = [x for x in range(len(a) // 4) if a[4 * x:4 * x + 4] != b[4 * x:4 * x + 4]]
        xs += (pixels[0], pixels[-1])
    return (min(xs), rows[0], max(xs), rows[-1])


def save_png(path, rows):
    """Rows of pixels as a PNG file, for a failure's report."""
    width, height = len(rows[0]) // 4, len(rows)
    raw = b"".join(b"\0" + bytes(c for i in range(0, len(row), 4)
                                  for c in (row[i + 2], row[i + 1], row[i]))
                   for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
