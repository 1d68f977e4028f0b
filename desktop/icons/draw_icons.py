#!/usr/bin/env python3
"""Draws Kestrune's five icon files into this folder.

The picture: a dark navy rounded square that fills the canvas, a gold coin in its middle and a
darker gold dollar sign on the coin. Every shape is described in the units of the 32-pixel icon
and scaled, so all sizes show the same drawing; edges are antialiased by supersampling.

Run it again after changing the drawing:  python3 desktop/icons/draw_icons.py
Only the standard library is used (zlib and struct), so it runs wherever python3 does.
"""

import math
import os
import struct
import zlib

GRID = 32.0  # every coordinate below is in pixels of the 32-pixel icon

NAVY = (27, 42, 65)
GOLD = (255, 201, 77)
DARK_GOLD = (178, 126, 18)

# The square fills the canvas. Each corner is the quarter of a superellipse |x|^n + |y|^n = r^n
# that meets both sides smoothly; an exponent under 2 keeps the corner tighter than a circle of
# the same reach, so at 32 pixels exactly 36 pixels of each corner stay empty and the sides run
# straight between the corners.
CORNER_RADIUS = 13.5
CORNER_EXPONENT = 1.75

# The coin covers columns and rows 6 to 25 of the 32-pixel icon.
COIN_CENTRE = (16.0, 16.0)
COIN_RADIUS = 10.0

# The dollar sign: an S made of two arcs that meet in the middle, crossed by a vertical stem.
# Angles are in degrees with y pointing down (90 is straight below the arc's centre).
S_ARC_RADIUS = 2.15
S_HALF_WIDTH = 0.7
S_UPPER = ((16.0, 13.9), 90.0, 235.0)   # centre, start angle, span: from its bottom round the left, over the top
S_LOWER = ((16.0, 18.2), 270.0, 235.0)  # the upper arc turned half round: from its top round the right, under the bottom
STEM = ((16.0, 10.8), (16.0, 21.3))
STEM_HALF_WIDTH = 0.55

SUPERSAMPLING = 16  # samples per pixel along each axis, at edges only


def body_distance(x, y):
    inset = GRID / 2 - CORNER_RADIUS
    qx, qy = abs(x - GRID / 2) - inset, abs(y - GRID / 2) - inset
    if qx > 0.0 and qy > 0.0:
        n = CORNER_EXPONENT
        return (qx ** n + qy ** n) ** (1.0 / n) - CORNER_RADIUS
    return max(qx, qy) - CORNER_RADIUS


def coin_distance(x, y):
    return math.hypot(x - COIN_CENTRE[0], y - COIN_CENTRE[1]) - COIN_RADIUS


def arc_distance(x, y, arc):
    (cx, cy), start, span = arc
    angle = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
    if (angle - start) % 360.0 <= span:
        return abs(math.hypot(x - cx, y - cy) - S_ARC_RADIUS) - S_HALF_WIDTH
    ends = []
    for a in (start, start + span):
        r = math.radians(a)
        ends.append(math.hypot(x - (cx + S_ARC_RADIUS * math.cos(r)), y - (cy + S_ARC_RADIUS * math.sin(r))))
    return min(ends) - S_HALF_WIDTH


def segment_distance(x, y, a, b, half_width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - half_width


def dollar_distance(x, y):
    return min(arc_distance(x, y, S_UPPER), arc_distance(x, y, S_LOWER),
               segment_distance(x, y, STEM[0], STEM[1], STEM_HALF_WIDTH))


def coverage(distance, px, py, unit):
    """Share of the pixel (px, py) inside the shape; unit is the pixel's side in grid units."""
    cx, cy = (px + 0.5) * unit, (py + 0.5) * unit
    d = distance(cx, cy)
    # No distance function here changes faster than 2^(1/n - 1/2) times the Euclidean distance
    # (the corner's norm for exponents n of 1 or more; the others change exactly as fast), so a
    # centre farther than that many half diagonals from the edge decides the whole pixel.
    reach = unit * 0.7072 * 2.0 ** max(0.0, 1.0 / CORNER_EXPONENT - 0.5)
    if d > reach:
        return 0.0
    if d < -reach:
        return 1.0
    inside = 0
    for sy in range(SUPERSAMPLING):
        y = (py + (sy + 0.5) / SUPERSAMPLING) * unit
        for sx in range(SUPERSAMPLING):
            if distance((px + (sx + 0.5) / SUPERSAMPLING) * unit, y) <= 0.0:
                inside += 1
    return inside / (SUPERSAMPLING * SUPERSAMPLING)


def render(size):
    """The icon as straight-alpha RGBA rows, top row first."""
    unit = GRID / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            body = coverage(body_distance, px, py, unit)
            coin = coverage(coin_distance, px, py, unit)
            dollar = coverage(dollar_distance, px, py, unit) if coin > 0.0 else 0.0
            colour = []
            for navy, gold, dark in zip(NAVY, GOLD, DARK_GOLD):
                on_coin = gold * (1.0 - dollar) + dark * dollar
                colour.append(round(navy * (1.0 - coin) + on_coin * coin))
            alpha = round(255 * body)
            row += bytes(colour) + bytes([alpha])
        rows.append(bytes(row))
    return rows


def png_bytes(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    raw = b"".join(b"\x00" + row for row in rows)  # filter "none" on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icns_bytes(entries):
    """An Apple icon file whose entries hold PNG data; entries are (type code, PNG bytes)."""
    body = b"".join(code + struct.pack(">I", 8 + len(data)) + data for code, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def ico_bytes(images):
    """A Windows icon file whose images are PNG data; images are (side in pixels, PNG bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, payload = b"", b""
    for side, data in images:
        byte_side = 0 if side >= 256 else side  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", byte_side, byte_side, 0, 0, 1, 32, len(data), offset + len(payload))
        payload += data
    return directory + entries + payload


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    png = {size: png_bytes(render(size), size) for size in (32, 128, 256)}
    files = {
        "32x32.png": png[32],
        "128x128.png": png[128],
        "128x128@2x.png": png[256],
        "icon.icns": icns_bytes([(b"icp5", png[32]), (b"ic07", png[128]), (b"ic08", png[256]), (b"ic13", png[256])]),
        "icon.ico": ico_bytes([(32, png[32]), (128, png[128]), (256, png[256])]),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
