#!/usr/bin/env python3
"""Draws the program icon, a blue letter "Л" on a yellow square, as a 48 x 48 XPM.

Edge pixels of the letter are grey by how much of them the letter covers, so the
edges look smooth with a 16-colour palette and no transparency.
Usage: scripts/make-icon.py > assets/icon.xpm
       convert assets/icon.xpm -define icon:auto-resize=48 assets/icon.ico   (Windows)
"""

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


def coverage(px, py):
    hits = 0
    for sy in range(SUB):
        for sx in range(SUB):
            x, y = px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB
            hits += any(inside(p, x, y) for p in POLYGONS)
    return hits / (SUB * SUB)


def main():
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
