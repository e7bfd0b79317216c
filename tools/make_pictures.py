#!/usr/bin/env python3
"""Draws the program's pictures (numbered PNG resources) into a folder.

The artwork is the project's own: simple shapes in the GUI theme's colours, written with
the standard library only (zlib and struct), so the output is the same on every run.
Usage: make_pictures.py OUTPUT_FOLDER
"""
import os
import struct
import sys
import zlib

# Theme colours (red, green, blue, alpha).
BORDER = (0, 0, 250, 255)
HIGHLIGHT = (128, 128, 255, 255)
WHITE = (255, 255, 255, 255)
GREY = (96, 96, 96, 255)
DARK = (24, 24, 24, 255)
PANEL = (40, 44, 64, 255)
PANEL_LIGHT = (60, 66, 96, 255)
CLEAR = (0, 0, 0, 0)
RED = (200, 40, 40, 255)
YELLOW = (240, 200, 40, 255)


class Canvas:
    def __init__(self, width, height, fill=CLEAR):
        self.width = width
        self.height = height
        self.pixels = [list(fill) for _ in range(width * height)]

    def put(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = list(color)

    def rect(self, x0, y0, x1, y1, color):
        """Fills [x0, x1) x [y0, y1)."""
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.put(x, y, color)

    def frame(self, x0, y0, x1, y1, color):
        self.rect(x0, y0, x1, y0 + 1, color)
        self.rect(x0, y1 - 1, x1, y1, color)
        self.rect(x0, y0, x0 + 1, y1, color)
        self.rect(x1 - 1, y0, x1, y1, color)

    def gradient(self, top, bottom):
        for y in range(self.height):
            t = y / max(1, self.height - 1)
            color = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
            self.rect(0, y, self.width, y + 1, color)

    def disc(self, cx, cy, radius, color):
        for y in range(self.height):
            for x in range(self.width):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                    self.put(x, y, color)

    def triangle(self, a, b, c, color):
        def edge(p, q, x, y):
            return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

        area = edge(a, b, c[0], c[1])
        for y in range(self.height):
            for x in range(self.width):
                px, py = x + 0.5, y + 0.5
                w0, w1, w2 = edge(b, c, px, py), edge(c, a, px, py), edge(a, b, px, py)
                if area > 0 and w0 >= 0 and w1 >= 0 and w2 >= 0:
                    self.put(x, y, color)
                elif area < 0 and w0 <= 0 and w1 <= 0 and w2 <= 0:
                    self.put(x, y, color)

    def line(self, x0, y0, x1, y1, color, thickness=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            half = thickness // 2
            self.rect(int(round(x)) - half, int(round(y)) - half,
                      int(round(x)) - half + thickness, int(round(y)) - half + thickness, color)

    def png(self):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            for x in range(self.width):
                raw.extend(bytes(self.pixels[y * self.width + x]))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def icon():
    c = Canvas(64, 64)
    c.disc(32, 32, 30, BORDER)
    c.disc(32, 32, 26, WHITE)
    c.disc(32, 32, 14, HIGHLIGHT)
    c.disc(32, 32, 7, DARK)
    c.disc(28, 28, 2.5, WHITE)
    return c


def box(kind, pressed):
    """Title-band boxes: a cross (close) or a bar (minimise)."""
    c = Canvas(16, 16)
    c.rect(1, 1, 15, 15, HIGHLIGHT if pressed else PANEL_LIGHT)
    c.frame(1, 1, 15, 15, BORDER)
    mark = WHITE
    if kind == "close":
        c.line(4, 4, 11, 11, mark, 2)
        c.line(11, 4, 4, 11, mark, 2)
    else:
        c.rect(4, 10, 12, 12, mark)
    return c


def title_band():
    c = Canvas(4, 32)
    c.gradient((70, 76, 140, 255), (20, 22, 48, 255))
    return c


def frame_tile(light):
    c = Canvas(32, 32)
    c.gradient(PANEL_LIGHT if light else PANEL, PANEL if light else DARK)
    c.frame(0, 0, 32, 32, BORDER)
    return c


def tile(color):
    c = Canvas(4, 4, color)
    return c


def arrow(direction, size=16, color=WHITE):
    c = Canvas(size, size)
    m, e = 3, size - 3
    mid = size / 2
    points = {
        "right": ((m + 2, m), (e - 1, mid), (m + 2, e)),
        "left": ((e - 2, m), (m + 1, mid), (e - 2, e)),
        "up": ((m, e - 2), (mid, m + 1), (e, e - 2)),
        "down": ((m, m + 2), (mid, e - 1), (e, m + 2)),
    }[direction]
    c.triangle(*points, color)
    return c


def arrow_button(direction):
    c = Canvas(16, 16)
    c.rect(0, 0, 16, 16, PANEL_LIGHT)
    c.frame(0, 0, 16, 16, BORDER)
    inner = arrow(direction, 16)
    for y in range(16):
        for x in range(16):
            if inner.pixels[y * 16 + x][3]:
                c.put(x, y, WHITE)
    return c


def thumbnail_button(kind):
    """The study page's 16 x 16 thumbnail buttons, drawn over the button frame."""
    c = Canvas(16, 16)
    if kind == "preview":
        c.disc(7, 7, 5, WHITE)
        c.disc(7, 7, 3, CLEAR)
        c.line(10, 10, 14, 14, WHITE, 2)
    else:
        c.rect(7, 2, 9, 10, WHITE)
        c.triangle((3, 8), (13, 8), (8, 13), WHITE)
        c.rect(3, 13, 13, 15, WHITE)
    return c


def slider_track(horizontal):
    c = Canvas(16, 16)
    if horizontal:
        c.rect(0, 6, 16, 10, GREY)
        c.rect(0, 7, 16, 9, DARK)
    else:
        c.rect(6, 0, 10, 16, GREY)
        c.rect(7, 0, 9, 16, DARK)
    return c


def slider_cap(horizontal):
    c = Canvas(8, 16) if horizontal else Canvas(16, 8)
    if horizontal:
        c.rect(2, 3, 6, 13, GREY)
        c.frame(2, 3, 6, 13, BORDER)
    else:
        c.rect(3, 2, 13, 6, GREY)
        c.frame(3, 2, 13, 6, BORDER)
    return c


def slider_thumb():
    c = Canvas(16, 16)
    c.disc(8, 8, 7, BORDER)
    c.disc(8, 8, 5.5, HIGHLIGHT)
    c.disc(7, 7, 2, WHITE)
    return c


def check_box(checked):
    c = Canvas(12, 12)
    c.rect(0, 0, 12, 12, DARK)
    c.frame(0, 0, 12, 12, BORDER)
    if checked:
        c.line(2, 6, 5, 9, WHITE, 2)
        c.line(5, 9, 10, 2, WHITE, 2)
    return c


def message_icon():
    c = Canvas(32, 32)
    c.triangle((16, 2), (30, 29), (2, 29), YELLOW)
    c.rect(15, 10, 18, 22, DARK)
    c.rect(15, 24, 18, 27, DARK)
    return c


def picture_face(pressed):
    c = Canvas(64, 48)
    c.gradient(HIGHLIGHT if pressed else PANEL_LIGHT, PANEL)
    c.frame(0, 0, 64, 48, BORDER)
    c.disc(32, 24, 12, WHITE if pressed else GREY)
    return c


def navigation_button(kind):
    """Back, Forward, Refresh and Reset faces of the page browser and the wizard."""
    c = Canvas(32, 32)
    c.gradient(PANEL_LIGHT, PANEL)
    c.frame(0, 0, 32, 32, BORDER)
    if kind == "back":
        c.triangle((22, 7), (8, 16), (22, 25), WHITE)
    elif kind == "forward":
        c.triangle((10, 7), (24, 16), (10, 25), WHITE)
    elif kind == "refresh":
        c.disc(16, 16, 10, WHITE)
        c.disc(16, 16, 7, PANEL)
        c.rect(16, 4, 28, 16, PANEL)
        c.triangle((17, 3), (25, 9), (17, 14), WHITE)
    else:
        c.line(9, 9, 22, 22, WHITE, 3)
        c.line(22, 9, 9, 22, WHITE, 3)
    return c


def info_button(kind):
    """The info panel's Save, Load and Clear faces, the draw tools' eraser, the segments' Delete."""
    c = Canvas(32, 32)
    c.gradient(PANEL_LIGHT, PANEL)
    c.frame(0, 0, 32, 32, BORDER)
    if kind == "save":
        c.rect(8, 7, 24, 25, WHITE)
        c.rect(11, 7, 21, 13, PANEL)
        c.rect(11, 17, 21, 25, GREY)
    elif kind == "erase":
        c.rect(9, 14, 23, 22, WHITE)
        c.rect(9, 14, 14, 22, RED)
        c.line(6, 25, 26, 25, GREY, 2)
    elif kind == "delete":
        c.line(9, 9, 23, 23, RED, 3)
        c.line(23, 9, 9, 23, RED, 3)
    elif kind == "load":
        c.rect(6, 12, 26, 25, WHITE)
        c.rect(6, 9, 14, 12, WHITE)
        c.triangle((16, 4), (23, 11), (9, 11), GREY)
    else:
        c.frame(8, 8, 24, 24, WHITE)
        c.line(11, 11, 21, 21, WHITE, 2)
    return c


def sex_button(male, checked):
    """The wizard's sex choices: the usual symbols, lit while chosen."""
    c = Canvas(48, 48)
    c.gradient(HIGHLIGHT if checked else PANEL_LIGHT, PANEL)
    c.frame(0, 0, 48, 48, BORDER)
    mark = WHITE if checked else GREY
    c.disc(20, 26, 11, mark)
    c.disc(20, 26, 7, PANEL)
    if male:
        c.line(28, 18, 38, 8, mark, 3)
        c.rect(31, 7, 40, 10, mark)
        c.rect(37, 7, 40, 16, mark)
    else:
        c.rect(18, 37, 22, 46, mark)
        c.rect(14, 40, 26, 43, mark)
    return c


def body_area_button(area, checked):
    """The wizard's body areas as simple outlines, lit while chosen."""
    c = Canvas(96, 48)
    c.gradient(HIGHLIGHT if checked else PANEL_LIGHT, PANEL)
    c.frame(0, 0, 96, 48, BORDER)
    mark = WHITE if checked else GREY
    if area == "brain":
        c.disc(40, 24, 15, mark)
        c.disc(56, 24, 15, mark)
        c.line(48, 10, 48, 38, PANEL, 2)
    elif area == "head_neck":
        c.disc(48, 18, 13, mark)
        c.rect(42, 28, 54, 44, mark)
    elif area == "chest":
        c.rect(30, 8, 66, 42, mark)
        for y in (14, 21, 28, 35):
            c.rect(33, y, 63, y + 2, PANEL)
        c.rect(47, 8, 49, 42, mark)
    elif area == "abdomen":
        c.rect(32, 8, 64, 40, mark)
        c.disc(48, 24, 4, PANEL)
    else:
        c.triangle((26, 10), (70, 10), (48, 42), mark)
        c.disc(48, 18, 6, PANEL)
    return c


def tool_face(kind, on=False):
    """The tool bar's picture buttons: one glyph on the picture-button face."""
    c = picture_face(on)
    ink = WHITE if not on else DARK
    if kind == "home":
        c.triangle((32, 8), (50, 24), (14, 24), ink)
        c.rect(19, 24, 45, 40, ink)
        c.rect(28, 30, 36, 40, PANEL)
    elif kind == "overlay":
        c.frame(12, 10, 52, 38, ink)
        c.rect(18, 16, 46, 32, RED if on else GREY)
    elif kind == "logic":
        c.disc(32, 20, 11, YELLOW if on else ink)
        c.rect(27, 31, 37, 38, ink)
    elif kind == "import":
        c.rect(29, 6, 35, 24, ink)
        c.triangle((22, 22), (42, 22), (32, 32), ink)
        c.frame(14, 32, 50, 42, ink)
    elif kind == "volumes":
        for i in range(3):
            c.frame(14 + 6 * i, 8 + 6 * i, 38 + 6 * i, 28 + 6 * i, ink)
    elif kind == "navigate":
        c.disc(32, 24, 14, ink)
        c.disc(32, 24, 10, PANEL)
        c.rect(31, 6, 33, 42, ink)
        c.rect(14, 23, 50, 25, ink)
    elif kind == "screenshot":
        c.rect(14, 14, 50, 38, ink)
        c.rect(24, 10, 34, 14, ink)
        c.disc(32, 26, 8, PANEL)
    elif kind == "status":
        for i, h in enumerate((8, 16, 24)):
            c.rect(18 + 10 * i, 40 - h, 24 + 10 * i, 40, ink)
    elif kind == "disc":
        c.disc(32, 24, 16, ink)
        c.disc(32, 24, 6, PANEL)
        c.disc(32, 24, 2, ink)
    elif kind == "crosshair":
        c.disc(32, 24, 13, RED if on else ink)
        c.disc(32, 24, 10, PANEL)
        c.rect(31, 6, 33, 42, RED if on else ink)
        c.rect(14, 23, 50, 25, RED if on else ink)
        c.disc(32, 24, 2, YELLOW if on else ink)
    elif kind == "area":  # the areas-of-interest tool: a closed outline with a pen
        c.disc(28, 24, 14, YELLOW if on else ink)
        c.disc(28, 24, 11, PANEL)
        c.line(40, 36, 52, 10, YELLOW if on else ink, 3)
    elif kind == "palette":
        c.disc(22, 20, 7, RED)
        c.disc(42, 20, 7, (40, 180, 60, 255))
        c.disc(32, 34, 7, (60, 90, 230, 255))
    elif kind == "layers":  # areas of interest below (off) or above (on) the anatomy
        c.frame(14, 10, 42, 30, ink)
        c.rect(22, 18, 50, 38, YELLOW if on else GREY)
        if not on:
            c.frame(14, 10, 42, 30, ink)
    elif kind == "triple":
        for i in range(3):
            c.rect(14, 12 + 10 * i, 50, 16 + 10 * i, ink)
    elif kind == "report":
        c.rect(18, 6, 46, 42, ink)
        for i in range(4):
            c.rect(22, 12 + 7 * i, 42, 14 + 7 * i, PANEL)
    elif kind == "quit":
        c.disc(32, 26, 14, RED if on else ink)
        c.disc(32, 26, 10, PANEL)
        c.rect(30, 6, 34, 26, RED if on else ink)
    return c


def key_handle(kind):
    """The alignment handles of the key views: rotate, horizontal and vertical stretch."""
    c = Canvas(32, 32)
    c.gradient(PANEL_LIGHT, PANEL)
    c.frame(0, 0, 32, 32, BORDER)
    if kind == "rotate":
        c.disc(16, 16, 10, WHITE)
        c.disc(16, 16, 7, PANEL)
        c.rect(4, 16, 16, 28, PANEL)
        c.triangle((2, 14), (10, 14), (6, 22), WHITE)
    elif kind == "horizontal":
        c.rect(8, 15, 24, 17, WHITE)
        c.triangle((3, 16), (10, 10), (10, 22), WHITE)
        c.triangle((29, 16), (22, 10), (22, 22), WHITE)
    else:
        c.rect(15, 8, 17, 24, WHITE)
        c.triangle((16, 3), (10, 10), (22, 10), WHITE)
        c.triangle((16, 29), (10, 22), (22, 22), WHITE)
    return c


def registration_handle(kind):
    """The manual registration views' handles: turn left or right, move left, right, up or down."""
    c = Canvas(32, 32)
    c.gradient(PANEL_LIGHT, PANEL)
    c.frame(0, 0, 32, 32, BORDER)
    if kind in ("rotate_left", "rotate_right"):
        c.disc(16, 16, 10, YELLOW)
        c.disc(16, 16, 7, PANEL)
        c.rect(4, 16, 28, 28, PANEL)
        if kind == "rotate_left":
            c.triangle((2, 14), (12, 14), (7, 22), YELLOW)
        else:
            c.triangle((20, 14), (30, 14), (25, 22), YELLOW)
    elif kind == "left":
        c.rect(12, 15, 26, 17, WHITE)
        c.triangle((4, 16), (13, 9), (13, 23), WHITE)
    elif kind == "right":
        c.rect(6, 15, 20, 17, WHITE)
        c.triangle((28, 16), (19, 9), (19, 23), WHITE)
    elif kind == "top":
        c.rect(15, 12, 17, 26, WHITE)
        c.triangle((16, 4), (9, 13), (23, 13), WHITE)
    else:
        c.rect(15, 6, 17, 20, WHITE)
        c.triangle((16, 28), (9, 19), (23, 19), WHITE)
    return c


def view_face(kind):
    """The key form's, alignment form's and view controls' picture buttons: one glyph each."""
    c = picture_face(False)
    ink = WHITE
    if kind == "translate":
        c.rect(31, 8, 33, 40, ink)
        c.rect(16, 23, 48, 25, ink)
        c.triangle((32, 4), (27, 10), (37, 10), ink)
        c.triangle((32, 44), (27, 38), (37, 38), ink)
    elif kind == "align":
        c.frame(14, 10, 42, 34, ink)
        c.frame(22, 16, 50, 40, YELLOW)
    elif kind == "up":
        c.triangle((32, 8), (16, 32), (48, 32), ink)
    elif kind == "down":
        c.triangle((32, 40), (16, 16), (48, 16), ink)
    elif kind in ("zoom_in", "zoom_out"):
        c.disc(28, 22, 12, ink)
        c.disc(28, 22, 9, PANEL)
        c.line(36, 30, 46, 40, ink, 3)
        c.rect(22, 21, 34, 23, ink)
        if kind == "zoom_in":
            c.rect(27, 16, 29, 28, ink)
    elif kind == "quad":
        for x, y in ((14, 8), (34, 8), (14, 26), (34, 26)):
            c.frame(x, y, x + 16, y + 14, ink)
    elif kind == "auto":
        c.frame(12, 10, 36, 34, ink)
        c.frame(26, 16, 50, 40, GREY)
        c.triangle((40, 6), (48, 12), (40, 16), YELLOW)
    elif kind == "recenter":
        c.disc(32, 24, 14, ink)
        c.disc(32, 24, 11, PANEL)
        c.disc(32, 24, 3, ink)
    elif kind == "kar":
        c.frame(14, 10, 50, 38, ink)
        c.disc(32, 24, 7, RED)
    elif kind == "wire":
        for i in range(4):
            c.line(14 + 10 * i, 8, 14 + 10 * i, 40, ink)
            c.line(12, 10 + 9 * i, 52, 10 + 9 * i, ink)
    elif kind == "2d":
        c.frame(16, 10, 48, 38, ink)
        c.disc(32, 24, 8, GREY)
    elif kind == "3d":
        c.frame(14, 14, 40, 40, ink)
        c.line(14, 14, 24, 6, ink)
        c.line(40, 14, 50, 6, ink)
        c.line(40, 40, 50, 32, ink)
        c.line(24, 6, 50, 6, ink)
        c.line(50, 6, 50, 32, ink)
    elif kind == "draw":
        c.line(18, 38, 44, 12, ink, 3)
        c.triangle((14, 42), (18, 34), (22, 40), YELLOW)
    elif kind == "drill":
        c.rect(28, 6, 36, 28, ink)
        c.triangle((26, 28), (38, 28), (32, 42), GREY)
    elif kind == "proximity":
        c.disc(32, 24, 14, GREY)
        c.disc(32, 24, 11, PANEL)
        c.disc(32, 24, 4, ink)
    elif kind == "deform":
        c.disc(28, 26, 12, ink)
        c.disc(38, 20, 9, GREY)
    elif kind == "prone":
        c.rect(12, 28, 52, 34, ink)
        c.disc(18, 22, 5, ink)
    elif kind == "scroll":
        c.frame(24, 8, 40, 40, ink)
        c.rect(31, 14, 33, 22, ink)
    return c


# 5 x 7 glyphs of the letters the no-signal card needs, one string per row.
GLYPHS = {
    "N": ["X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X", "X...X"],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "I": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "XXXXX"],
    "G": [".XXX.", "X...X", "X....", "X.XXX", "X...X", "X...X", ".XXX."],
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def text(canvas, x, y, words, color, scale=2):
    for glyph in words:
        for row, bits in enumerate(GLYPHS[glyph]):
            for column, bit in enumerate(bits):
                if bit == "X":
                    canvas.rect(x + column * scale, y + row * scale, x + (column + 1) * scale,
                                y + (row + 1) * scale, color)
        x += 6 * scale


def no_signal_card():
    """A round test card with colour bars and the words NO SIGNAL."""
    c = Canvas(150, 164)
    bars = [WHITE, YELLOW, (40, 200, 200, 255), (40, 180, 40, 255), (200, 40, 200, 255), RED, BORDER]
    cx, cy, radius = 75, 82, 73
    for y in range(c.height):
        for x in range(c.width):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= radius:
                c.put(x, y, GREY if d > radius - 4 else bars[min(len(bars) - 1, (x - 2) * len(bars) // 146)])
    c.rect(8, 68, 142, 96, DARK)
    text(c, 21, 75, "NO SIGNAL", WHITE)
    return c


PICTURES = {
    100: icon,
    110: lambda: box("close", False),
    111: lambda: box("close", True),
    114: lambda: box("minimize", False),
    115: lambda: box("minimize", True),
    116: title_band,
    117: lambda: frame_tile(True),
    119: slider_thumb,
    120: lambda: slider_cap(True),
    121: lambda: slider_cap(False),
    122: lambda: slider_track(True),
    123: lambda: slider_track(False),
    124: lambda: arrow_button("up"),
    125: lambda: arrow_button("down"),
    127: lambda: arrow("right"),
    129: lambda: check_box(True),
    131: lambda: check_box(False),
    132: lambda: tile(PANEL),
    133: lambda: tile(PANEL_LIGHT),
    128: lambda: tool_face("palette"),  # the areas' "Color"
    134: lambda: frame_tile(False),
    136: lambda: tool_face("layers"),  # the areas' "Layers", off
    137: lambda: tool_face("layers", True),  # and on
    141: lambda: tool_face("triple"),  # the areas' "Triple"
    149: lambda: view_face("translate"),
    150: lambda: key_handle("rotate"),  # also the alignment form's "Align"
    151: lambda: key_handle("horizontal"),
    152: lambda: key_handle("vertical"),
    155: lambda: view_face("up"),
    156: lambda: view_face("down"),
    157: lambda: navigation_button("back"),
    158: lambda: navigation_button("forward"),
    159: lambda: navigation_button("refresh"),
    160: lambda: view_face("zoom_in"),
    161: lambda: view_face("zoom_out"),
    162: lambda: view_face("quad"),
    163: lambda: view_face("auto"),
    164: lambda: view_face("recenter"),
    165: lambda: tool_face("crosshair"),  # the proximity form's "Select", off
    166: lambda: tool_face("crosshair", True),  # and on
    169: lambda: tool_face("report"),  # the areas' "Report"
    170: lambda: navigation_button("reset"),
    171: lambda: info_button("erase"),
    172: lambda: info_button("delete"),  # the segment form's "Delete"
    173: lambda: info_button("save"),
    174: lambda: info_button("load"),
    175: lambda: info_button("clear"),
    177: lambda: picture_face(False),
    178: lambda: picture_face(True),
    176: lambda: tool_face("disc"),  # the browser's "Disc"
    179: message_icon,
    182: lambda: view_face("kar"),
    183: lambda: view_face("wire"),
    184: lambda: view_face("2d"),
    185: lambda: view_face("3d"),
    186: lambda: view_face("draw"),
    187: lambda: view_face("drill"),
    188: lambda: view_face("proximity"),
    189: lambda: view_face("deform"),
    190: lambda: view_face("prone"),
    194: lambda: tool_face("area", True),  # the areas' "Enable", on
    195: lambda: tool_face("area"),  # and off
    200: lambda: sex_button(True, False),
    201: lambda: sex_button(True, True),
    202: lambda: sex_button(False, False),
    203: lambda: sex_button(False, True),
    205: lambda: view_face("scroll"),
    210: lambda: body_area_button("brain", False),
    211: lambda: body_area_button("brain", True),
    212: lambda: body_area_button("head_neck", False),
    213: lambda: body_area_button("head_neck", True),
    214: lambda: body_area_button("chest", False),
    215: lambda: body_area_button("chest", True),
    216: lambda: body_area_button("abdomen", False),
    217: lambda: body_area_button("abdomen", True),
    218: lambda: body_area_button("pelvis", False),
    219: lambda: body_area_button("pelvis", True),
    225: lambda: tool_face("home"),
    230: lambda: tool_face("overlay"),
    231: lambda: tool_face("overlay", True),
    235: lambda: tool_face("logic"),
    236: lambda: tool_face("logic", True),
    240: lambda: tool_face("import"),
    245: lambda: tool_face("volumes"),
    250: lambda: tool_face("navigate"),
    255: lambda: tool_face("screenshot"),
    260: lambda: tool_face("status"),
    265: lambda: tool_face("quit"),
    266: lambda: tool_face("quit", True),
    270: lambda: registration_handle("rotate_left"),
    271: lambda: registration_handle("rotate_right"),
    272: lambda: registration_handle("left"),
    273: lambda: registration_handle("right"),
    274: lambda: registration_handle("top"),
    275: lambda: registration_handle("bottom"),
    280: lambda: thumbnail_button("preview"),  # a thumbnail's preview
    281: lambda: thumbnail_button("import"),  # a thumbnail's import
    300: no_signal_card,  # the capture overlay without a signal
}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_pictures.py OUTPUT_FOLDER\n")
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for number, draw in sorted(PICTURES.items()):
        data = draw().png()
        path = os.path.join(folder, "%d.png" % number)
        with open(path, "wb") as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
