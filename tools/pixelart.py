#!/usr/bin/env python3
"""Draws the program's bitmaps and icon from the ASCII-art grids in this file.

Every picture is a grid of characters, one per pixel, with a legend that maps each character to a
palette index. The files are written as uncompressed 4-bit Windows bitmaps (and one 4-bit icon), so
the form descriptions can carry them as hex blocks and the form layer can decode them.

    python3 tools/pixelart.py build                    rewrite every picture file
    python3 tools/pixelart.py check                    re-read every file and assert its rules
    python3 tools/pixelart.py hex NAME [--indent N] [--kind picture|glyph]
                                                       print the hex block for a form description
    python3 tools/pixelart.py list                     names, files and sizes

NAME is a picture's name (Colon, Folder, StockOk, ...) or its file name (Colon.bmp).
Standard library only.
"""

import argparse
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------------------------------------------
# Palettes (index: RGB)

STANDARD = [
    0x000000,  # 0 black
    0x800000,  # 1 maroon
    0x008000,  # 2 green
    0x808000,  # 3 olive
    0x000080,  # 4 navy
    0x800080,  # 5 purple
    0x008080,  # 6 teal
    0xC0C0C0,  # 7 silver
    0x808080,  # 8 gray
    0xFF0000,  # 9 red
    0x00FF00,  # 10 lime
    0xFFFF00,  # 11 yellow
    0x0000FF,  # 12 blue
    0xFF00FF,  # 13 fuchsia
    0x00FFFF,  # 14 aqua
    0xFFFFFF,  # 15 white
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)

# The speaker's greys are 7F7F7F and BFBFBF, which the standard palette lacks. Its palette is the
# standard one with index 7 (silver) replaced by BFBFBF and index 8 (gray) by 7F7F7F.
SPEAKER_PALETTE = list(STANDARD)
SPEAKER_PALETTE[SILVER] = 0xBFBFBF
SPEAKER_PALETTE[GRAY] = 0x7F7F7F

# The version-box picture has a palette of its own: soft greys for the clock body and a pale
# green-grey for the display, with faint unlit segments behind the digits.
ABOUT_PALETTE = [
    0xC0C0C0,  # 0 background (the dialog's face colour)
    0x000000,  # 1 outline, lit segments
    0x404040,  # 2 deep shadow
    0x808080,  # 3 shadow
    0xD4D4D4,  # 4 body
    0xFFFFFF,  # 5 highlight
    0xC8D0BC,  # 6 display
    0xB4BCA8,  # 7 unlit segment
    0xD02020,  # 8 button
    0x801010,  # 9 button shadow
    0xF08080,  # 10 button highlight
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000,  # 11-15 unused
]


class Checker:
    """A legend entry that alternates two indices in a checkerboard: `even` where x + y is even."""

    def __init__(self, even, odd):
        self.even, self.odd = even, odd

    def at(self, x, y):
        return self.even if (x + y) % 2 == 0 else self.odd


def parse_grid(name, text, legend, width, height):
    """Turns an ASCII-art grid into rows of palette indices (top row first)."""
    rows = [line.strip() for line in text.strip("\n").split("\n")]
    if len(rows) != height:
        raise ValueError(f"{name}: {len(rows)} rows, expected {height}")
    pixels = []
    for y, row in enumerate(rows):
        if len(row) != width:
            raise ValueError(f"{name}: row {y} is {len(row)} wide, expected {width}")
        out = []
        for x, ch in enumerate(row):
            if ch not in legend:
                raise ValueError(f"{name}: row {y} column {x}: '{ch}' is not in the legend")
            entry = legend[ch]
            out.append(entry.at(x, y) if isinstance(entry, Checker) else entry)
        pixels.append(out)
    return pixels


def emboss(frame, dark, background, shadow=GRAY, light=WHITE):
    """The disabled look of a glyph frame: every dark pixel becomes `shadow`, with a `light` copy one
    pixel down and to the right wherever that pixel is not itself dark; all else is background."""
    h, w = len(frame), len(frame[0])
    out = [[background] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if frame[y][x] in dark and x + 1 < w and y + 1 < h and frame[y + 1][x + 1] not in dark:
                out[y + 1][x + 1] = light
    for y in range(h):
        for x in range(w):
            if frame[y][x] in dark:
                out[y][x] = shadow
    return out


def side_by_side(*frames):
    return [sum((f[y] for f in frames), []) for y in range(len(frames[0]))]


# ---------------------------------------------------------------------------------------------------
# The pictures

COLON = """
SKKS
KKKK
KKKK
SKKS
SSSS
SSSS
SSSS
SSSS
SKKS
KKKK
KKKK
SKKS
"""
COLON_LEGEND = {"K": BLACK, "S": SILVER}

FOLDER = """
................
................
................
..KKKK..........
.KbbbbK.........
.KbbbbbKKKKKKK..
.KbbbbbbbbbbbK..
.KbbbbbbbbbbbK..
.KbbbKKKKKKKKKKK
.KbbKfffffffffK.
.KbbKfffffffffK.
.KbKfffffffffK..
.KbKfffffffffK..
.KKfffffffffK...
.KKKKKKKKKKKK...
................
"""
# b: the folder's back, f: its front flap; each a checker of two colours
FOLDER_LEGEND = {".": PURPLE, "K": BLACK, "b": Checker(YELLOW, WHITE), "f": Checker(YELLOW, SILVER)}
FOLDER_DARK = {BLACK}  # what the disabled frame embosses

SPEAKER = """
................
................
........K.......
.......KK.....R.
......KLK....R..
.....KLLK...R...
.KKKKLLLK.......
.KLLKLLLK.......
.KLGKLLGK..RRRR.
.KLGKLLGK.......
.KKKKLGGK.......
.....KGGK...R...
......KGK....R..
.......KK.....R.
........K.......
................
"""
SPEAKER_LEGEND = {".": OLIVE, "K": BLACK, "G": GRAY, "L": SILVER, "R": RED}  # in SPEAKER_PALETTE
SPEAKER_DARK = {BLACK, GRAY, RED}

STOP = """
WWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWW
WWWWKKKKKKKKSWWW
WWWWKKKKKKKKSWWW
WWWWKKKKKKKKSWWW
WWWWKKKKKKKKSWWW
WWWWKKKKKKKKSWWW
WWWWKKKKKKKKSWWW
WWWWKKKKKKKKSWWW
WWWWKKKKKKKKSWWW
WWWWSSSSSSSSSWWW
WWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWW
"""
STOP_LEGEND = {"K": BLACK, "S": SILVER, "W": WHITE}

STOCK_OK = """
..................
..................
..................
..............L...
.............LGG..
............LGGG..
...........LGGG...
..L.......LGGG....
.LGG.....LGGG.....
.GGGL...LGGG......
..GGGL.LGGG.......
...GGGLGGG........
....GGGGG.........
.....GGG..........
......G...........
..................
..................
..................
"""
STOCK_OK_LEGEND = {".": OLIVE, "G": GREEN, "L": LIME}
STOCK_OK_DARK = {GREEN, LIME}

STOCK_CANCEL = """
..................
..................
..................
...RR.......RR....
...RRR.....RRRM...
....RRR...RRRMM...
.....RRR.RRRMM....
......RRRRRMM.....
.......RRRMM......
......RRRRR.......
.....RRRMRRR......
....RRRMM.RRR.....
...RRRMM...RRR....
...RRMM.....RRM...
....MM.......MM...
..................
..................
..................
"""
# M is the cross's shadow: in the disabled frame the white highlight takes its place
STOCK_CANCEL_LEGEND = {".": OLIVE, "R": RED, "M": MAROON}
STOCK_CANCEL_DARK = {RED}

ABOUT = """
................................................................
................................................................
................................................................
..........................................KKKKKKKKKK............
.........................................KLLLLLLLLLLK...........
........................................KLRRRRRRRRRRrK..........
........................................KLRRRRRRRRRRrK..........
........................................KLRRRRRRRRRRrK..........
.....KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.....
....KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK....
...KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWDK...
..KWWSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSGDK..
..KWWSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSGDK..
..KWWSGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGWSGDK..
..KWWSGDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDSWSGDK..
..KWWSGDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSWSGDK..
..KWWSGDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSWSGDK..
..KWWSGDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSWSGDK..
..KWWSGDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSWSGDK..
..KWWSGDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSWSGDK..
..KWWSGDFFFFFggggFFFFFFKKKKFFFFFFFFFFKKKKFFFFFFKKKKFFFFFSWSGDK..
..KWWSGDFFFFFggggFFFFFFKKKKFFFFFFFFFFKKKKFFFFFFKKKKFFFFFSWSGDK..
..KWWSGDFFFggFFFFKKFFKKFFFFKKFFFFFFggFFFFKKFFKKFFFFggFFFSWSGDK..
..KWWSGDFFFggFFFFKKFFKKFFFFKKFFFFFFggFFFFKKFFKKFFFFggFFFSWSGDK..
..KWWSGDFFFggFFFFKKFFKKFFFFKKFFKKFFggFFFFKKFFKKFFFFggFFFSWSGDK..
..KWWSGDFFFggFFFFKKFFKKFFFFKKFFKKFFggFFFFKKFFKKFFFFggFFFSWSGDK..
..KWWSGDFFFggFFFFKKFFKKFFFFKKFFFFFFggFFFFKKFFKKFFFFggFFFSWSGDK..
..KWWSGDFFFFFggggFFFFFFggggFFFFFFFFFFKKKKFFFFFFKKKKFFFFFSWSGDK..
..KWWSGDFFFFFggggFFFFFFggggFFFFFFFFFFKKKKFFFFFFKKKKFFFFFSWSGDK..
..KWWSGDFFFggFFFFKKFFKKFFFFKKFFFFFFKKFFFFggFFggFFFFKKFFFSWSGDK..
..KWWSGDFFFggFFFFKKFFKKFFFFKKFFKKFFKKFFFFggFFggFFFFKKFFFSWSGDK..
..KWWSGDFFFggFFFFKKFFKKFFFFKKFFKKFFKKFFFFggFFggFFFFKKFFFSWSGDK..
..KWWSGDFFFggFFFFKKFFKKFFFFKKFFFFFFKKFFFFggFFggFFFFKKFFFSWSGDK..
..KWWSGDFFFggFFFFKKFFKKFFFFKKFFFFFFKKFFFFggFFggFFFFKKFFFSWSGDK..
..KWWSGDFFFFFggggFFFFFFKKKKFFFFFFFFFFKKKKFFFFFFKKKKFFFFFSWSGDK..
..KWWSGDFFFFFggggFFFFFFKKKKFFFFFFFFFFKKKKFFFFFFKKKKFFFFFSWSGDK..
..KWWSGDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSWSGDK..
..KWWSGDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSWSGDK..
..KWWSGDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSWSGDK..
..KWWSGDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSWSGDK..
..KWWSGDFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSWSGDK..
..KWWSGDSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSWSGDK..
..KWWSGWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSGDK..
..KWWSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSGDK..
..KWWSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSGDK..
...KWGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGDK...
....KDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDK....
.....KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.....
.......KDDDDDDDDK..............................KDDDDDDDDK.......
.......KDDDDDDDDK..............................KDDDDDDDDK.......
.......KDDDDDDDDK..............................KDDDDDDDDK.......
........KKKKKKKK................................KKKKKKKK........
................................................................
................................................................
................................................................
................................................................
"""
ABOUT_LEGEND = {".": 0, "K": 1, "D": 2, "G": 3, "S": 4, "W": 5, "F": 6, "g": 7, "R": 8, "r": 9, "L": 10}

ICON = """
................................
................................
...........KKKKKKKKKK...........
..........KRRRRRRRRRRK..........
...KKKKKKKKKKKKKKKKKKKKKKKKKK...
..KWWWWWWWWWWWWWWWWWWWWWWWWWWK..
.KWSSSSSSSSSSSSSSSSSSSSSSSSSSGK.
KWSSSSSSSSSSSSSSSSSSSSSSSSSSSSGK
KWSGGGGGGGGGGGGGGGGGGGGGGGGGWSGK
KWSGFFFFFFFFFFFFFFFFFFFFFFFFWSGK
KWSGFFFFFFFFFFFFFFFFFFFFFFFFWSGK
KWSGFFFFFFFKKFFFFFFKKFFFKKFFWSGK
KWSGFFFFKFFFFKFFFFFFFKFKFFKFWSGK
KWSGFFFFKFFFFKFKKFFFFKFKFFKFWSGK
KWSGFFFFKFFFFKFKKFFFFKFKFFKFWSGK
KWSGFFFFFFFKKFFFFFFKKFFFFFFFWSGK
KWSGFFFFKFKFFFFKKFFFFKFKFFKFWSGK
KWSGFFFFKFKFFFFKKFFFFKFKFFKFWSGK
KWSGFFFFKFKFFFFFFFFFFKFKFFKFWSGK
KWSGFFFFFFFKKFFFFFFKKFFFKKFFWSGK
KWSGFFFFFFFFFFFFFFFFFFFFFFFFWSGK
KWSGFFFFFFFFFFFFFFFFFFFFFFFFWSGK
KWSGFFFFFFFFFFFFFFFFFFFFFFFFWSGK
KWSGWWWWWWWWWWWWWWWWWWWWWWWWWSGK
KWSSSSSSSSSSSSSSSSSSSSSSSSSSSSGK
.KWSSSSSSSSSSSSSSSSSSSSSSSSSSGK.
..KGGGGGGGGGGGGGGGGGGGGGGGGGGK..
...KKKKKKKKKKKKKKKKKKKKKKKKKK...
...KDDDDDK............KDDDDDK...
....KKKKK..............KKKKK....
................................
................................
"""
# '.' is see-through: the icon's mask covers it
ICON_LEGEND = {".": None, "K": BLACK, "D": GRAY, "G": GRAY, "S": SILVER, "W": WHITE, "F": WHITE, "R": RED}

# Where a picture ends up in a form description: a picture control's Picture.Data, or a button's
# Glyph.Data.
PICTURE, GLYPH = "picture", "glyph"


class Art:
    """One picture file: its pixels (rows of palette indices, top row first; None is see-through in the
    icon), its palette, its usual use in a form description and how many frames sit side by side."""

    def __init__(self, name, path, palette, pixels, kind=None, frames=1):
        self.name, self.path, self.palette, self.pixels = name, path, palette, pixels
        self.kind, self.frames = kind, frames
        self.height, self.width = len(pixels), len(pixels[0])

    def encode(self):
        if self.path.endswith(".ico"):
            return ico_bytes(self.pixels, self.palette)
        return bmp_bytes(self.pixels, self.palette)


def glyph_pair(name, text, legend, size, dark, background):
    """A square enabled frame drawn from its grid, and beside it the disabled frame embossed from it."""
    enabled = parse_grid(name, text, legend, size, size)
    return side_by_side(enabled, emboss(enabled, dark, background))


def all_art():
    return [
        Art("Colon", "resources/Colon.bmp", STANDARD,
            parse_grid("Colon", COLON, COLON_LEGEND, 4, 12), PICTURE),
        Art("Folder", "resources/Folder.bmp", STANDARD,
            glyph_pair("Folder", FOLDER, FOLDER_LEGEND, 16, FOLDER_DARK, PURPLE), GLYPH, 2),
        Art("Speaker", "resources/Speaker.bmp", SPEAKER_PALETTE,
            glyph_pair("Speaker", SPEAKER, SPEAKER_LEGEND, 16, SPEAKER_DARK, OLIVE), GLYPH, 2),
        Art("Stop", "resources/Stop.bmp", STANDARD,
            parse_grid("Stop", STOP, STOP_LEGEND, 16, 16), GLYPH),
        Art("About", "resources/About.bmp", ABOUT_PALETTE,
            parse_grid("About", ABOUT, ABOUT_LEGEND, 64, 56), PICTURE),
        Art("MAINICON", "resources/MAINICON.ico", STANDARD,
            parse_grid("MAINICON", ICON, ICON_LEGEND, 32, 32)),
        Art("StockOk", "formkit/resources/StockOk.bmp", STANDARD,
            glyph_pair("StockOk", STOCK_OK, STOCK_OK_LEGEND, 18, STOCK_OK_DARK, OLIVE), GLYPH, 2),
        Art("StockCancel", "formkit/resources/StockCancel.bmp", STANDARD,
            glyph_pair("StockCancel", STOCK_CANCEL, STOCK_CANCEL_LEGEND, 18, STOCK_CANCEL_DARK, OLIVE), GLYPH, 2),
    ]


def find(name):
    for art in all_art():
        if name in (art.name, os.path.basename(art.path), art.path):
            return art
    raise SystemExit(f"pixelart: no picture called '{name}' (see 'pixelart.py list')")


# ---------------------------------------------------------------------------------------------------
# Writing: 4-bit bitmaps and icons

FILE_HEADER = 14
INFO_HEADER = 40
PALETTE_BYTES = 16 * 4
BITS_OFFSET = FILE_HEADER + INFO_HEADER + PALETTE_BYTES


def row_stride(width, bits_per_pixel):
    """Bytes per stored row: rows are padded to a multiple of 4 bytes."""
    return (width * bits_per_pixel + 31) // 32 * 4


def pack_4bit(pixels):
    """Pixel rows (top first) as stored: bottom row first, two pixels a byte, left one in the high nibble."""
    stride = row_stride(len(pixels[0]), 4)
    out = bytearray()
    for row in reversed(pixels):
        line = bytearray(stride)
        for x, index in enumerate(row):
            if not 0 <= index <= 15:
                raise ValueError(f"palette index {index} does not fit in 4 bits")
            line[x // 2] |= index << 4 if x % 2 == 0 else index
        out += line
    return bytes(out)


def palette_bytes(palette):
    if len(palette) != 16:
        raise ValueError("a 4-bit picture needs exactly 16 palette entries")
    return b"".join(struct.pack("<4B", rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF, 0) for rgb in palette)


def info_header(width, height, image_size):
    # size, width, height (positive: bottom-up), planes, bits per pixel, no compression, image size,
    # no resolution, 16 colours used, all of them important
    return struct.pack("<IiiHHIIiiII", INFO_HEADER, width, height, 1, 4, 0, image_size, 0, 0, 16, 0)


def bmp_bytes(pixels, palette):
    bits = pack_4bit(pixels)
    header = struct.pack("<2sIHHI", b"BM", BITS_OFFSET + len(bits), 0, 0, BITS_OFFSET)
    return header + info_header(len(pixels[0]), len(pixels), len(bits)) + palette_bytes(palette) + bits


def ico_bytes(pixels, palette):
    """One 4-bit image; pixels that are None are see-through (AND mask bit set, colour index 0)."""
    height, width = len(pixels), len(pixels[0])
    xor = pack_4bit([[0 if index is None else index for index in row] for row in pixels])
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray(row_stride(width, 1))
        for x, index in enumerate(row):
            if index is None:
                line[x // 8] |= 0x80 >> x % 8
        mask += line
    # the image's header counts the colour rows and the mask rows together: twice the height
    image = info_header(width, 2 * height, len(xor) + len(mask)) + palette_bytes(palette) + xor + bytes(mask)
    directory = struct.pack("<3H", 0, 1, 1)
    entry = struct.pack("<4B2H2I", width % 256, height % 256, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


# ---------------------------------------------------------------------------------------------------
# Hex blocks for form descriptions

def embedded(data, kind):
    """The bytes a form description stores for a bitmap: a picture control's data names its class
    (length byte, "TBitmap"), a button glyph's does not; both then give the byte count."""
    if kind == PICTURE:
        return b"\x07TBitmap" + struct.pack("<I", len(data)) + data
    if kind == GLYPH:
        return struct.pack("<I", len(data)) + data
    raise ValueError(f"unknown kind '{kind}'")


def hex_block(payload, indent):
    """'{', then lines of at most 64 upper-case hex digits indented by indent + 2, '}' right after
    the last digit. indent is the indentation of the property line that holds the block."""
    digits = payload.hex().upper()
    pad = " " * (indent + 2)
    return "{\n" + "\n".join(pad + digits[i:i + 64] for i in range(0, len(digits), 64)) + "}"


def unhex_block(block):
    """Reads a hex block back, checking its layout."""
    if not block.startswith("{\n") or not block.endswith("}"):
        raise AssertionError("a hex block is '{', newline, digit lines, '}'")
    lines = block[2:-1].split("\n")
    for line in lines:
        digits = line.strip()
        if len(digits) > 64 or len(digits) % 2 or digits != digits.upper() or \
                any(c not in "0123456789ABCDEF" for c in digits):
            raise AssertionError(f"bad hex line '{line}'")
    return bytes.fromhex("".join(line.strip() for line in lines))


# ---------------------------------------------------------------------------------------------------
# Reading back, for the checks: written separately from the writer so that one cannot hide the
# other's mistakes

def read_dib(data, offset, expect_height_factor=1):
    (size, width, height, planes, bpp, compression, image_size, _xres, _yres, used,
     _important) = struct.unpack_from("<IiiHHIIiiII", data, offset)
    assert size == 40, f"info header is {size} bytes"
    assert planes == 1 and bpp == 4 and compression == 0, (planes, bpp, compression)
    assert used == 16, f"biClrUsed is {used}"
    assert height > 0 and height % expect_height_factor == 0, f"height {height}"
    height //= expect_height_factor
    pal_at = offset + size
    palette = []
    for i in range(16):
        b, g, r, zero = data[pal_at + 4 * i: pal_at + 4 * i + 4]
        assert zero == 0
        palette.append(r << 16 | g << 8 | b)
    stride = (width * 4 + 31) // 32 * 4
    bits_at = pal_at + 64
    assert bits_at + stride * height <= len(data), "pixel data cut short"
    pixels = []
    for y in range(height):
        row_at = bits_at + (height - 1 - y) * stride
        row = []
        for x in range(width):
            byte = data[row_at + x // 2]
            row.append(byte >> 4 if x % 2 == 0 else byte & 0x0F)
        pixels.append(row)
    return {"width": width, "height": height, "palette": palette, "pixels": pixels,
            "bits_at": bits_at, "stride": stride, "image_size": image_size}


def read_bmp(data):
    magic, file_size, r1, r2, bits_offset = struct.unpack_from("<2sIHHI", data, 0)
    assert magic == b"BM", "not a bitmap"
    assert file_size == len(data), f"header says {file_size} bytes, file has {len(data)}"
    assert r1 == 0 and r2 == 0
    assert bits_offset == 14 + 40 + 64, f"pixels at {bits_offset}"
    dib = read_dib(data, 14)
    assert dib["image_size"] == dib["stride"] * dib["height"]
    assert bits_offset + dib["stride"] * dib["height"] == len(data), "pixel data size"
    return dib


def read_ico(data):
    reserved, kind, count = struct.unpack_from("<3H", data, 0)
    assert (reserved, kind, count) == (0, 1, 1), "one-image icon"
    w, h, colours, res, planes, bpp, size, offset = struct.unpack_from("<4B2H2I", data, 6)
    assert (colours, res, planes, bpp) == (16, 0, 1, 4), (colours, res, planes, bpp)
    assert offset == 22 and offset + size == len(data), (offset, size, len(data))
    dib = read_dib(data, offset, expect_height_factor=2)
    assert (dib["width"], dib["height"]) == (w or 256, h or 256)
    mask_at = dib["bits_at"] + dib["stride"] * dib["height"]
    mask_stride = (dib["width"] + 31) // 32 * 4
    assert mask_at + mask_stride * dib["height"] == len(data), "mask size"
    assert dib["image_size"] == len(data) - dib["bits_at"]
    mask = []
    for y in range(dib["height"]):
        row_at = mask_at + (dib["height"] - 1 - y) * mask_stride
        mask.append([bool(data[row_at + x // 8] & 0x80 >> x % 8) for x in range(dib["width"])])
    dib["mask"] = mask
    return dib


# ---------------------------------------------------------------------------------------------------
# Checks

# The colon between the clock's digits, row by row from the top (K black, S silver).
COLON_RULE = ["SKKS", "KKKK", "KKKK", "SKKS", "SSSS", "SSSS", "SSSS", "SSSS", "SKKS", "KKKK", "KKKK", "SKKS"]

# The colour a button draws see-through, read from the lower-left pixel of each frame.
SEE_THROUGH = {"Folder": 0x800080, "Speaker": 0x808000, "Stop": 0xFFFFFF,
               "StockOk": 0x808000, "StockCancel": 0x808000}


# The colours each button picture's enabled frame is drawn in, background first.
ENABLED_COLOURS = {
    "Folder": {0x800080, 0x000000, 0xFFFF00, 0xFFFFFF, 0xC0C0C0},
    "Speaker": {0x808000, 0x000000, 0x7F7F7F, 0xBFBFBF, 0xFF0000},
    "StockOk": {0x808000, 0x008000, 0x00FF00},
    "StockCancel": {0x808000, 0x800000, 0xFF0000},
}


def stop_rule(x, y):
    if 4 <= x <= 11 and 4 <= y <= 11:
        return 0x000000
    if (x == 12 and 4 <= y <= 12) or (y == 12 and 4 <= x <= 12):
        return 0xC0C0C0
    return 0xFFFFFF


def rgb_grid(dib):
    return [[dib["palette"][i] for i in row] for row in dib["pixels"]]


def check_art(art, data):
    """Asserts the rules of one picture against the bytes of its file."""
    assert data == art.encode(), "file differs from what the grids draw: run 'pixelart.py build'"
    if art.path.endswith(".ico"):
        dib = read_ico(data)
        assert (dib["width"], dib["height"]) == (32, 32)
        for y, row in enumerate(art.pixels):
            for x, index in enumerate(row):
                clear = index is None
                assert dib["mask"][y][x] == clear, f"mask at {x},{y}"
                assert dib["pixels"][y][x] == (0 if clear else index), f"colour at {x},{y}"
        for x, y in ((0, 0), (31, 0), (0, 31), (31, 31)):
            assert dib["mask"][y][x], f"icon corner {x},{y} is not see-through"
        assert dib["palette"] == STANDARD
        return
    dib = read_bmp(data)
    assert (dib["width"], dib["height"]) == (art.width, art.height)
    assert dib["palette"] == art.palette
    assert dib["pixels"] == art.pixels, "decoded pixels differ from the grid"
    rgb = rgb_grid(dib)
    if art.name == "Colon":
        colours = {"K": 0x000000, "S": 0xC0C0C0}
        assert (art.width, art.height) == (4, 12)
        assert rgb == [[colours[c] for c in row] for row in COLON_RULE]
        assert dib["pixels"][0] == [SILVER, BLACK, BLACK, SILVER], "silver is index 7, black index 0"
    if art.name == "Stop":
        assert (art.width, art.height) == (16, 16)
        assert rgb == [[stop_rule(x, y) for x in range(16)] for y in range(16)]
    if art.name == "Speaker":
        assert dib["palette"][7] == 0xBFBFBF and dib["palette"][8] == 0x7F7F7F
        assert [c for i, c in enumerate(dib["palette"]) if i not in (7, 8)] == \
               [c for i, c in enumerate(STANDARD) if i not in (7, 8)]
    elif art.name != "About":
        assert dib["palette"] == STANDARD
    if art.name in SEE_THROUGH:
        frame = art.width // art.frames
        assert frame == art.height, "square frames"
        for f in range(art.frames):
            assert rgb[art.height - 1][f * frame] == SEE_THROUGH[art.name], f"frame {f} lower-left"
        if art.name in ENABLED_COLOURS:
            seen = {rgb[y][x] for y in range(art.height) for x in range(frame)}
            assert seen == ENABLED_COLOURS[art.name], f"enabled frame colours {sorted(hex(c) for c in seen)}"
        if art.frames == 2:
            gray = dib["palette"][GRAY]
            seen = {rgb[y][x] for y in range(art.height) for x in range(frame, 2 * frame)}
            assert seen == {SEE_THROUGH[art.name], gray, 0xFFFFFF}, \
                f"disabled frame colours {sorted(hex(c) for c in seen)}"


def check_hex(art, data):
    for kind, prefix in ((PICTURE, b"\x07TBitmap"), (GLYPH, b"")):
        for indent in (0, 4):
            block = hex_block(embedded(data, kind), indent)
            lines = block.split("\n")
            assert lines[0] == "{"
            assert all(line.startswith(" " * (indent + 2)) and line[indent + 2] != " " for line in lines[1:])
            assert lines[-1].endswith("}") and lines[-1][-2] in "0123456789ABCDEF"
            payload = unhex_block(block)
            assert payload[:len(prefix)] == prefix
            (count,) = struct.unpack_from("<I", payload, len(prefix))
            assert count == len(data) and payload[len(prefix) + 4:] == data


def check_identify(art, path):
    """Asks ImageMagick to open the file and report its size, depth and colour map."""
    import re
    import shutil
    import subprocess
    if not shutil.which("identify"):
        return "identify not found, skipped"
    out = subprocess.run(["identify", "-verbose", path], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    text = out.stdout
    assert f"Geometry: {art.width}x{art.height}+0+0" in text, "ImageMagick geometry"
    assert "Depth: 4/8-bit" in text, "ImageMagick depth"
    if art.path.endswith(".ico"):
        assert "alpha: 1-bit" in text, "ImageMagick sees no mask"
        return "ok"
    assert "Colormap entries: 16" in text, "ImageMagick colour map size"
    section = text[text.index("  Colormap:\n"):].split("\n")[1:17]
    entries = [re.match(r" +\d+: \([^)]*\) #([0-9A-F]{6})", line) for line in section]
    assert all(entries), "ImageMagick colour map unreadable"
    colormap = [int(m.group(1), 16) for m in entries]
    assert colormap == art.palette, "ImageMagick colour map"
    return "ok"


def cmd_check(_args):
    failed = 0
    for art in all_art():
        path = os.path.join(ROOT, art.path)
        try:
            with open(path, "rb") as f:
                data = f.read()
            check_art(art, data)
            if not art.path.endswith(".ico"):
                check_hex(art, data)
            note = check_identify(art, path)
            print(f"ok   {art.path} ({art.width}x{art.height}, {len(data)} bytes; ImageMagick: {note})")
        except Exception as e:  # every failure is reported against its file, then the next one is checked
            failed += 1
            print(f"FAIL {art.path}: {type(e).__name__}: {e}")
    return 1 if failed else 0


# ---------------------------------------------------------------------------------------------------
# Commands

def cmd_build(_args):
    for art in all_art():
        path = os.path.join(ROOT, art.path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = art.encode()
        with open(path, "wb") as f:
            f.write(data)
        print(f"wrote {art.path} ({art.width}x{art.height}, {len(data)} bytes)")
    return 0


def cmd_hex(args):
    art = find(args.name)
    if art.path.endswith(".ico"):
        raise SystemExit(f"pixelart: {art.name} is an icon; hex blocks are made for bitmaps")
    if args.indent < 0:
        raise SystemExit("pixelart: --indent must not be negative")
    with open(os.path.join(ROOT, art.path), "rb") as f:
        data = f.read()
    if data != art.encode():
        raise SystemExit(f"pixelart: {art.path} is out of date; run 'pixelart.py build' first")
    print(hex_block(embedded(data, args.kind or art.kind), args.indent))
    return 0


def cmd_list(_args):
    for art in all_art():
        kind = art.kind or "icon"
        print(f"{art.name:12} {art.path:34} {art.width}x{art.height} {kind}")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="pixelart.py", description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("build", help="rewrite every picture file")
    sub.add_parser("check", help="re-read every file and assert its rules")
    sub.add_parser("list", help="names, files and sizes")
    h = sub.add_parser("hex", help="print a picture's hex block for a form description")
    h.add_argument("name")
    h.add_argument("--indent", type=int, default=4,
                   help="indentation of the property line holding the block; digits go 2 further (default 4)")
    h.add_argument("--kind", choices=[PICTURE, GLYPH],
                   help="picture: Picture.Data of a picture control; glyph: Glyph.Data of a button "
                        "(default: the picture's usual use)")
    args = parser.parse_args(argv)
    return {"build": cmd_build, "check": cmd_check, "hex": cmd_hex, "list": cmd_list}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
