#!/usr/bin/env python3
"""Draws Karvelith's pictures into this folder (8-bit RGBA PNG).

Rerun after changing a drawing:  python3 res/draw-pictures.py
Only the standard library is used: a small anti-aliased rasteriser (4 x 4 samples per
pixel) over shapes given as inside-tests, and a PNG writer.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUB = 4  # samples per pixel along each axis


# ---- colours -----------------------------------------------------------------------

def rgb(text, a=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), a)


BLACK = rgb("202020")
WHITE = rgb("ffffff")
RED = rgb("d82020")
GREEN = rgb("20a030")
BLUE = rgb("2050d0")
YELLOW = rgb("f0c020")
ORANGE = rgb("f0a010")
GREY = rgb("8a8a8a")
LIGHT = rgb("d8d8d8")
PINK = rgb("f080b0")
JACK_BLUE = rgb("50a0f0")


# ---- shapes: (bbox, inside(x, y)) in pixel coordinates --------------------------------

def rect(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        if r <= 0:
            return True
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return (x0, y0, x1, y1), inside


def circle(cx, cy, r):
    return (cx - r, cy - r, cx + r, cy + r), lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1, a0=None, a1=None):
    """Annulus between radii r0 and r1; optionally only angles a0..a1 (degrees, y down)."""
    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        if d < r0 * r0 or d > r1 * r1:
            return False
        if a0 is None:
            return True
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        lo, hi = a0 % 360, a1 % 360
        return lo <= a <= hi if lo <= hi else (a >= lo or a <= hi)
    return (cx - r1, cy - r1, cx + r1, cy + r1), inside


def polygon(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    n = len(points)

    def inside(x, y):
        c = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return (min(xs), min(ys), max(xs), max(ys)), inside


def line(x0, y0, x1, y1, w):
    """A stroke of width w with round caps."""
    h = w / 2.0
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= h * h
    return (min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h), inside


def star(cx, cy, r0, r1, n=4, rot=0.0):
    pts = []
    for i in range(2 * n):
        a = math.radians(rot) + math.pi * i / n
        r = r1 if i % 2 == 0 else r0
        pts.append((cx + r * math.sin(a), cy - r * math.cos(a)))
    return polygon(pts)


# ---- canvas ------------------------------------------------------------------------

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]  # premultiplied, 0..1

    def fill(self, shape, colour):
        (bx0, by0, bx1, by1), inside = shape
        x0, y0 = max(0, int(math.floor(bx0))), max(0, int(math.floor(by0)))
        x1, y1 = min(self.w, int(math.ceil(bx1)) + 1), min(self.h, int(math.ceil(by1)) + 1)
        r, g, b, a = (c / 255.0 for c in colour)
        step = 1.0 / SUB
        offs = [(i + 0.5) * step for i in range(SUB)]
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for oy in offs:
                    for ox in offs:
                        if inside(x + ox, y + oy):
                            hits += 1
                if not hits:
                    continue
                cov = a * hits / (SUB * SUB)
                p = self.px[y * self.w + x]
                k = 1.0 - cov
                p[0] = r * cov + p[0] * k
                p[1] = g * cov + p[1] * k
                p[2] = b * cov + p[2] * k
                p[3] = cov + p[3] * k

    def save(self, name):
        rows = []
        for y in range(self.h):
            row = bytearray([0])
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                row += bytes(max(0, min(255, int(round(v * 255)))) for v in (r, g, b, a))
            rows.append(bytes(row))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
               + chunk(b"IEND", b""))
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png)


# ---- the pictures --------------------------------------------------------------------

BAR_HEIGHTS = [0.25, 0.5, 0.8, 1.0, 0.65, 0.9, 0.55, 0.35, 0.2]


def emblem(name, upper, lower):
    c = Canvas(48, 48)
    n = len(BAR_HEIGHTS)
    pitch = 44.0 / n
    for i, h in enumerate(BAR_HEIGHTS):
        x0 = 2 + i * pitch + 0.6
        x1 = x0 + pitch - 1.2
        c.fill(rect(x0, 24 - 21 * h, x1, 24, 1.0), upper)
        c.fill(rect(x0, 24, x1, 24 + 21 * h * 0.85, 1.0), lower)
    c.save(name)


def about():
    c = Canvas(48, 48)
    c.fill(circle(24, 24, 22), BLUE)
    c.fill(circle(24, 13, 3.6), WHITE)
    c.fill(rect(20.5, 19, 27.5, 37, 1.5), WHITE)
    c.fill(rect(18, 34, 30, 37.5, 1), WHITE)
    c.save("about.png")


def save():
    c = Canvas(48, 48)
    c.fill(polygon([(4, 6), (38, 6), (44, 12), (44, 42), (4, 42)]), rgb("2c4a8c"))
    c.fill(rect(12, 6, 34, 18, 1), LIGHT)
    c.fill(rect(27, 8, 31, 16), rgb("2c4a8c"))
    c.fill(rect(9, 24, 39, 42, 1.5), WHITE)
    for y in (29, 33, 37):
        c.fill(rect(13, y, 35, y + 1.5), GREY)
    c.save("save.png")


def log():
    c = Canvas(48, 48)
    c.fill(polygon([(10, 34), (8, 45), (22, 34)]), BLACK)
    c.fill(rect(2, 5, 46, 36, 7), BLACK)
    c.fill(polygon([(12, 32), (11.5, 40.5), (20, 32)]), WHITE)
    c.fill(rect(4.5, 7.5, 43.5, 33.5, 5), WHITE)
    for y, x1 in ((13, 38), (19, 34), (25, 30)):
        c.fill(rect(10, y, x1, y + 2.5, 1), BLACK)
    c.save("log.png")


def ruler(name, vertical):
    c = Canvas(48, 48)
    body = rect(2, 14, 46, 34, 2)
    edge = rect(4, 16, 44, 32, 1)
    if vertical:
        body = rect(14, 2, 34, 46, 2)
        edge = rect(16, 4, 32, 44, 1)
    c.fill(body, BLACK)
    c.fill(edge, YELLOW)
    for i in range(9):
        t = 6 + i * 4.5
        length = 9 if i % 2 == 0 else 5
        c.fill(rect(t - 0.7, 16, t + 0.7, 16 + length) if not vertical
               else rect(16, t - 0.7, 16 + length, t + 0.7), BLACK)
    c.save(name)


def gauge_f():
    c = Canvas(48, 48)
    for col, (n, colour) in enumerate(((4, GREEN), (7, BLUE), (5, RED))):
        x0 = 4 + col * 14.5
        for k in range(n):
            y1 = 44 - k * 5.5
            c.fill(rect(x0, y1 - 4, x0 + 11, y1, 0.8), colour)
    c.save("gauge_f.png")


def play(name, colour):
    c = Canvas(48, 48)
    c.fill(polygon([(10, 5), (42, 24), (10, 43)]), colour)
    c.save(name)


def dot(name, colour):
    c = Canvas(48, 48)
    c.fill(circle(24, 24, 17), colour)
    c.save(name)


def wand(name, stars):
    c = Canvas(48, 48)
    c.fill(line(6, 42, 30, 18, 6), BLACK)
    c.fill(line(26, 22, 30, 18, 6), WHITE)
    c.fill(line(26, 22, 30, 18, 2), LIGHT)
    for cx, cy, r in stars:
        c.fill(star(cx, cy, r * 0.35, r), ORANGE)
    c.save(name)


def bin_(name, body, background):
    c = Canvas(48, 48)
    if background:
        c.fill(rect(0, 0, 48, 48, 6), background)
    c.fill(rect(19, 4, 29, 9, 1.5), body)
    c.fill(rect(8, 8, 40, 13, 1.5), body)
    c.fill(polygon([(11, 15), (37, 15), (34.5, 45), (13.5, 45)]), body)
    hole = background or (0, 0, 0, 0)
    for x in (18, 24, 30):
        c.fill(rect(x - 1.2, 19, x + 1.2, 40, 1), hole if background else WHITE)
    c.save(name)


def page(c):
    c.fill(polygon([(8, 3), (30, 3), (40, 13), (40, 45), (8, 45)]), BLACK)
    c.fill(polygon([(10, 5), (29, 5), (38, 14), (38, 43), (10, 43)]), WHITE)
    c.fill(polygon([(29, 5), (29, 14), (38, 14)]), LIGHT)


def file_add():
    c = Canvas(48, 48)
    page(c)
    c.fill(circle(35, 35, 11), GREEN)
    c.fill(rect(33.3, 28, 36.7, 42), WHITE)
    c.fill(rect(28, 33.3, 42, 36.7), WHITE)
    c.save("file-add.png")


def folder():
    c = Canvas(48, 48)
    c.fill(polygon([(3, 9), (17, 9), (21, 13), (41, 13), (41, 40), (3, 40)]), rgb("c08a10"))
    c.fill(rect(7, 17, 37, 35), WHITE)
    c.fill(polygon([(11, 21), (46, 21), (40, 41), (3, 41)]), YELLOW)
    c.save("folder.png")


def reset():
    c = Canvas(32, 32)
    c.fill(ring(16, 17, 8, 12.5, 300, 230), BLACK)
    c.fill(polygon([(16.5, 0.5), (16.5, 14.5), (8, 7.5)]), BLACK)
    c.save("reset.png")


def jack(c, cx, cy, colour):
    c.fill(circle(cx, cy, 22), BLACK)
    c.fill(circle(cx, cy, 20), colour)
    c.fill(circle(cx, cy, 10), rgb("606060"))
    c.fill(circle(cx, cy, 6.5), BLACK)


def microphone(c, cx, top):
    c.fill(rect(cx - 8, top, cx + 8, top + 26, 8), BLACK)
    c.fill(ring(cx, top + 16, 12, 15, 0, 180), BLACK)
    c.fill(rect(cx - 1.5, top + 30, cx + 1.5, top + 38), BLACK)
    c.fill(rect(cx - 9, top + 37, cx + 9, top + 40, 1.5), BLACK)


def wave(c, x0, x1, cy, amp, colour, w=3.0):
    pts = 24
    prev = None
    for i in range(pts + 1):
        x = x0 + (x1 - x0) * i / pts
        y = cy - amp * math.sin(2 * math.pi * i / pts)
        if prev:
            c.fill(line(prev[0], prev[1], x, y, w), colour)
        prev = (x, y)


def arrow(c, x0, x1, cy, colour):
    c.fill(rect(x0, cy - 2, x1 - 8, cy + 2), colour)
    c.fill(polygon([(x1 - 10, cy - 8), (x1, cy), (x1 - 10, cy + 8)]), colour)


def input_():
    c = Canvas(132, 128)
    microphone(c, 37, 6)
    # line-in: a wave running into the socket's arrow
    wave(c, 74, 108, 16, 8, BLACK)
    arrow(c, 80, 112, 36, BLACK)
    jack(c, 37, 96, PINK)
    jack(c, 95, 96, JACK_BLUE)
    c.save("input.png")


def output():
    c = Canvas(132, 128)
    # speaker with sound waves over the scope
    c.fill(rect(18, 14, 28, 32), BLACK)
    c.fill(polygon([(26, 14), (40, 4), (40, 42), (26, 32)]), BLACK)
    for r in (10, 17):
        c.fill(ring(40, 23, r, r + 3, 300, 60), BLACK)
    arrow(c, 78, 114, 23, BLACK)
    # the scope screen
    c.fill(rect(4, 66, 66, 124, 4), BLACK)
    c.fill(rect(8, 70, 62, 120, 2), rgb("0c3a18"))
    for gx in range(8, 63, 9):
        c.fill(rect(gx, 70, gx + 0.8, 120), rgb("2a6a3a"))
    for gy in range(70, 121, 10):
        c.fill(rect(8, gy, 62, gy + 0.8), rgb("2a6a3a"))
    wave(c, 10, 60, 95, 16, rgb("70ff70"), 2.5)
    jack(c, 100, 96, rgb("40c040"))
    c.save("output.png")


def main():
    emblem("karvelith.png", RED, GREEN)
    emblem("karvelith-g.png", GREEN, GREEN)
    emblem("karvelith-r.png", RED, RED)
    emblem("karvelith-y.png", ORANGE, ORANGE)
    emblem("karvelith-b.png", BLUE, BLUE)
    about()
    save()
    log()
    ruler("gauge_t.png", False)
    ruler("gauge_v.png", True)
    gauge_f()
    play("play-off.png", BLACK)
    play("play-on.png", BLUE)
    play("play-on-lb.png", GREEN)
    dot("rec-off.png", BLACK)
    dot("rec-on.png", RED)
    dot("rec-ready.png", YELLOW)
    wand("auto.png", [(36, 10, 8)])
    wand("auto-2.png", [(36, 10, 8), (42, 28, 5)])
    bin_("delete.png", BLACK, None)
    bin_("delete-inv.png", WHITE, BLACK)
    file_add()
    folder()
    input_()
    output()
    reset()


if __name__ == "__main__":
    main()
