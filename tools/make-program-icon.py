#!/usr/bin/env python3
"""Draws the tray program's icon: a glassy blue orb with a white four-pointed star, at the sizes
Windows asks for. Small sizes are stored as 32-bit bitmaps (what every icon consumer reads), the
256-pixel image as PNG. Python standard library only.

    tools/make-program-icon.py [output.ico]     (default: QuilmoTray/res/QuilmoTray.ico)
"""
import math
import os
import struct
import sys
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
SUPERSAMPLE = 4


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def over(dst, src, alpha):
    """src colour with `alpha` over the straight-alpha pixel dst (r, g, b, a)."""
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    k = a * (1 - alpha)
    return ((src[0] * alpha + r * k) / out_a, (src[1] * alpha + g * k) / out_a,
            (src[2] * alpha + b * k) / out_a, out_a)


def star_distance(x, y, radius):
    """< 1 inside a four-pointed star (an astroid) of the given radius."""
    if radius <= 0:
        return 2.0
    return (abs(x / radius) ** 0.5 + abs(y / radius) ** 0.5) ** 2


def sample(u, v):
    """Colour of the unit orb at (u, v), both in [-1, 1], y down. Straight alpha, 0..1."""
    r = math.hypot(u, v)
    if r > 1.0:
        return (0.0, 0.0, 0.0, 0.0)
    px = (0.0, 0.0, 0.0, 0.0)

    # Body: deep blue at the rim, bright azure towards a light source low in the orb.
    glow = clamp(1.0 - math.hypot(u * 0.9, (v - 0.55) * 1.1) / 1.35)
    body = mix((0.03, 0.16, 0.45), (0.18, 0.62, 1.0), glow ** 1.4)
    body = mix(body, (0.55, 0.92, 1.0), clamp((glow - 0.55) * 1.6) ** 2)   # cyan core near the bottom
    px = over(px, body, 1.0)

    # A darker band just inside the edge gives the sphere its depth.
    edge = clamp((r - 0.78) / 0.22)
    px = over(px, (0.01, 0.07, 0.25), 0.55 * edge ** 1.6)

    # The emblem: a white four-pointed star with a soft halo.
    d = star_distance(u, v + 0.02, 0.62)
    halo = clamp(1.2 - d) * 0.35
    px = over(px, (0.75, 0.93, 1.0), halo)
    if d < 1.0:
        px = over(px, (1.0, 1.0, 1.0), 0.96)

    # Gloss: a bright cap over the upper half, fading downwards.
    gx, gy = u / 0.74, (v + 0.45) / 0.47
    gd = gx * gx + gy * gy
    if gd < 1.0:
        fade = clamp((0.1 - v) / 0.9)
        px = over(px, (0.86, 0.95, 1.0), (0.05 + 0.6 * fade ** 1.3) * clamp((1.0 - gd) * 3.0))

    # Thin dark outline and a faint light line inside it.
    px = over(px, (0.0, 0.05, 0.18), clamp((r - 0.93) / 0.07) * 0.9)
    ring = clamp(1.0 - abs(r - 0.9) / 0.03)
    px = over(px, (0.6, 0.85, 1.0), ring * 0.25 * clamp(0.5 - v))
    return px


def render(size):
    """Premultiplied accumulation over SUPERSAMPLE^2 samples; returns rows of (r, g, b, a) bytes."""
    margin = 0.5 if size <= 32 else size * 0.02
    radius = size / 2.0 - margin
    rows = []
    n = SUPERSAMPLE
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    u = (x + (sx + 0.5) / n - size / 2.0) / radius
                    v = (y + (sy + 0.5) / n - size / 2.0) / radius
                    r, g, b, a = sample(u, v)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (n * n)
            if a <= 0:
                row.append((0, 0, 0, 0))
                continue
            row.append(tuple(int(round(clamp(c / acc[3]) * 255)) for c in acc[:3]) + (int(round(a * 255)),))
        rows.append(row)
    return rows


def png_bytes(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp_bytes(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "QuilmoTray", "res", "QuilmoTray.ico")
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png_bytes(rows) if size >= 256 else bmp_bytes(rows)))
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    data = b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    with open(out, "wb") as f:
        f.write(directory + data)
    # A PNG of the largest image next to nothing else: handy for looking at the design.
    if os.environ.get("QMO_ICON_PREVIEW"):
        with open(os.environ["QMO_ICON_PREVIEW"], "wb") as f:
            f.write(png_bytes(render(256)))


if __name__ == "__main__":
    main()
