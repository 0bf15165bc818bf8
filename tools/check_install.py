#!/usr/bin/env python3
"""Installs a build tree to a scratch prefix and checks what a desktop finds there.

Usage: check_install.py BUILD_DIR

`cmake --install BUILD_DIR --prefix <scratch>`, then: the program, the desktop entry, the
AppStream metainfo and the hicolor icons are where a desktop looks for them; desktop-file-validate
and appstreamcli accept the entry and the metainfo, alone and as an installed tree; the entry's
command has no field codes and names the installed program; every icon has its size, hard pixels
(fully opaque or fully clear, only the main icon's colours) and is what tools/make_icons.py makes
from resources/MAINICON.ico, the 32 x 32 one pixel for pixel the main icon itself.
Prints every problem found; exit status 1 if there was one.
"""

import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402

DESKTOP_ENTRY = "share/applications/ulvenna.desktop"
METAINFO = "share/metainfo/org.ulvenna.ulvenna.metainfo.xml"


def run(cmd):
    """Runs a command; returns None when it succeeds, else what it printed."""
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    except FileNotFoundError:
        return f"{cmd[0]} is not installed"
    if done.returncode == 0:
        return None
    return f"{' '.join(cmd)} failed ({done.returncode}):\n{done.stdout}{done.stderr}".rstrip()


def rgba_pixels(path):
    """Decodes an image with ImageMagick (independently of our own writer) into RGBA tuples."""
    size = subprocess.run(["identify", "-format", "%w %h", path + "[0]"], check=True,
                          capture_output=True, text=True).stdout.split()
    raw = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgba:-"], check=True,
                         capture_output=True).stdout
    pixels = [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]
    return (int(size[0]), int(size[1])), pixels


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def check_entry(prefix):
    problems = []
    entry = desktop_entry(os.path.join(prefix, DESKTOP_ENTRY))
    command = entry.get("Exec", "")
    if re.search(r"%[A-Za-z%]", command):
        problems.append(f"Exec has field codes, but the program reads no arguments: {command!r}")
    program = command.split()[0] if command.split() else ""
    if not os.access(os.path.join(prefix, "bin", program), os.X_OK):
        problems.append(f"Exec names {program!r}, which is not an installed program in bin/")
    icon = entry.get("Icon", "")
    missing = [size for size in make_icons.SIZES
               if not os.path.isfile(os.path.join(prefix, "share/icons/hicolor",
                                                  f"{size}x{size}", "apps", icon + ".png"))]
    if missing:
        problems.append(f"Icon {icon!r} has no installed PNG for the sizes {missing}")
    return problems


def check_icons(prefix):
    problems = []
    ico_size, ico = rgba_pixels(make_icons.SOURCE)
    colours = {p for p in ico if p[3] == 255}
    expected = make_icons.expected_files()
    for size in make_icons.SIZES:
        committed = make_icons.icon_path(size)
        installed = os.path.join(prefix, "share/icons/hicolor", f"{size}x{size}", "apps", make_icons.NAME)
        with open(committed, "rb") as f:
            if f.read() != expected[committed]:
                problems.append(f"{committed} is not what tools/make_icons.py makes: run it")
        if not os.path.isfile(installed):
            problems.append(f"{installed} is not installed")
            continue
        dims, pixels = rgba_pixels(installed)
        if dims != (size, size):
            problems.append(f"{installed} is {dims[0]} x {dims[1]}, not {size} x {size}")
            continue
        soft = {p for p in pixels if p[3] not in (0, 255) or (p[3] == 255 and p not in colours)}
        if soft:
            problems.append(f"{installed} has blended pixels, among them {sorted(soft)[:4]}")
        if size == ico_size[0]:
            differ = [i for i, (a, b) in enumerate(zip(pixels, ico))
                      if a != b and not (a[3] == 0 and b[3] == 0)]
            if differ:
                x, y = differ[0] % size, differ[0] // size
                problems.append(f"{installed} differs from the main icon in {len(differ)} pixels, "
                                f"first at ({x}, {y}): {pixels[differ[0]]} for {ico[differ[0]]}")
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    build_dir = argv[1]
    prefix = tempfile.mkdtemp(prefix="ulvenna-install-")
    try:
        failure = run(["cmake", "--install", build_dir, "--prefix", prefix])
        if failure:
            print(failure)
            return 1
        problems = [f"{path} is not installed" for path in ("bin/ulvenna", DESKTOP_ENTRY, METAINFO)
                    if not os.path.isfile(os.path.join(prefix, path))]
        if not problems:
            problems += filter(None, [
                run(["desktop-file-validate", os.path.join(prefix, DESKTOP_ENTRY)]),
                run(["appstreamcli", "validate", "--no-net", "--explain", os.path.join(prefix, METAINFO)]),
                run(["appstreamcli", "validate-tree", "--no-net", "--explain", prefix]),
            ])
            problems += check_entry(prefix)
            problems += check_icons(prefix)
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
