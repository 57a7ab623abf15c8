#!/usr/bin/env python3
"""Draws the program's interface pictures and writes their resource list.

Every picture is drawn here from a few shapes (circles, rings, boxes, strokes
and polygons), sampled 4 x 4 per pixel for smooth edges, and written as an
RGBA PNG under app/src/res/ui/, with app/src/res/ui.qrc naming each one at
the root of the collection without its suffix. Only the standard library is
used, and the output is the same byte for byte on every run.

Usage: scripts/make-ui-pictures.py [output folder, default app/src/res]
"""

import math
import os
import struct
import sys
import zlib

SAMPLES = 4

# State colours of the interface: a slate glyph, the hover and pressed blues
# of the style sheets, a grey for disabled controls.
SLATE = (74, 88, 102, 255)
HOVER = (0, 155, 255, 255)
PRESS = (0, 163, 236, 255)
PRESS_DARK = (0, 120, 190, 255)
GREY = (170, 170, 170, 255)
LIGHT = (221, 221, 221, 255)
BORDER = (204, 204, 204, 255)
WHITE = (255, 255, 255, 255)
GREEN = (46, 195, 119, 255)
RED = (226, 68, 60, 255)
AMBER = (245, 180, 0, 255)
DARK = (40, 40, 40, 255)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]  # premultiplied

    def fill(self, shape, color):
        """Composites the shape (inside test and bounding box) in the colour."""
        self._paint(shape, color, False)

    def cut(self, shape):
        """Makes the shape transparent again (holes in a glyph)."""
        self._paint(shape, (0, 0, 0, 255), True)

    def _paint(self, shape, color, erase):
        inside, (bx0, by0, bx1, by1) = shape
        x0, y0 = max(0, int(math.floor(bx0))), max(0, int(math.floor(by0)))
        x1, y1 = min(self.w, int(math.ceil(bx1)) + 1), min(self.h, int(math.ceil(by1)) + 1)
        r, g, b, a = (c / 255.0 for c in color)
        step = 1.0 / SAMPLES
        offs = [(i + 0.5) * step for i in range(SAMPLES)]
        total = SAMPLES * SAMPLES
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for oy in offs:
                    for ox in offs:
                        if inside(x + ox, y + oy):
                            hits += 1
                if not hits:
                    continue
                cov = a * hits / total
                p = self.px[y * self.w + x]
                keep = 1.0 - cov
                if erase:
                    p[:] = [v * keep for v in p]
                    continue
                p[0] = r * cov + p[0] * keep
                p[1] = g * cov + p[1] * keep
                p[2] = b * cov + p[2] * keep
                p[3] = cov + p[3] * keep

    def png(self):
        rows = bytearray()
        for y in range(self.h):
            rows.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                rows += bytes(min(255, int(round(v * 255))) for v in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


# Shapes: (inside test, bounding box) in pixel coordinates.

def circle(cx, cy, r):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, (cx - r, cy - r, cx + r, cy + r))


def ring(cx, cy, r, width, a0=None, a1=None):
    """A ring, or the arc of it from a0 to a1 (degrees, counter-clockwise, y up)."""
    ri, ro = r - width / 2, r + width / 2

    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        if d < ri * ri or d > ro * ro:
            return False
        if a0 is None:
            return True
        ang = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return (ang - a0) % 360 <= (a1 - a0) % 360
    return inside, (cx - ro, cy - ro, cx + ro, cy + ro)


def box(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        if radius <= 0:
            return True
        qx = max(x0 + radius - x, 0, x - (x1 - radius))
        qy = max(y0 + radius - y, 0, y - (y1 - radius))
        return qx * qx + qy * qy <= radius * radius
    return inside, (x0, y0, x1, y1)


def stroke(x0, y0, x1, y1, width):
    """A line with round ends."""
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9
    hw = width / 2

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= hw * hw
    return inside, (min(x0, x1) - hw, min(y0, y1) - hw, max(x0, x1) + hw, max(y0, y1) + hw)


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


class Pen:
    """Draws glyphs designed on a 0..1 square into a square of the canvas."""

    def __init__(self, canvas, x, y, size):
        self.c, self.x, self.y, self.s = canvas, x, y, size

    def _p(self, u, v):
        return self.x + u * self.s, self.y + v * self.s

    def circle(self, u, v, r, color):
        self.c.fill(circle(*self._p(u, v), r * self.s), color)

    def ring(self, u, v, r, w, color, a0=None, a1=None):
        self.c.fill(ring(*self._p(u, v), r * self.s, w * self.s, a0, a1), color)

    def box(self, u0, v0, u1, v1, color, radius=0.0):
        self.c.fill(box(*self._p(u0, v0), *self._p(u1, v1), radius * self.s), color)

    def line(self, u0, v0, u1, v1, w, color):
        self.c.fill(stroke(*self._p(u0, v0), *self._p(u1, v1), w * self.s), color)

    def poly(self, pts, color):
        self.c.fill(polygon([self._p(u, v) for u, v in pts]), color)

    def polyline(self, pts, w, color):
        for a, b in zip(pts, pts[1:]):
            self.line(*a, *b, w, color)


# Glyphs: each draws with one main colour on a transparent square.

def g_plus(p, c):
    p.line(0.5, 0.2, 0.5, 0.8, 0.11, c)
    p.line(0.2, 0.5, 0.8, 0.5, 0.11, c)


def g_minus(p, c):
    p.line(0.25, 0.5, 0.75, 0.5, 0.11, c)


def g_cross(p, c, w=0.11):
    p.line(0.25, 0.25, 0.75, 0.75, w, c)
    p.line(0.75, 0.25, 0.25, 0.75, w, c)


def g_back(p, c):
    p.line(0.25, 0.5, 0.78, 0.5, 0.1, c)
    p.polyline([(0.5, 0.24), (0.24, 0.5), (0.5, 0.76)], 0.1, c)


def g_trash(p, c):
    p.line(0.22, 0.28, 0.78, 0.28, 0.08, c)
    p.box(0.42, 0.16, 0.58, 0.26, c, 0.03)
    p.poly([(0.28, 0.34), (0.72, 0.34), (0.67, 0.84), (0.33, 0.84)], c)


def g_grid(p, c):
    for u in (0.2, 0.54):
        for v in (0.2, 0.54):
            p.box(u, v, u + 0.26, v + 0.26, c, 0.04)


def g_load(p, c):
    p.line(0.5, 0.16, 0.5, 0.6, 0.1, c)
    p.polyline([(0.32, 0.44), (0.5, 0.62), (0.68, 0.44)], 0.1, c)
    p.polyline([(0.2, 0.6), (0.2, 0.8), (0.8, 0.8), (0.8, 0.6)], 0.09, c)


def g_gear(p, c, hole=True):
    for i in range(8):
        a = math.radians(i * 45)
        p.line(0.5, 0.5, 0.5 + 0.36 * math.cos(a), 0.5 + 0.36 * math.sin(a), 0.16, c)
    p.circle(0.5, 0.5, 0.3, c)
    if hole:
        p.c.cut(circle(*p._p(0.5, 0.5), 0.12 * p.s))


def g_move(p, c):
    p.line(0.5, 0.18, 0.5, 0.82, 0.08, c)
    p.line(0.18, 0.5, 0.82, 0.5, 0.08, c)
    for pts in (((0.5, 0.12), (0.38, 0.26), (0.62, 0.26)), ((0.5, 0.88), (0.38, 0.74), (0.62, 0.74)),
                ((0.12, 0.5), (0.26, 0.38), (0.26, 0.62)), ((0.88, 0.5), (0.74, 0.38), (0.74, 0.62))):
        p.poly(list(pts), c)


def g_split_hole(p, c):
    p.ring(0.5, 0.5, 0.28, 0.09, c)
    p.line(0.2, 0.8, 0.8, 0.2, 0.08, c)


def g_support(p, c):
    p.box(0.2, 0.16, 0.8, 0.38, c, 0.06)
    for u in (0.3, 0.5, 0.7):
        p.line(u, 0.38, u, 0.76, 0.07, c)
    p.line(0.16, 0.82, 0.84, 0.82, 0.08, c)


def g_auto_support(p, c):
    for u in (0.26, 0.46):
        p.line(u, 0.3, u, 0.78, 0.08, c)
    p.line(0.14, 0.82, 0.6, 0.82, 0.08, c)
    p.box(0.14, 0.2, 0.58, 0.32, c, 0.04)
    p.poly([(0.74, 0.16), (0.62, 0.46), (0.72, 0.46), (0.66, 0.74), (0.86, 0.38), (0.76, 0.38), (0.84, 0.16)], c)


def g_wrench(p, c):
    p.line(0.3, 0.72, 0.6, 0.42, 0.12, c)
    p.ring(0.66, 0.34, 0.14, 0.1, c, 80, 10)


def g_pencil(p, c):
    p.poly([(0.66, 0.16), (0.84, 0.34), (0.4, 0.78), (0.22, 0.6)], c)
    p.poly([(0.22, 0.64), (0.36, 0.78), (0.16, 0.84)], c)


def g_check(p, c, w=0.11):
    p.polyline([(0.22, 0.52), (0.42, 0.72), (0.78, 0.3)], w, c)


def g_send(p, c):
    p.poly([(0.16, 0.5), (0.84, 0.2), (0.62, 0.84), (0.5, 0.58)], c)


def g_cursor(p, c):
    p.poly([(0.28, 0.14), (0.28, 0.78), (0.44, 0.62), (0.56, 0.86), (0.66, 0.8), (0.54, 0.58), (0.74, 0.58)], c)


def g_printer(p, c):
    p.box(0.3, 0.14, 0.7, 0.34, c, 0.03)
    p.box(0.14, 0.34, 0.86, 0.66, c, 0.08)
    p.box(0.3, 0.56, 0.7, 0.86, c, 0.03)
    p.c.fill(box(*p._p(0.35, 0.62), *p._p(0.65, 0.8)), WHITE)


def g_undo(p, c, mirror=False):
    """An arc ending in an arrow head on the left (undo) or right (redo)."""
    if mirror:
        p.ring(0.5, 0.56, 0.26, 0.1, c, 340, 160)
        p.poly([(0.9, 0.5), (0.62, 0.5), (0.76, 0.74)], c)
    else:
        p.ring(0.5, 0.56, 0.26, 0.1, c, 20, 200)
        p.poly([(0.1, 0.5), (0.38, 0.5), (0.24, 0.74)], c)


def g_folder(p, c):
    p.box(0.14, 0.24, 0.46, 0.4, c, 0.04)
    p.box(0.14, 0.32, 0.86, 0.78, c, 0.05)


def g_power(p, c):
    p.ring(0.5, 0.54, 0.28, 0.1, c, 120, 60)
    p.line(0.5, 0.16, 0.5, 0.5, 0.1, c)


def g_floppy(p, c):
    p.poly([(0.16, 0.16), (0.72, 0.16), (0.84, 0.28), (0.84, 0.84), (0.16, 0.84)], c)
    p.c.fill(box(*p._p(0.3, 0.2), *p._p(0.62, 0.38)), WHITE)
    p.c.fill(box(*p._p(0.28, 0.54), *p._p(0.72, 0.8), 0.03 * p.s), WHITE)


def g_plug(p, c, broken=False):
    p.box(0.34, 0.3, 0.66, 0.56, c, 0.05)
    p.line(0.42, 0.14, 0.42, 0.3, 0.07, c)
    p.line(0.58, 0.14, 0.58, 0.3, 0.07, c)
    p.line(0.5, 0.56, 0.5, 0.86, 0.08, c)
    if broken:
        p.line(0.2, 0.8, 0.8, 0.2, 0.08, RED)


def g_stop(p, c):
    p.box(0.28, 0.28, 0.72, 0.72, c, 0.05)


def g_play(p, c):
    p.poly([(0.32, 0.22), (0.78, 0.5), (0.32, 0.78)], c)


def g_pause(p, c):
    p.box(0.28, 0.24, 0.42, 0.76, c, 0.03)
    p.box(0.58, 0.24, 0.72, 0.76, c, 0.03)


def g_refresh(p, c):
    p.ring(0.5, 0.5, 0.28, 0.1, c, 60, 350)
    p.poly([(0.6, 0.12), (0.82, 0.3), (0.56, 0.38)], c)


def g_house(p, c):
    p.poly([(0.5, 0.14), (0.86, 0.48), (0.76, 0.48), (0.76, 0.84), (0.24, 0.84), (0.24, 0.48), (0.14, 0.48)], c)
    p.c.cut(box(*p._p(0.42, 0.6), *p._p(0.58, 0.84)))


def g_warning(p, c):
    p.poly([(0.5, 0.08), (0.96, 0.9), (0.04, 0.9)], AMBER)
    p.line(0.5, 0.36, 0.5, 0.62, 0.1, DARK)
    p.circle(0.5, 0.76, 0.055, DARK)


def g_sliders(p, c):
    for u, k in ((0.28, 0.36), (0.5, 0.64), (0.72, 0.44)):
        p.line(u, 0.16, u, 0.84, 0.06, c)
        p.box(u - 0.09, k - 0.06, u + 0.09, k + 0.06, c, 0.03)


def g_chip(p, c):
    p.box(0.26, 0.26, 0.74, 0.74, c, 0.05)
    for t in (0.36, 0.5, 0.64):
        p.line(t, 0.14, t, 0.26, 0.05, c)
        p.line(t, 0.74, t, 0.86, 0.05, c)
        p.line(0.14, t, 0.26, t, 0.05, c)
        p.line(0.74, t, 0.86, t, 0.05, c)


def g_chip_gear(p, c):
    g_chip(p, c)
    inner = Pen(p.c, *p._p(0.32, 0.32), p.s * 0.36)
    g_gear(inner, WHITE, hole=False)


def g_chip_up(p, c):
    g_chip(p, c)
    p.line(0.5, 0.36, 0.5, 0.64, 0.07, WHITE)
    p.polyline([(0.39, 0.47), (0.5, 0.36), (0.61, 0.47)], 0.07, WHITE)


def g_layers(p, c):
    for v in (0.26, 0.46, 0.66):
        p.poly([(0.5, v - 0.1), (0.86, v + 0.02), (0.5, v + 0.14), (0.14, v + 0.02)], c)


def g_clock(p, c):
    p.ring(0.5, 0.5, 0.36, 0.1, c)
    p.line(0.5, 0.5, 0.5, 0.26, 0.08, c)
    p.line(0.5, 0.5, 0.66, 0.58, 0.08, c)


def g_verdict(p, good):
    p.circle(0.5, 0.5, 0.46, GREEN if good else RED)
    (g_check if good else g_cross)(p, WHITE, 0.12)


def g_tooth(p, c):
    """The logo: a molar on a rounded tile."""
    p.box(0.04, 0.04, 0.96, 0.96, HOVER, 0.2)
    p.poly([(0.24, 0.28), (0.36, 0.2), (0.5, 0.26), (0.64, 0.2), (0.76, 0.28), (0.76, 0.5),
            (0.7, 0.82), (0.6, 0.82), (0.54, 0.6), (0.46, 0.6), (0.4, 0.82), (0.3, 0.82), (0.24, 0.5)], WHITE)


GLYPHS = {
    "add": g_plus, "back": g_back, "clear": g_trash, "layout": g_grid, "load": g_load,
    "option": g_gear, "position": g_move, "splitHole": g_split_hole, "support": g_support,
    "tool": g_wrench, "autoSupport": g_auto_support, "edit": g_pencil, "ok": g_check,
    "sendFile": g_send, "close": g_cross, "sel": g_cursor, "print": g_printer,
    "addDel": lambda p, c: (g_plus(Pen(p.c, p.x, p.y, p.s * 0.66), c),
                            g_minus(Pen(p.c, p.x + p.s * 0.34, p.y + p.s * 0.34, p.s * 0.66), c)),
    "del": lambda p, c: g_cross(p, c, 0.12),
}


# Picture kinds: how each state of a set looks.

def button(canvas, glyph, state, size):
    """Round icon-bar and panel buttons: a disc with the glyph."""
    w, h = canvas.w, canvas.h
    r = min(w, h) / 2 - 1
    cx, cy = w / 2, h / 2
    face, ink = {
        "": (WHITE, SLATE), "Hover": (HOVER, WHITE), "Press": (PRESS_DARK, WHITE), "Disable": (LIGHT, GREY),
    }[state]
    canvas.fill(circle(cx, cy, r + 0.5), BORDER if state in ("", "Disable") else face)
    canvas.fill(circle(cx, cy, r - 0.5), face)
    inner = size * 0.56
    glyph(Pen(canvas, cx - inner / 2, cy - inner / 2, inner), ink)


def plain(canvas, glyph, state):
    """Plain icons: the glyph alone, coloured by state."""
    ink = {"": SLATE, "Hover": HOVER, "Press": PRESS_DARK, "Disable": GREY}[state]
    s = min(canvas.w, canvas.h)
    glyph(Pen(canvas, (canvas.w - s) / 2, (canvas.h - s) / 2, s), ink)


def draw_check_box(canvas, checked, hover, alt):
    edge = HOVER if hover else (GREY if alt else BORDER)
    canvas.fill(box(0.5, 0.5, 15.5, 15.5, 2.5), edge)
    if checked:
        canvas.fill(box(1.5, 1.5, 14.5, 14.5, 1.5), PRESS if not hover else HOVER)
        g_check(Pen(canvas, 1, 1, 14), WHITE, 0.14)
    else:
        canvas.fill(box(1.5, 1.5, 14.5, 14.5, 1.5), (246, 246, 246, 255) if alt else WHITE)


def draw_arrow(canvas, up, state):
    ink = {"": SLATE, "Hover": HOVER, "Press": PRESS_DARK, "Disable": GREY}[state]
    w, h = canvas.w, canvas.h
    tw, th = min(w * 0.6, h * 1.2), min(h * 0.5, w * 0.3)
    x0, x1, ym = (w - tw) / 2, (w + tw) / 2, h / 2
    if up:
        pts = [(x0, ym + th / 2), (x1, ym + th / 2), (w / 2, ym - th / 2)]
    else:
        pts = [(x0, ym - th / 2), (x1, ym - th / 2), (w / 2, ym + th / 2)]
    canvas.fill(polygon(pts), ink)


def draw_machine(canvas, accent, tall=False):
    """A resin printer: a body with a tinted lid over the vat."""
    w, h = canvas.w, canvas.h
    canvas.fill(box(1, h * 0.58, w - 1, h - 1, 2), SLATE)
    canvas.fill(box(2.5, 1, w - 2.5, h * 0.58, 3), accent)
    canvas.fill(box(4, h * 0.12, w - 4, h * (0.5 if tall else 0.44), 2), (255, 255, 255, 110))
    canvas.fill(box(w * 0.3, h * 0.7, w * 0.7, h * 0.76), WHITE)


def draw_status_printer(canvas, family, state):
    """The status bar's printer button: connected (with states) or not."""
    accent = {"wendrikMax": (120, 130, 200, 255), "palvane": (0, 155, 255, 255), "brisko": RED}[family]
    size = canvas.w
    if state == "Disconnect":
        accent = LIGHT
    inner = Canvas(20, 28)
    draw_machine(inner, accent)
    ring_colour = {"Connect": BORDER, "ConnectHover": HOVER, "ConnectPress": PRESS_DARK, "Disconnect": BORDER}[state]
    canvas.fill(ring(size / 2, size / 2, size / 2 - 2, 2), ring_colour)
    # The model picture sits in the middle, each of its pixels a small box.
    scale = 28 / (size * 0.62)
    ox, oy = (size - 20 / scale) / 2, (size - 28 / scale) / 2

    for v in range(28):
        for u in range(20):
            p = inner.px[v * 20 + u]
            if p[3] <= 0:
                continue
            col = tuple(int(round(min(1, c / p[3]) * 255)) for c in p[:3]) + (int(round(p[3] * 255)),)
            canvas.fill(box(ox + u / scale, oy + v / scale, ox + (u + 1) / scale, oy + (v + 1) / scale), col)
    dot = GREEN if state != "Disconnect" else RED
    canvas.fill(circle(size * 0.78, size * 0.78, size * 0.11), WHITE)
    canvas.fill(circle(size * 0.78, size * 0.78, size * 0.08), dot)


def draw_material(canvas):
    w, h = canvas.w, canvas.h
    canvas.fill(box(w * 0.3, 1, w * 0.7, h * 0.2, 1), SLATE)
    canvas.fill(box(1, h * 0.2, w - 1, h - 1, 3), SLATE)
    canvas.fill(box(3, h * 0.5, w - 3, h - 3, 2), (0, 163, 236, 255))


def draw_volume(canvas):
    w, h = canvas.w, canvas.h
    canvas.fill(polygon([(1, 2), (w - 1, 2), (w - 2, h - 1), (2, h - 1)]), SLATE)
    canvas.fill(polygon([(3, h * 0.45), (w - 3, h * 0.45), (w - 3.5, h - 3), (3.5, h - 3)]), (0, 163, 236, 255))


def draw_layer_height(canvas):
    w, h = canvas.w, canvas.h
    for i in range(5):
        y = 3 + i * (h - 6) / 4
        canvas.fill(box(3, y - 1.2, w - 8, y + 1.2, 1), SLATE)
    canvas.fill(stroke(w - 4, 3, w - 4, h - 3, 1.6), HOVER)


def draw_status_printer_small(canvas):
    draw_machine(canvas, SLATE)


def draw_title_close(canvas, hover):
    g_cross(Pen(canvas, -1, -1, 12), HOVER if hover else SLATE, 0.16)


def draw_ad_close(canvas, pressed):
    canvas.fill(circle(20, 20, 18), (0, 0, 0, 150 if not pressed else 200))
    g_cross(Pen(canvas, 8, 8, 24), WHITE, 0.12)


def draw_job_control(canvas, glyph, state):
    colour = {"": SLATE, "Hover": HOVER, "Press": PRESS_DARK}[state]
    s = min(canvas.w, canvas.h)
    canvas.fill(circle(canvas.w / 2, canvas.h / 2, s / 2 - 0.5), colour)
    glyph(Pen(canvas, (canvas.w - s) / 2 + s * 0.15, (canvas.h - s) / 2 + s * 0.15, s * 0.7), WHITE)


def draw_refresh(canvas, state):
    ink = {"": SLATE, "Hover": HOVER, "Press": PRESS_DARK, "Disable": GREY}[state]
    s = min(canvas.w, canvas.h)
    g_refresh(Pen(canvas, (canvas.w - s) / 2, (canvas.h - s) / 2, s), ink)


def draw_home(canvas, pressed):
    g_house(Pen(canvas, 0, 0, 24), PRESS_DARK if pressed else SLATE)


# The pictures: (name, width, height, drawing function of a canvas).

def catalogue():
    out = []

    def add(name, w, h, draw):
        out.append((name, w, h, draw))

    add("ad-close", 40, 40, lambda c: draw_ad_close(c, False))
    add("ad-closePress", 40, 40, lambda c: draw_ad_close(c, True))
    for name, checked, hover, alt in (("ckb-checked", 1, 0, 0), ("ckb-checkedHover", 1, 1, 0),
                                      ("ckb-normal", 0, 0, 0), ("ckb-normal2", 0, 0, 1),
                                      ("ckb-normalHover", 0, 1, 0), ("ckb-normalHover2", 0, 1, 1)):
        add(name, 16, 16, lambda c, a=(checked, hover, alt): draw_check_box(c, *a))
    for st in ("", "Disable", "Hover", "Press"):
        add("combo-arrow" + st, 10, 6, lambda c, s=st: draw_arrow(c, False, s))
    add("edit-redo", 32, 32, lambda c: g_undo(Pen(c, 0, 0, 32), SLATE, True))
    add("edit-undo", 32, 32, lambda c: g_undo(Pen(c, 0, 0, 32), SLATE))
    for name, glyph in (("load", g_folder), ("pref", g_gear), ("quit", g_power), ("save", g_floppy)):
        add("file-" + name, 32, 32, lambda c, g=glyph: plain(c, g, ""))
    add("logo", 64, 64, lambda c: g_tooth(Pen(c, 0, 0, 64), None))
    machines = (("brisko", 20, 28, RED, False), ("palvane-6k", 20, 28, (0, 155, 255, 255), False),
                ("palvane-6k-xl", 20, 28, (0, 110, 200, 255), False),
                ("palvane-8.9", 20, 28, (120, 130, 200, 255), False),
                ("r338-4k", 20, 29, (60, 170, 150, 255), True), ("r516-4k", 20, 29, (40, 120, 110, 255), True))
    for name, w, h, accent, tall in machines:
        add("mac-" + name, w, h, lambda c, a=accent, t=tall: draw_machine(c, a, t))
    four = ("", "Hover", "Press", "Disable")
    for base in ("add", "back", "clear", "layout", "load", "option", "position", "splitHole", "support", "tool"):
        for st in four:
            add("menu-" + base + st, 40, 40, lambda c, b=base, s=st: button(c, GLYPHS[b], s, 40))
    for base in ("addDel", "autoSupport", "edit", "ok", "sendFile"):
        for st in four:
            add("menu-" + base + st, 48, 48, lambda c, b=base, s=st: button(c, GLYPHS[b], s, 48))
    for base, size, states in (("close", 24, ("", "Hover", "Press")), ("del", 40, ("", "Hover", "Press")),
                               ("sel", 48, ("", "Hover", "Press")), ("print", 50, ("", "Hover"))):
        for st in states:
            add("menu-" + base + st, size, size, lambda c, b=base, s=st, z=size: button(c, GLYPHS[b], s, z))
    add("msg-warnning", 16, 16, lambda c: g_warning(Pen(c, 0, 0, 16), None))
    add("print-connect", 32, 32, lambda c: plain(c, g_plug, ""))
    add("print-disconnect", 32, 32, lambda c: plain(c, lambda p, k: g_plug(p, k, True), ""))
    add("print-print", 32, 32, lambda c: plain(c, g_printer, ""))
    for base, h, glyph in (("abort", 24, g_stop), ("continue", 25, g_play), ("pause", 24, g_pause)):
        for st in ("", "Hover", "Press"):
            add("printer-" + base + st, 24, h, lambda c, g=glyph, s=st: draw_job_control(c, g, s))
    for st in ("", "Disable", "Hover", "Press"):
        add("refresh" + st, 26, 28, lambda c, s=st: draw_refresh(c, s))
    for direction in ("down", "up"):
        for st in four:
            add("spin-" + direction + st, 24, 14, lambda c, d=direction, s=st: draw_arrow(c, d == "up", s))
    for direction in ("down", "up"):
        for st in ("", "Hover", "Press"):
            add("spin-" + direction + st + "1", 10, 10, lambda c, d=direction, s=st: draw_arrow(c, d == "up", s))
    for family in ("wendrikMax", "palvane", "brisko"):
        for st in ("Connect", "ConnectHover", "ConnectPress", "Disconnect"):
            add("status-" + family + st, 48, 48, lambda c, f=family, s=st: draw_status_printer(c, f, s))
    add("status-layerHeight", 24, 26, draw_layer_height)
    add("status-material", 14, 28, draw_material)
    add("status-printable", 16, 16, lambda c: g_verdict(Pen(c, 0, 0, 16), True))
    add("status-printer", 18, 26, draw_status_printer_small)
    add("status-time", 16, 16, lambda c: g_clock(Pen(c, 0, 0, 16), SLATE))
    add("status-unprintable", 16, 16, lambda c: g_verdict(Pen(c, 0, 0, 16), False))
    add("status-volume", 12, 22, draw_volume)
    add("title-close", 10, 10, lambda c: draw_title_close(c, False))
    add("title-closeHover", 10, 10, lambda c: draw_title_close(c, True))
    for name, glyph in (("ctrlPanel", g_sliders), ("onBoardPref", g_chip_gear), ("updateFirmware", g_chip_up)):
        add("tools-" + name, 32, 32, lambda c, g=glyph: plain(c, g, ""))
    add("view-home", 24, 24, lambda c: draw_home(c, False))
    add("view-homePress", 24, 24, lambda c: draw_home(c, True))
    return out


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "app", "src", "res")
    pictures = catalogue()
    names = [p[0] for p in pictures]
    assert len(set(names)) == len(names), "a name twice"
    folder = os.path.join(out, "ui")
    os.makedirs(folder, exist_ok=True)
    for name, w, h, draw in pictures:
        canvas = Canvas(w, h)
        draw(canvas)
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(canvas.png())
    lines = ['<!DOCTYPE RCC>', '<!-- Written by scripts/make-ui-pictures.py. PNG data does not shrink',
             '     further, so the pictures are stored as they are. -->',
             '<RCC version="1.0">', '  <qresource prefix="/">']
    for name in sorted(names):
        lines.append('    <file alias="%s" compression-algorithm="none">ui/%s.png</file>' % (name, name))
    lines += ['  </qresource>', '</RCC>', '']
    with open(os.path.join(out, "ui.qrc"), "w") as f:
        f.write("\n".join(lines))
    print("%d pictures in %s" % (len(pictures), folder))


if __name__ == "__main__":
    main()
