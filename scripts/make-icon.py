#!/usr/bin/env python3
"""Draws the program icon, a blue letter "Л" on a yellow square, as a 48 x 48 XPM.

Edge pixels of the letter are grey by how much of them the letter covers, so the
edges look smooth with a 16-colour palette and no transparency.
Usage: scripts/make-icon.py > assets/icon.xpm
       convert assets/icon.xpm -define icon:auto-resize=48 assets/icon.ico   (Windows)
       scripts/make-icon.py --menu assets/icons   (menu icons at the other sizes)

The menu icons are the same drawing at 16 to 256 pixels as PNG, the edges blended
from yellow to blue by coverage, and as SVG for any size.
"""

import os
import struct
import sys
import zlib

SIZE = 48
SUB = 4  # samples per pixel side

# The letter as polygons (x, y in pixels): a top bar, the right stem, the left leg
# with a short foot turned to the left.
POLYGONS = [
    [(15, 7), (39, 7), (39, 13), (15, 13)],
    [(33, 7), (39, 7), (39, 42), (33, 42)],
    [(15, 7), (21.5, 7), (17, 34), (13, 40), (9, 42), (6, 42), (6, 36), (9, 34), (11, 30)],
]

PALETTE = [  # (char, colour, lowest coverage)
    ("b", "#0000FF", 0.75),
    ("g", "#808080", 0.45),
    ("l", "#C0C0C0", 0.15),
    ("y", "#FFFF00", 0.0),
]


def inside(poly, x, y):
    hit = False
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def coverage(px, py, scale=1.0, sub=SUB):
    hits = 0
    for sy in range(sub):
        for sx in range(sub):
            x, y = (px + (sx + 0.5) / sub) / scale, (py + (sy + 0.5) / sub) / scale
            hits += any(inside(p, x, y) for p in POLYGONS)
    return hits / (sub * sub)


MENU_PNG_SIZES = [16, 22, 24, 32, 64, 128, 256]
YELLOW, BLUE = (0xFF, 0xFF, 0x00), (0x00, 0x00, 0xFF)


def png(size):
    scale = size / SIZE
    sub = 8 if size <= 64 else 4
    raw = bytearray()
    for py in range(size):
        raw.append(0)  # no filter
        for px in range(size):
            c = coverage(px, py, scale, sub)
            raw.extend(round(y + (b - y) * c) for y, b in zip(YELLOW, BLUE))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def svg():
    paths = "".join(
        '<path d="M' + " L".join(f"{x:g},{y:g}" for x, y in poly) + ' Z"/>' for poly in POLYGONS)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
            f'viewBox="0 0 {SIZE} {SIZE}">\n'
            f'<rect width="{SIZE}" height="{SIZE}" fill="#FFFF00"/>\n'
            f'<g fill="#0000FF">{paths}</g>\n</svg>\n')


def menu(folder):
    os.makedirs(folder, exist_ok=True)
    for size in MENU_PNG_SIZES:
        with open(os.path.join(folder, f"lampomer-{size}.png"), "wb") as f:
            f.write(png(size))
    with open(os.path.join(folder, "lampomer.svg"), "w") as f:
        f.write(svg())


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--menu":
        menu(sys.argv[2])
        return
    rows = []
    for py in range(SIZE):
        row = ""
        for px in range(SIZE):
            c = coverage(px, py)
            row += next(ch for ch, _, low in PALETTE if c >= low)
        rows.append(row)
    print("/* XPM */")
    print("static const char* const icon_xpm[] = {")
    print(f'"{SIZE} {SIZE} {len(PALETTE)} 1",')
    for ch, colour, _ in PALETTE:
        print(f'"{ch} c {colour}",')
    print(",\n".join(f'"{r}"' for r in rows))
    print("};")


main()
