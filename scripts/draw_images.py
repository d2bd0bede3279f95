#!/usr/bin/env python3
"""Draws the program's own pictures into src/gui/images/ (PNG, RGBA), with nothing but the
standard library: each picture is a list of shapes given by distance functions, filled with 4x4
supersampling. Run again after changing a shape; the pictures are committed."""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "gui", "images")
SS = 4


def write_png(path, width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# Shapes: functions (x, y) -> True when inside, in picture units (0..w, 0..h).
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r1, r2):
    return lambda x, y: r1 * r1 <= (x - cx) ** 2 + (y - cy) ** 2 <= r2 * r2


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                c = not c
        return c
    return inside


def minus(shape, cut):
    return lambda x, y: shape(x, y) and not cut(x, y)


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def gradient(top, bottom, height):
    def colour(x, y):
        t = max(0.0, min(1.0, y / height))
        return tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
    return colour


def draw(name, width, height, layers):
    """layers: (shape, colour) in painting order; colour is RGBA or a function (x, y) -> RGBA."""
    pixels = []
    for py in range(height):
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    r = g = b = 0.0
                    a = 0.0
                    for shape, colour in layers:
                        if shape(x, y):
                            c = colour(x, y) if callable(colour) else colour
                            ca = c[3] / 255.0
                            r = c[0] * ca + r * (1 - ca)
                            g = c[1] * ca + g * (1 - ca)
                            b = c[2] * ca + b * (1 - ca)
                            a = ca + a * (1 - ca)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                pixels.append((int(acc[0] / n / alpha + 0.5), int(acc[1] / n / alpha + 0.5),
                               int(acc[2] / n / alpha + 0.5), int(alpha * 255 + 0.5)))
            else:
                pixels.append((0, 0, 0, 0))
    write_png(os.path.join(OUT, name + ".png"), width, height, pixels)


WHITE = (255, 255, 255, 255)
DARK = (40, 44, 52, 255)


def kestrel_mark(cx, cy, s, colour):
    """The program's mark: a bird's wings as two swept chevrons over a tail."""
    left = polygon([(cx, cy), (cx - 1.0 * s, cy - 0.55 * s), (cx - 0.55 * s, cy - 0.05 * s),
                    (cx - 0.15 * s, cy + 0.2 * s)])
    right = polygon([(cx, cy), (cx + 1.0 * s, cy - 0.55 * s), (cx + 0.55 * s, cy - 0.05 * s),
                     (cx + 0.15 * s, cy + 0.2 * s)])
    tail = polygon([(cx - 0.12 * s, cy + 0.1 * s), (cx + 0.12 * s, cy + 0.1 * s),
                    (cx + 0.06 * s, cy + 0.6 * s), (cx - 0.06 * s, cy + 0.6 * s)])
    head = circle(cx, cy - 0.12 * s, 0.12 * s)
    return [(left, colour), (right, colour), (tail, colour), (head, colour)]


def arc(cx, cy, r1, r2, start, end):
    """A ring's part from angle start to end (degrees, counter-clockwise from +x, y upwards)."""
    def inside(x, y):
        dx, dy = x - cx, cy - y
        if not r1 * r1 <= dx * dx + dy * dy <= r2 * r2:
            return False
        a = math.degrees(math.atan2(dy, dx)) % 360
        return (a - start) % 360 <= (end - start) % 360
    return inside


def draw_playlist_window_icons():
    """The playlist window's control bar: automation stop, play and next, and the edit bar's
    pencil, hourly repeat, up, down and the full trash can of played items."""
    s = 32
    red = (200, 48, 40, 255)
    green = (40, 150, 60, 255)
    blue = (44, 100, 190, 255)
    outline = (30, 30, 30, 255)
    draw("automation_stop", s, s, [(rounded(5, 5, 27, 27, 3.5), outline),
                                   (rounded(6.5, 6.5, 25.5, 25.5, 2.5), red)])
    draw("automation_play", s, s, [(polygon([(7, 3.5), (29, 16), (7, 28.5)]), outline),
                                   (polygon([(8.6, 6.3), (26, 16), (8.6, 25.7)]), green)])
    draw("automation_next", s, s, [(polygon([(3, 4), (22, 16), (3, 28)]), outline),
                                   (polygon([(4.6, 6.9), (19.2, 16), (4.6, 25.1)]), blue),
                                   (rect(22.5, 4, 28.5, 28), outline),
                                   (rect(24, 5.5, 27, 26.5), blue)])
    # A pencil lying from the lower left to the upper right.
    body = polygon([(9.5, 27.5), (4.5, 22.5), (22, 5), (27, 10)])
    draw("controlbar_edit", s, s, [(segment(6.5, 25.5, 25, 7, 8.6), outline),
                                   (body, (240, 190, 50, 255)),
                                   (polygon([(4.5, 22.5), (9.5, 27.5), (3, 29)]), (235, 210, 170, 255)),
                                   (polygon([(3.1, 26.7), (5.3, 28.9), (3, 29)]), outline),
                                   (polygon([(22, 5), (27, 10), (29.5, 7.5), (24.5, 2.5)]), (230, 130, 150, 255)),
                                   (segment(7.2, 25, 24.6, 7.6, 1.0), (200, 150, 30, 255))])
    draw("controlbar_reload", s, s, [(arc(16, 16, 8, 13, 110, 40), outline),
                                     (arc(16, 16, 9.2, 11.8, 112, 38), green),
                                     (polygon([(21, 3.5), (31, 13), (18.5, 15.5)]), outline),
                                     (polygon([(21.8, 6.3), (28, 12.3), (20.2, 13.8)]), green)])
    draw("controlbar_up", s, s, [(polygon([(16, 2.5), (29, 16), (21.5, 16), (21.5, 29.5),
                                           (10.5, 29.5), (10.5, 16), (3, 16)]), outline),
                                 (polygon([(16, 4.8), (26.6, 15.3), (20.3, 15.3), (20.3, 28.3),
                                           (11.7, 28.3), (11.7, 15.3), (5.4, 15.3)]), blue)])
    draw("controlbar_down", s, s, [(polygon([(16, 29.5), (29, 16), (21.5, 16), (21.5, 2.5),
                                             (10.5, 2.5), (10.5, 16), (3, 16)]), outline),
                                   (polygon([(16, 27.2), (26.6, 16.7), (20.3, 16.7), (20.3, 3.7),
                                             (11.7, 3.7), (11.7, 16.7), (5.4, 16.7)]), blue)])
    can = (120, 128, 140, 255)
    paper = (250, 250, 245, 255)
    draw("controlbar_trash", s, s, [(circle(11, 9.5, 5), outline), (circle(11, 9.5, 4), paper),
                                    (circle(19.5, 8, 5.5), outline), (circle(19.5, 8, 4.5), paper),
                                    (polygon([(14, 4), (18, 1.5), (23, 6), (16, 9)]), outline),
                                    (polygon([(14.8, 4.4), (18, 2.6), (21.8, 6), (16.2, 8)]), (200, 220, 250, 255)),
                                    (rounded(4, 11, 28, 15, 1.2), outline),
                                    (rounded(5, 12, 27, 14, 0.8), can),
                                    (polygon([(6, 15), (26, 15), (24, 30), (8, 30)]), outline),
                                    (polygon([(7.3, 16), (24.7, 16), (23.1, 29), (8.9, 29)]), can)] +
         [(segment(x, 18, x + dx, 27, 1.3), (80, 86, 96, 255)) for x, dx in ((11, 0.5), (16, 0), (21, -0.5))])


def draw_player_buttons():
    """The glyphs of the player panels' buttons ("button_" + the button's name), dark on the
    button face; the greyed looks come from the icon store."""
    s = 32
    ink = (36, 40, 48, 255)
    go = (40, 150, 70, 255)
    halt = (190, 50, 45, 255)
    shapes = {
        "start": [(polygon([(9, 5), (27, 16), (9, 27)]), go)],
        "stop": [(rounded(7, 7, 25, 25, 2), halt)],
        "pause": [(rounded(8, 6, 13.5, 26, 1.5), ink), (rounded(18.5, 6, 24, 26, 1.5), ink)],
        "close": [(polygon([(16, 5), (27, 18), (5, 18)]), ink), (rounded(5, 21.5, 27, 26, 1.2), ink)],
        "pfl": [(minus(ring(16, 17, 9, 12), rect(2, 17, 30, 31)), ink),
                (rounded(3, 16, 9, 28, 2), ink), (rounded(23, 16, 29, 28, 2), ink)],
        "jump": [(minus(ring(12, 20, 6, 9.5), rect(2, 20, 22, 31)), ink),
                 (polygon([(16, 20), (26, 20), (21, 27)]), ink)],
        "loop": [(minus(ring(16, 16, 8, 11.5), polygon([(16, 16), (31, 1), (31, 16)])), ink),
                 (polygon([(22, 3), (30, 12), (20, 13)]), ink)],
        "hook": [(segment(21, 4, 21, 19, 3.6), ink),
                 (minus(ring(14.5, 19, 4.8, 8.4), rect(5, 10, 24, 19)), ink),
                 (polygon([(5.2, 19.5), (10.4, 19.5), (7.8, 13)]), ink)],
        "fadeout": [(polygon([(4, 9), (28, 21), (28, 25), (4, 25)]), ink)],
        "previous": [(rounded(6, 7, 10, 25, 1), ink), (polygon([(26, 7), (11, 16), (26, 25)]), ink)],
        "next": [(polygon([(6, 7), (21, 16), (6, 25)]), ink), (rounded(22, 7, 26, 25, 1), ink)],
        "reset": [(rounded(4, 7, 8, 25, 1), ink), (polygon([(18, 7), (9, 16), (18, 25)]), ink),
                  (polygon([(28, 7), (19, 16), (28, 25)]), ink)],
    }
    for name, layers in shapes.items():
        draw("button_" + name, s, s, layers)


def draw_cartwall_toolbar_icons():
    """The cart wall's toolbar at 16 pixels: open a cart set (an opening folder), save it as (a
    disk with a pen), close it (a sheet crossed out) and the audio manager (a speaker)."""
    s = 16
    outline = DARK
    folder_back = (200, 150, 40, 255)
    folder_front = (245, 200, 80, 255)
    draw("cartwall_open", s, s, [(polygon([(1, 3), (6, 3), (7.5, 4.5), (14, 4.5), (14, 13.5), (1, 13.5)]), outline),
                                 (polygon([(2, 4), (5.6, 4), (7.1, 5.5), (13, 5.5), (13, 12.5), (2, 12.5)]), folder_back),
                                 (polygon([(3.5, 7), (15.5, 7), (13.5, 13.5), (1, 13.5)]), outline),
                                 (polygon([(4.2, 8), (14.2, 8), (12.8, 12.5), (2.3, 12.5)]), folder_front)])
    disk = (52, 96, 170, 255)
    label = (235, 238, 242, 255)
    pen = (215, 120, 40, 255)
    draw("cartwall_saveas", s, s, [(rounded(1, 1, 13, 14, 1.2), outline), (rounded(2, 2, 12, 13, 0.8), disk),
                                   (rect(4, 2, 10, 6), label), (rect(8, 2.8, 9.3, 5.2), disk),
                                   (rect(3.5, 8.5, 10.5, 13), label),
                                   (segment(8.5, 14.5, 14.5, 8.5, 3.6), outline),
                                   (segment(8.8, 14.2, 14.2, 8.8, 2.0), pen)])
    sheet = (250, 250, 250, 255)
    red = (200, 48, 40, 255)
    draw("cartwall_close", s, s, [(polygon([(2, 1), (10, 1), (13, 4), (13, 15), (2, 15)]), outline),
                                  (polygon([(3, 2), (9.5, 2), (12, 4.5), (12, 14), (3, 14)]), sheet),
                                  (segment(6, 7, 15, 15.2, 3.0), WHITE), (segment(15, 7, 6, 15.2, 3.0), WHITE),
                                  (segment(6.8, 7.8, 14.2, 14.4, 2.0), red), (segment(14.2, 7.8, 6.8, 14.4, 2.0), red)])
    body = (70, 76, 88, 255)
    wave = (40, 150, 60, 255)
    draw("cartwall_audiomanager", s, s, [(polygon([(0.5, 5.5), (3.5, 5.5), (7.5, 1.5), (7.5, 14.5), (3.5, 10.5),
                                                   (0.5, 10.5)]), body),
                                         (arc(7.5, 8, 2.6, 3.9, -50, 50), wave),
                                         (arc(7.5, 8, 5.3, 6.6, -55, 55), wave)])


def main():
    os.makedirs(OUT, exist_ok=True)
    draw_player_buttons()
    s = 32  # the log and tool icons; the store scales them to the height asked for
    draw("logicon_info", s, s, [(circle(16, 16, 14.5), (52, 120, 200, 255)),
                                (circle(16, 9.5, 2.4), WHITE), (rounded(13.8, 13.5, 18.2, 25, 1.2), WHITE)])
    draw("logicon_error", s, s, [(circle(16, 16, 14.5), (200, 50, 45, 255)),
                                 (segment(10.5, 10.5, 21.5, 21.5, 4), WHITE),
                                 (segment(21.5, 10.5, 10.5, 21.5, 4), WHITE)])
    draw("logicon_warning", s, s, [(polygon([(16, 2), (30.5, 28.5), (1.5, 28.5)]), (235, 180, 30, 255)),
                                   (rounded(14.2, 10, 17.8, 20.5, 1.4), DARK), (circle(16, 24.3, 2.1), DARK)])
    draw("logicon_status", s, s, [(circle(16, 16, 14.5), (60, 160, 80, 255)),
                                  (segment(9, 16.5, 14, 21.5, 4), WHITE), (segment(14, 21.5, 23, 11, 4), WHITE)])
    draw("logicon_playlist", s, s, [(rounded(2, 3, 30, 29, 4), (110, 90, 170, 255))] +
         [(rounded(7, y, 25, y + 3, 1.4), WHITE) for y in (8.5, 14.5, 20.5)])
    draw("logicon_debug", s, s, [(ellipse(16, 18, 8, 10.5), (120, 120, 120, 255)),
                                 (circle(16, 7, 4.5), (90, 90, 90, 255)),
                                 (segment(3, 12, 9, 15, 2.2), (90, 90, 90, 255)),
                                 (segment(29, 12, 23, 15, 2.2), (90, 90, 90, 255)),
                                 (segment(3, 25, 9, 22, 2.2), (90, 90, 90, 255)),
                                 (segment(29, 25, 23, 22, 2.2), (90, 90, 90, 255)),
                                 (rect(15.2, 9, 16.8, 28), (200, 200, 200, 255))])
    draw("logicon_unknown", s, s, [(circle(16, 16, 14.5), (150, 150, 160, 255)),
                                   (ring(16, 12, 3.2, 6.4), WHITE),
                                   (rect(9, 12, 16, 19), (150, 150, 160, 255)),
                                   (rounded(14.4, 15.5, 17.6, 20.5, 1), WHITE),
                                   (circle(16, 24.5, 2.1), WHITE)])
    draw("systemlog_clear", s, s, [(polygon([(4, 20), (18, 6), (28, 16), (14, 30)]), (220, 120, 140, 255)),
                                   (polygon([(4, 20), (10, 14), (20, 24), (14, 30)]), (245, 235, 235, 255)),
                                   (rect(2, 29.5, 30, 31), (120, 120, 120, 255))])
    draw("systemlog_view", s, s, [(ellipse(16, 16, 15, 9), (60, 90, 140, 255)),
                                  (ellipse(16, 16, 12.5, 7), WHITE),
                                  (circle(16, 16, 6), (60, 90, 140, 255)),
                                  (circle(16, 16, 2.6), DARK)])
    for name, colour in (("mainicon", (215, 120, 40, 255)), ("mainicon_01", (52, 110, 180, 255)),
                         ("mainicon_02", (60, 150, 90, 255))):
        layers = [(rounded(2, 2, 62, 62, 12), colour)] + kestrel_mark(32, 30, 24, WHITE)
        if name == "mainicon_01":  # the configuration program: a slider under the mark
            layers += [(rounded(12, 50, 52, 53, 1.5), WHITE), (circle(38, 51.5, 4), WHITE)]
        if name == "mainicon_02":  # the tag editor: a tag's eyelet
            layers += [(ring(50, 14, 3, 5), WHITE)]
        draw(name, 64, 64, layers)
    sky = gradient((22, 40, 72), (70, 110, 160), 240)
    draw("other__splash", 480, 240, [(rect(0, 0, 480, 240), sky),
                                     (rect(0, 196, 480, 240), (16, 28, 52, 255))] +
         kestrel_mark(240, 96, 110, (240, 200, 120, 255)))
    sky = gradient((22, 40, 72), (70, 110, 160), 120)
    draw("other__about", 360, 120, [(rect(0, 0, 360, 120), sky)] +
         kestrel_mark(180, 52, 56, (240, 200, 120, 255)))
    draw_playlist_window_icons()
    draw_cartwall_toolbar_icons()


if __name__ == "__main__":
    main()
