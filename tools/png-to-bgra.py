#!/usr/bin/env python3
"""Turns PNG pictures into the raw pixel resources the program draws from, at build time.

Usage: tools/png-to-bgra.py <output folder> <picture.png>...

Each NAME.png becomes NAME.bgra: width and height (32-bit little-endian), then width x height
pixels of 4 bytes, blue, green, red, alpha, rows top-down, the colours premultiplied by alpha
(colour * alpha // 255) as AlphaBlend takes them. The program copies these bytes into a bitmap as
they are, so it carries no picture decoder.

Only what our own artwork uses is read: 8 bits per sample, RGB or RGBA, not interlaced. Anything
else stops the build with a message rather than giving wrong pixels. Standard library only.
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(Exception):
    pass


def read_chunks(data):
    if not data.startswith(SIGNATURE):
        raise PngError("no PNG signature")
    pos = len(SIGNATURE)
    while True:
        if pos + 12 > len(data):
            raise PngError("cut off before IEND")
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(data):
            raise PngError("chunk %r cut off" % kind)
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise PngError("bad CRC in chunk %r" % kind)
        pos += 12 + length
        yield kind, body
        if kind == b"IEND":
            return


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(raw, width, height, bpp):
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise PngError("%d bytes of image data, %d expected" % (len(raw), height * (stride + 1)))
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - bpp] if i >= bpp else 0
            up = previous[i]
            if kind == 0:
                break
            elif kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                upleft = previous[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + paeth(left, up, upleft)) & 0xFF
            else:
                raise PngError("unknown filter type %d in row %d" % (kind, y))
        rows.append(row)
        previous = row
    return rows


def decode(data):
    """(width, height, premultiplied BGRA bytes)"""
    header = None
    compressed = b""
    last = None
    for kind, body in read_chunks(data):
        if (kind == b"IHDR") != (last is None):
            raise PngError("IHDR is not the first chunk, or comes twice")
        if kind == b"IDAT" and compressed and last != b"IDAT":
            raise PngError("the image data is split by another chunk")
        last = kind
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind in (b"PLTE", b"tRNS"):
            raise PngError("chunk %r: palettes and colour keys are not read here" % kind)
        elif kind != b"IEND" and not kind[0] & 0x20:
            raise PngError("unknown critical chunk %r" % kind)
    if header is None or not compressed:
        raise PngError("no IHDR or no image data")
    width, height, depth, colour, compression, filtering, interlace = header
    if depth != 8 or colour not in (2, 6) or compression or filtering or interlace:
        raise PngError("depth %d, colour type %d, interlace %d: only 8-bit RGB or RGBA, not interlaced, is read"
                       % (depth, colour, interlace))
    if not 0 < width <= 16384 or not 0 < height <= 16384:
        raise PngError("size %d x %d" % (width, height))
    channels = 4 if colour == 6 else 3
    inflater = zlib.decompressobj()
    raw = inflater.decompress(compressed)
    if not inflater.eof or inflater.unused_data:
        raise PngError("the compressed data does not end where the image data ends")
    rows = unfilter(raw, width, height, channels)
    out = bytearray()
    for row in rows:
        for x in range(width):
            r, g, b = row[x * channels:x * channels + 3]
            a = row[x * channels + 3] if channels == 4 else 255
            out += bytes((b * a // 255, g * a // 255, r * a // 255, a))
    return width, height, bytes(out)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    for path in argv[2:]:
        name = os.path.splitext(os.path.basename(path))[0]
        try:
            with open(path, "rb") as f:
                width, height, pixels = decode(f.read())
        except (PngError, zlib.error, struct.error) as e:
            sys.exit("png-to-bgra: %s: %s" % (path, e))
        content = struct.pack("<II", width, height) + pixels
        with open(os.path.join(folder, name + ".bgra"), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main(sys.argv)
