#!/usr/bin/env python3
"""Draws the start menu's pictures and writes them as PNG files (8 bits per channel).

Usage: tools/make-startmenu-images.py [output folder]   (default: QuilmoTray/startmenu/res)

Only the Python standard library is used. Shapes are filled with 4 x 4 supersampling, layered
with the "over" operator on premultiplied colour, and written as RGBA (RGB for the one opaque
picture, BKGD_SEARCHEDIT). Change a colour or a shape below and run the script again; the build
turns the PNG files into the premultiplied pixels the program draws (tools/png-to-bgra.py).
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # samples per pixel along each axis


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]  # premultiplied r, g, b, a in 0..1

    def fill(self, inside, colour, box=None):
        """inside(x, y) -> bool for a sample point; colour(x, y) -> (r, g, b, a) straight, 0..255."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                cov = hits / (SS * SS)
                r, g, b, a = colour(x + 0.5, y + 0.5)
                a = a / 255.0 * cov
                p = self.px[y * self.w + x]
                for i, c in enumerate((r, g, b)):
                    p[i] = c / 255.0 * a + p[i] * (1 - a)
                p[3] = a + p[3] * (1 - a)

    def rgba_rows(self, alpha=True):
        rows = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if alpha:
                    if a > 0:
                        row += bytes(min(255, int(round(c / a * 255))) for c in (r, g, b))
                    else:
                        row += b"\0\0\0"
                    row.append(int(round(a * 255)))
                else:
                    row += bytes(min(255, int(round(c * 255))) for c in (r, g, b))
            rows.append(bytes(row))
        return rows


def write_png(path, w, h, rows, alpha=True):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---- shapes -----------------------------------------------------------------------------------
def rrect(x0, y0, x1, y1, r, corners="tl tr bl br"):
    cs = corners.split()

    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        for name, cx, cy in (("tl", x0 + r, y0 + r), ("tr", x1 - r, y0 + r), ("bl", x0 + r, y1 - r), ("br", x1 - r, y1 - r)):
            if name not in cs:
                continue
            if (name[1] == "l" and x < cx or name[1] == "r" and x > cx) and (name[0] == "t" and y < cy or name[0] == "b" and y > cy):
                return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        return True
    return inside


def ring(inner, outer):
    return lambda x, y: outer(x, y) and not inner(x, y)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        n, c = len(points), False
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                c = not c
        return c
    return inside


def segment(xa, ya, xb, yb, width):
    dx, dy = xb - xa, yb - ya
    ll = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / ll)) if ll else 0.0
        px, py = xa + t * dx, ya + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def solid(r, g, b, a=255):
    return lambda x, y: (r, g, b, a)


def vgrad(y0, y1, top, bottom):
    def colour(x, y):
        t = min(1.0, max(0.0, (y - y0) / float(y1 - y0)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(4))
    return colour


# ---- pictures ---------------------------------------------------------------------------------
def glass(c, x0, y0, x1, y1, radius, base_top, base_bottom, border, corners="tl tr bl br", shine=70):
    """A rounded glass plate: a vertical gradient, a brighter upper half and a two-tone border."""
    outer = rrect(x0, y0, x1, y1, radius, corners)
    inner = rrect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, max(0.5, radius - 1), corners)
    c.fill(outer, solid(*border))
    c.fill(inner, vgrad(y0, y1, base_top, base_bottom))
    mid = y0 + (y1 - y0) * 0.48
    c.fill(lambda x, y: inner(x, y) and y < mid, vgrad(y0, mid, (255, 255, 255, shine), (255, 255, 255, shine // 3)))
    c.fill(ring(rrect(x0 + 2, y0 + 2, x1 - 2, y1 - 2, max(0.5, radius - 2), corners), inner), solid(255, 255, 255, 60))


def btn_over(w=141, h=34):
    c = Canvas(w, h)
    glass(c, 0, 0, w, h, 3, (255, 255, 255, 46), (255, 255, 255, 18), (255, 255, 255, 120), shine=50)
    return c


SHUT_NORMAL = ((62, 86, 122, 255), (22, 36, 60, 255), (12, 20, 34, 235))
SHUT_OVER = ((86, 138, 196, 255), (32, 70, 120, 255), (14, 30, 56, 240))


def btn_shutdown(colours, w=101, h=25):
    c = Canvas(w, h)
    glass(c, 0, 0, w, h, 3, colours[0], colours[1], colours[2], corners="tl bl", shine=80)
    return c


def btn_arrow(colours, w=27, h=25):
    c = Canvas(w, h)
    glass(c, 0, 0, w, h, 3, colours[0], colours[1], colours[2], corners="tr br", shine=80)
    c.fill(lambda x, y: 0 <= x < 1 and 2 <= y < h - 2, solid(8, 14, 26, 200))
    c.fill(lambda x, y: 1 <= x < 2 and 2 <= y < h - 2, solid(255, 255, 255, 55))
    cx, cy = w / 2 + 0.5, h / 2
    c.fill(polygon([(cx - 2.5, cy - 4.5), (cx + 3, cy), (cx - 2.5, cy + 4.5)]), solid(255, 255, 255, 235))
    return c


def bkgd_searchedit(w=252, h=47):
    c = Canvas(w, h)
    c.fill(lambda x, y: True, vgrad(0, h, (241, 245, 251, 255), (221, 230, 241, 255)))
    c.fill(lambda x, y: y < 1, solid(196, 206, 220))
    # The field behind the edit box (the box is 20..242 x 13..34 in the 50-pixel-high control).
    f = rrect(17, 10.5, 245, 34, 3)
    c.fill(f, solid(150, 166, 189))
    c.fill(rrect(18, 11.5, 244, 33, 2), solid(255, 255, 255))
    c.fill(lambda x, y: 18 <= x < 244 and 11.5 <= y < 12.5, solid(226, 232, 240))
    return c


def star(cx, cy, r_out, r_in):
    pts = []
    for i in range(10):
        ang = -math.pi / 2 + i * math.pi / 5
        r = r_out if i % 2 == 0 else r_in
        pts.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    return polygon(pts)


def btn_review(w=77, h=14):
    c = Canvas(w, h)
    c.fill(rrect(0, 0, w, h, 3), solid(255, 255, 255, 34))
    c.fill(star(8, 7.3, 6.2, 2.6), solid(120, 80, 0, 200))
    c.fill(star(8, 7.0, 5.4, 2.2), vgrad(1, 13, (255, 236, 120, 255), (242, 170, 20, 255)))
    return c


# Promotion buttons: an accent colour and a glyph drawn white on a round badge.
def glyph_bubble(cx, cy):
    body = rrect(cx - 7, cy - 6, cx + 7, cy + 4, 3)
    tail = polygon([(cx - 3, cy + 3), (cx - 5, cy + 8), (cx + 1, cy + 3)])
    return union(body, tail)


def glyph_cloud(cx, cy):
    return union(circle(cx - 3.5, cy + 1.5, 3.6), circle(cx + 1, cy - 1.5, 5), circle(cx + 5, cy + 2, 3.2),
                 rrect(cx - 7, cy + 1.5, cx + 8, cy + 5.5, 2))


def glyph_shield(cx, cy):
    return polygon([(cx, cy - 8), (cx + 7, cy - 5.5), (cx + 6, cy + 2), (cx, cy + 8), (cx - 6, cy + 2), (cx - 7, cy - 5.5)])


def glyph_gauge(cx, cy):
    arc = lambda x, y: 4.5 ** 2 <= (x - cx) ** 2 + (y - cy - 2) ** 2 <= 7.5 ** 2 and y <= cy + 3
    needle = segment(cx, cy + 2, cx + 4.5, cy - 3.5, 2.2)
    return union(arc, needle, circle(cx, cy + 2, 2))


PROMOS = {
    "24x7": ((38, 132, 214), glyph_bubble),
    "HYB": ((52, 168, 83), glyph_cloud),
    "WD": ((204, 52, 45), glyph_shield),
    "SO": ((236, 140, 22), glyph_gauge),
}


def hbtn(accent, glyph, over, w=141, h=34):
    c = Canvas(w, h)
    r, g, b = accent
    if over:
        glass(c, 0, 0, w, h, 3, (r, g, b, 120), (r // 2, g // 2, b // 2, 110), (255, 255, 255, 150), shine=70)
    else:
        glass(c, 0, 0, w, h, 3, (r, g, b, 70), (r // 2, g // 2, b // 2, 60), (255, 255, 255, 70), shine=36)
    cx, cy = 20, h / 2
    c.fill(circle(cx, cy + 0.7, 13), solid(0, 0, 0, 70))
    c.fill(circle(cx, cy, 13), vgrad(cy - 13, cy + 13, (min(255, r + 70), min(255, g + 70), min(255, b + 70), 255), (r * 2 // 3, g * 2 // 3, b * 2 // 3, 255)))
    c.fill(lambda x, y: circle(cx, cy, 12)(x, y) and y < cy - 1, solid(255, 255, 255, 60))
    c.fill(glyph(cx, cy), solid(255, 255, 255, 245))
    return c


def arrow(right, w=8, h=13):
    c = Canvas(w, h)
    pts = [(1.5, 1.5), (6.5, 6.5), (1.5, 11.5)] if right else [(6.5, 1.5), (1.5, 6.5), (6.5, 11.5)]
    c.fill(polygon(pts), solid(60, 60, 60, 255))
    return c


def search_find(w=16, h=16):
    c = Canvas(w, h)
    c.fill(segment(10, 10, 14, 14, 2.8), solid(70, 86, 110, 255))
    c.fill(ring(circle(6.5, 6.5, 3.4), circle(6.5, 6.5, 5.4)), solid(70, 86, 110, 255))
    c.fill(circle(6.5, 6.5, 3.4), solid(210, 228, 250, 150))
    return c


def search_clear(w=16, h=16):
    c = Canvas(w, h)
    c.fill(union(segment(4, 4, 12, 12, 2.4), segment(12, 4, 4, 12, 2.4)), solid(90, 96, 106, 255))
    return c


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "QuilmoTray", "startmenu", "res")
    os.makedirs(out, exist_ok=True)
    pictures = {
        "BTN_OVER": btn_over(),
        "BTN_SHUTDOWN_OVER": btn_shutdown(SHUT_OVER),
        "BTN_SHUTDOWN": btn_shutdown(SHUT_NORMAL),
        "BTN_ARROW": btn_arrow(SHUT_NORMAL),
        "BTN_ARROW_OVER": btn_arrow(SHUT_OVER),
        "BTN_REVIEW": btn_review(),
        "ARROW_LEFT": arrow(False),
        "ARROW_RIGHT": arrow(True),
        "SEARCH_FIND": search_find(),
        "SEARCH_CLEAR": search_clear(),
    }
    for key, (accent, glyph) in PROMOS.items():
        pictures["HBTN_NORMAL_" + key] = hbtn(accent, glyph, False)
        pictures["HBTN_OVER_" + key] = hbtn(accent, glyph, True)
    for name, canvas in pictures.items():
        write_png(os.path.join(out, name + ".png"), canvas.w, canvas.h, canvas.rgba_rows())
    bk = bkgd_searchedit()
    write_png(os.path.join(out, "BKGD_SEARCHEDIT.png"), bk.w, bk.h, bk.rgba_rows(alpha=False), alpha=False)


if __name__ == "__main__":
    main()
