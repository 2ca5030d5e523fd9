#!/usr/bin/python3
"""The screen of a wlroots compositor (sway) as grim sees it, for the tests: one command a
line on stdin, each answered by one line, from a screenshot taken for that command.
  pixel X Y              -> "R G B"
  lit X,Y...             -> bit i set where point i shows the lit lamp colour
  hash X Y W H           -> a digest of that rectangle
  save X Y W H FILE      -> that rectangle as a binary PPM (P6) file; "ok"
  same X Y W H FILE      -> how many pixels of that rectangle differ from the PPM FILE
Anything that fails answers "error".
  screenprobe.py --file SHOT.ppm COMMAND...   answers the one command from that picture."""
import hashlib
import subprocess
import sys

LIT = (255, 128, 0)


SHOT = None


def shot():
    if SHOT:
        with open(SHOT, "rb") as f:
            return parse(f.read())
    data = subprocess.run(["grim", "-t", "ppm", "-"], check=True, capture_output=True).stdout
    return parse(data)


def parse(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


def rect(image, x, y, w, h):
    width, height, pixels = image
    if x < 0 or y < 0 or x + w > width or y + h > height:
        raise ValueError("outside the screen")
    return b"".join(pixels[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3]
                    for r in range(h))


def pixel(image, x, y):
    return tuple(rect(image, x, y, 1, 1))


def answer(words):
    verb, args = words[0], words[1:]
    if verb == "pixel":
        return "%d %d %d" % pixel(shot(), int(args[0]), int(args[1]))
    if verb == "lit":
        image, mask = shot(), 0
        for i, point in enumerate(args):
            x, y = point.split(",")
            if pixel(image, int(x), int(y)) == LIT:
                mask |= 1 << i
        return str(mask)
    x, y, w, h = (int(a) for a in args[:4])
    if verb == "hash":
        return hashlib.sha1(rect(shot(), x, y, w, h)).hexdigest()
    if verb == "save":
        with open(args[4], "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + rect(shot(), x, y, w, h))
        return "ok"
    if verb == "same":
        with open(args[4], "rb") as f:
            ref = parse(f.read())
        if ref[:2] != (w, h):
            return str(w * h)
        now = rect(shot(), x, y, w, h)
        if now == ref[2]:
            return "0"
        return str(sum(now[i:i + 3] != ref[2][i:i + 3] for i in range(0, len(now), 3)))
    raise ValueError(verb)


if len(sys.argv) > 2 and sys.argv[1] == "--file":
    SHOT = sys.argv[2]
    try:
        print(answer(sys.argv[3:]))
    except Exception:
        print("error")
        sys.exit(1)
    sys.exit(0)

for line in sys.stdin:
    try:
        print(answer(line.split()), flush=True)
    except Exception:  # the test says what it asked
        print("error", flush=True)
