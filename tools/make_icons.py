#!/usr/bin/env python3
"""Makes the desktop icons of the hicolor theme from the program's 32 x 32 main icon.

Each size is the icon scaled by nearest neighbour, so its pixels stay hard at every size; the
icon's mask becomes full transparency. The PNG files are committed under packaging/icons/, laid
out as they are installed.

    python3 tools/make_icons.py           rewrite packaging/icons/hicolor/<N>x<N>/apps/ulvenna.png
    python3 tools/make_icons.py --check   fail if a committed file differs from what it would write

Standard library only.
"""

import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixelart import read_ico  # noqa: E402  (the reader of our own icon format)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "resources", "MAINICON.ico")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
NAME = "ulvenna.png"


def icon_path(size, root=ROOT):
    return os.path.join(root, "packaging", "icons", "hicolor", f"{size}x{size}", "apps", NAME)


def icon_rgba(data):
    """The icon as rows of (r, g, b, a); what its mask covers is fully transparent."""
    dib = read_ico(data)
    rows = []
    for indices, mask in zip(dib["pixels"], dib["mask"]):
        row = []
        for index, see_through in zip(indices, mask):
            rgb = dib["palette"][index]
            row.append((0, 0, 0, 0) if see_through else (rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF, 255))
        rows.append(row)
    return rows


def nearest(rows, size):
    """Scales a square image to size x size, each target pixel taking the source pixel under its
    centre."""
    n = len(rows)
    pick = [(2 * i + 1) * n // (2 * size) for i in range(size)]
    return [[rows[sy][sx] for sx in pick] for sy in pick]


def png_bytes(rows):
    """An 8-bit RGBA PNG with no ancillary chunks, so the same pixels always give the same bytes."""
    height, width = len(rows), len(rows[0])

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def expected_files():
    with open(SOURCE, "rb") as f:
        rows = icon_rgba(f.read())
    return {icon_path(size): png_bytes(nearest(rows, size)) for size in SIZES}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args(argv)
    stale = []
    for path, data in expected_files().items():
        if args.check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except FileNotFoundError:
                same = False
            if not same:
                stale.append(os.path.relpath(path, ROOT))
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("make_icons: not made from resources/MAINICON.ico (run tools/make_icons.py): "
              + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
