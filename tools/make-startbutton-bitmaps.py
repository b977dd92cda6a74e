#!/usr/bin/env python3
"""Draws the start button pictures of the deskband and writes them as BMP files.

A round glass orb, 38 x 38: a deep blue body lit from below, a glossy highlight over its upper
half and four white tiles in the middle. The hot picture (pointer over the button) is lighter and
has a soft cyan halo.

Four files go to QuilmoDesk/res/ (or the folder given as the only argument):
  start-normal-32.bmp, start-hot-32.bmp   32 bits per pixel, premultiplied alpha, for AlphaBlend
  start-normal-8.bmp,  start-hot-8.bmp    8-bit palette, RGB(255, 0, 255) marks transparent pixels

Standard library only; the output is the same byte for byte on every run.
"""

import math
import os
import struct
import sys

SIZE = 38
SUBSAMPLES = 4           # per axis, for anti-aliased edges
CX = CY = SIZE / 2.0
RADIUS = 16.5            # outer edge of the rim; the hot halo reaches past it
RIM = 1.2
MAGENTA = (255, 0, 255)
# Half-covered edge pixels of the palette pictures are mixed with the rim colour, so no light
# fringe shows on any taskbar colour.
RIM_COLOR = (12, 28, 56)
RIM_HOT = (30, 90, 150)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def over(dst, src):
    """Straight-alpha source over straight-alpha destination."""
    sr, sg, sb, sa = src
    dr, dg, db, da = dst
    oa = sa + da * (1 - sa)
    if oa <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    k = da * (1 - sa)
    return ((sr * sa + dr * k) / oa, (sg * sa + dg * k) / oa, (sb * sa + db * k) / oa, oa)


def smoothstep(e0, e1, x):
    t = min(1.0, max(0.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def rounded_rect_inside(x, y, left, top, w, h, r):
    qx = min(max(x, left + r), left + w - r)
    qy = min(max(y, top + r), top + h - r)
    return (x - qx) ** 2 + (y - qy) ** 2 <= r * r


def body_color(x, y, hot):
    r = RADIUS - RIM
    t = min(1.0, max(0.0, (y - (CY - r)) / (2 * r)))
    top, bottom = ((24, 84, 160), (60, 170, 235)) if hot else ((8, 38, 92), (26, 104, 180))
    c = mix(top, bottom, t ** 1.4)
    # Light entering from below: a bright glow low in the orb.
    gx, gy, gr = CX, CY + 0.78 * r, 0.95 * r
    d = math.hypot(x - gx, (y - gy) * 1.25) / gr
    glow = max(0.0, 1 - d) ** 2 * (1.0 if hot else 0.85)
    c = mix(c, (150, 230, 255) if hot else (90, 200, 255), glow)
    # A faint lighter band just inside the rim gives the glass its thickness.
    edge = smoothstep(r - 2.2, r - 0.2, math.hypot(x - CX, y - CY))
    c = mix(c, (110, 180, 240) if hot else (70, 130, 200), edge * 0.45)
    return c


def tile_alpha(x, y):
    r = RADIUS - RIM
    span = 0.98 * r
    gap = 1.7
    side = (span - gap) / 2
    left0, top0 = CX - span / 2, CY - span / 2 + 0.6
    for row in range(2):
        for col in range(2):
            left = left0 + col * (side + gap)
            top = top0 + row * (side + gap)
            if rounded_rect_inside(x, y, left, top, side, side, 1.4):
                return 1.0, (y - top0) / span
    return 0.0, 0.0


def gloss_alpha(x, y, hot):
    r = RADIUS - RIM
    ex, ey, rx, ry = CX, CY - 0.42 * r, 0.80 * r, 0.56 * r
    d = ((x - ex) / rx) ** 2 + ((y - ey) / ry) ** 2
    if d > 1:
        return 0.0
    t = min(1.0, max(0.0, (y - (ey - ry)) / (2 * ry)))
    feather = smoothstep(1.0, 0.75, d)
    return (0.62 if hot else 0.50) * (1 - t) ** 1.6 * feather + 0.06 * feather


def sample(x, y, hot):
    d = math.hypot(x - CX, y - CY)
    px = (0.0, 0.0, 0.0, 0.0)
    if hot and RADIUS - 0.5 < d < RADIUS + 2.5:
        fall = max(0.0, 1 - (d - RADIUS + 0.5) / 3.0)
        px = over(px, (140, 225, 255, 0.9 * fall ** 1.5))
    if d <= RADIUS:
        if d > RADIUS - RIM:
            px = over(px, (RIM_HOT if hot else RIM_COLOR) + (1.0,))
        else:
            px = over(px, body_color(x, y, hot) + (1.0,))
            a, t = tile_alpha(x, y)
            if a:
                tile = mix((255, 255, 255), (205, 232, 255), t) if not hot else (255, 255, 255)
                px = over(px, tile + (0.93,))
            g = gloss_alpha(x, y, hot)
            if g:
                px = over(px, (255, 255, 255, g))
    return px


def render(hot):
    """Rows top to bottom of premultiplied (r, g, b, a) floats in 0..1."""
    rows = []
    n = SUBSAMPLES
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = sample(px + (sx + 0.5) / n, py + (sy + 0.5) / n, hot)
                    acc[0] += r / 255 * a
                    acc[1] += g / 255 * a
                    acc[2] += b / 255 * a
                    acc[3] += a
            row.append(tuple(v / (n * n) for v in acc))
        rows.append(row)
    return rows


def to_byte(v):
    return max(0, min(255, int(round(v * 255))))


def bmp_headers(bits, palette_entries, image_bytes):
    info = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE, 1, bits, 0, image_bytes, 2835, 2835,
                       palette_entries, 0)
    offset = 14 + len(info) + 4 * palette_entries
    file_header = struct.pack('<2sIHHI', b'BM', offset + image_bytes, 0, 0, offset)
    return file_header + info


def write_bmp32(path, rows):
    data = bytearray()
    for row in reversed(rows):                      # bottom-up
        for r, g, b, a in row:
            a8 = to_byte(a)
            # Premultiplied: no channel may exceed alpha.
            data += bytes((min(to_byte(b), a8), min(to_byte(g), a8), min(to_byte(r), a8), a8))
    with open(path, 'wb') as f:
        f.write(bmp_headers(32, 0, len(data)) + data)


def flatten(rows):
    """Opaque colours for the palette pictures; None where the pixel is transparent."""
    out = []
    for row in rows:
        line = []
        for r, g, b, a in row:
            if a < 0.5:
                line.append(None)
                continue
            k = 1 - a
            line.append(tuple(to_byte(c + k * rc / 255) for c, rc in zip((r, g, b), RIM_COLOR)))
        out.append(line)
    return out


def median_cut(colors, count):
    boxes = [sorted(set(colors))]
    while len(boxes) < count:
        boxes.sort(key=lambda bx: max(max(c[i] for c in bx) - min(c[i] for c in bx) for i in range(3)) if len(bx) > 1 else -1)
        box = boxes.pop()
        if len(box) < 2:
            boxes.append(box)
            break
        axis = max(range(3), key=lambda i: max(c[i] for c in box) - min(c[i] for c in box))
        box.sort(key=lambda c: (c[axis], c))
        mid = len(box) // 2
        boxes += [box[:mid], box[mid:]]
    palette = []
    for box in sorted(boxes):
        palette.append(tuple(int(round(sum(c[i] for c in box) / len(box))) for i in range(3)))
    return palette


def write_bmp8(path, rows):
    flat = flatten(rows)
    colors = [c for line in flat for c in line if c is not None]
    palette = [MAGENTA] + [c for c in median_cut(colors, 255) if c != MAGENTA]
    palette += [(0, 0, 0)] * (256 - len(palette))

    def nearest(c):
        return min(range(1, 256), key=lambda i: sum((a - b) ** 2 for a, b in zip(c, palette[i])))

    cache = {}
    stride = (SIZE + 3) & ~3
    data = bytearray()
    for line in reversed(flat):
        for c in line:
            if c is None:
                data.append(0)
            else:
                if c not in cache:
                    cache[c] = nearest(c)
                data.append(cache[c])
        data += bytes(stride - SIZE)
    pal = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    with open(path, 'wb') as f:
        f.write(bmp_headers(8, 256, len(data)) + pal + data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'QuilmoDesk', 'res')
    os.makedirs(out, exist_ok=True)
    for name, hot in (('normal', False), ('hot', True)):
        rows = render(hot)
        write_bmp32(os.path.join(out, 'start-%s-32.bmp' % name), rows)
        write_bmp8(os.path.join(out, 'start-%s-8.bmp' % name), rows)


if __name__ == '__main__':
    main()
