#!/usr/bin/env python3
"""Writes the PNG decoder's test pictures and the resource script that links them into the test.

Usage: tools/make-png-fixtures.py [output folder]   (default: tests/ui/data)

Good pictures (resource type PNG_GOOD): every colour type at every legal bit depth, transparency
chunks, each row filter alone and mixed, Adam7 at awkward sizes, data split over many IDAT chunks,
stored, fixed-Huffman and dynamic-Huffman blocks (zlib levels 0, 1, 9, Z_FIXED, Z_HUFFMAN_ONLY,
Z_RLE, flushes, a small window, distances near 32 KiB), hand-made blocks with a lone distance code
or none, and ancillary chunks to skip. Damaged pictures (PNG_BAD): one fault each, named after it;
every other byte, CRCs included, is sound, so the fault named is the one met.

Only the Python standard library is used, and every run writes the same bytes.
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


class Random:
    """A small fixed generator, so the pictures do not depend on Python's."""

    def __init__(self, seed):
        self.state = seed * 2654435761 % 2**32 or 1

    def next(self, bound):
        self.state = (self.state * 1103515245 + 12345) % 2**31
        return (self.state >> 8) % bound


class Picture:
    """Samples of a picture, rows of pixels of `channels` values each, and how to write it."""

    def __init__(self, width, height, colour, depth, seed=1, palette_size=None):
        self.width, self.height, self.colour, self.depth = width, height, colour, depth
        channels = CHANNELS[colour]
        rnd = Random(seed)
        top = (palette_size or 2**depth) - 1 if colour == 3 else 2**depth - 1
        self.rows = []
        for y in range(height):
            row = []
            for x in range(width):
                pixel = []
                for c in range(channels):
                    # Smooth runs that compress into back-references, with noise between them.
                    if (x // 3 + y) % 4 == 0:
                        v = rnd.next(top + 1)
                    else:
                        v = (x * 37 + y * 91 + c * 53) * (top // 15 + 1) % (top + 1)
                    pixel.append(v)
                row.append(pixel)
            self.rows.append(row)
        # Full transparency and full opacity both occur wherever there is alpha.
        if colour in (4, 6) and width * height >= 2:
            self.rows[0][0][-1] = 0
            self.rows[-1][-1][-1] = top
        self.palette = b""
        if colour == 3:
            count = palette_size or 2**depth
            self.palette = bytes(rnd.next(256) for _ in range(3 * count))
        self.trns = None
        self.filters = lambda pass_index, y: 4  # the filter of each row
        self.level, self.strategy, self.wbits, self.flush_every = 9, zlib.Z_DEFAULT_STRATEGY, 15, None
        self.idat_size = None  # bytes per IDAT chunk; None: one chunk
        self.interlace = 0
        self.before_data, self.after_data = [], []  # extra chunks around the IDAT run

    def set_key(self, x, y):
        """A tRNS key equal to the pixel at (x, y); its neighbour gets a value that differs only in
        the lowest bit, which must stay opaque."""
        key = list(self.rows[y][x])
        other = self.rows[y][(x + 1) % self.width]
        other[:] = [key[0] ^ 1] + key[1:]
        self.trns = b"".join(struct.pack(">H", v) for v in key)

    def pack(self, pixels):
        samples = [v for p in pixels for v in p]
        if self.depth == 16:
            return b"".join(struct.pack(">H", v) for v in samples)
        if self.depth == 8:
            return bytes(samples)
        out, acc, bits = bytearray(), 0, 0
        for v in samples:
            acc, bits = acc << self.depth | v, bits + self.depth
            if bits == 8:
                out.append(acc)
                acc, bits = 0, 0
        if bits:
            out.append(acc << (8 - bits))
        return bytes(out)

    def passes(self):
        if not self.interlace:
            yield self.rows
            return
        for x0, y0, dx, dy in ADAM7:
            rows = [r[x0::dx] for r in self.rows[y0::dy]]
            if rows and rows[0]:
                yield rows

    def raw(self):
        bpp = max(1, CHANNELS[self.colour] * self.depth // 8)
        out = bytearray()
        for index, rows in enumerate(self.passes()):
            previous = None
            for y, pixels in enumerate(rows):
                row = self.pack(pixels)
                kind = self.filters(index, y)
                out.append(kind)
                out += filter_row(kind, row, previous or bytes(len(row)), bpp)
                previous = row
        return bytes(out)

    def zlib_stream(self):
        raw = self.raw()
        z = zlib.compressobj(self.level, zlib.DEFLATED, self.wbits, 9, self.strategy)
        if not self.flush_every:
            return z.compress(raw) + z.flush()
        out = b""
        for start in range(0, len(raw), self.flush_every):
            out += z.compress(raw[start:start + self.flush_every]) + z.flush(zlib.Z_FULL_FLUSH)
        return out + z.flush()

    def ihdr(self):
        return struct.pack(">IIBBBBB", self.width, self.height, self.depth, self.colour, 0, 0, self.interlace)

    def png(self, stream=None):
        stream = self.zlib_stream() if stream is None else stream
        chunks = [chunk(b"IHDR", self.ihdr())] + self.before_data
        if self.palette:
            chunks.append(chunk(b"PLTE", self.palette))
        if self.trns is not None:
            chunks.append(chunk(b"tRNS", self.trns))
        size = self.idat_size or max(1, len(stream))
        chunks += [chunk(b"IDAT", stream[i:i + size]) for i in range(0, len(stream), size)]
        return SIGNATURE + b"".join(chunks + self.after_data + [chunk(b"IEND", b"")])


def chunk(kind, data, crc=None):
    crc = zlib.crc32(kind + data) if crc is None else crc
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def filter_row(kind, row, previous, bpp):
    out = bytearray()
    for i, v in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = previous[i]
        c = previous[i - bpp] if i >= bpp else 0
        if kind == 0:
            pred = 0
        elif kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) // 2
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
        out.append((v - pred) % 256)
    return bytes(out)


# Deflate streams written bit by bit, for blocks zlib never writes and for damaged ones.
class BitWriter:
    def __init__(self):
        self.out, self.acc, self.bits = bytearray(), 0, 0

    def put(self, value, count):  # lowest bit first
        self.acc |= value << self.bits
        self.bits += count
        while self.bits >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.bits -= 8

    def code(self, code, length):  # Huffman codes go highest bit first
        self.put(int(format(code, "0%db" % length)[::-1], 2), length)

    def finish(self):
        if self.bits:
            self.out.append(self.acc & 0xFF)
            self.acc, self.bits = 0, 0
        return bytes(self.out)


def canonical(lengths):
    """Code of every symbol (None without a length), as deflate assigns them."""
    codes, code = [None] * len(lengths), 0
    for length in range(1, 16):
        for symbol, l in enumerate(lengths):
            if l == length:
                codes[symbol] = code
                code += 1
        code <<= 1
    return codes


FIXED = [8] * 144 + [9] * 112 + [7] * 24 + [8] * 8
FIXED_CODES = canonical(FIXED)
CL_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
# A complete code-length code: lengths 0-15 in five bits each, the repeat codes 16 and 17 in two.
CL_LENGTHS = [5] * 16 + [2, 2, 0]
CL_CODES = canonical(CL_LENGTHS)


def dynamic_header(w, litlen, dist, cl_lengths=CL_LENGTHS, sequence=None, hlit=None):
    """A dynamic block header; `sequence` replaces the plain list of lengths (code, extra bits)."""
    w.put(2, 2)
    w.put((hlit if hlit is not None else len(litlen)) - 257, 5)
    w.put(len(dist) - 1, 5)
    w.put(19 - 4, 4)
    for symbol in CL_ORDER:
        w.put(cl_lengths[symbol], 3)
    if sequence is None:
        sequence = [(l, None) for l in litlen + dist]
    for symbol, extra in sequence:
        w.code(CL_CODES[symbol], CL_LENGTHS[symbol])
        if extra is not None:
            w.put(*extra)


def zlib_wrap(deflate, data):
    return b"\x78\x01" + deflate + struct.pack(">I", zlib.adler32(data))


def grey8(width, height=1):
    return Picture(width, height, 0, 8)


def lone_distance_code():
    """One row of twelve equal grey pixels: literal 0 (the filter byte), literal 7, then a copy
    of length 11 at distance 1, the block's only distance code (one bit, an incomplete set)."""
    pic = grey8(12)
    for p in pic.rows[0]:
        p[0] = 7
    litlen = [0] * 266
    for symbol in (0, 7, 256, 265):  # 265: lengths 11-12
        litlen[symbol] = 2
    codes = canonical(litlen)
    w = BitWriter()
    w.put(1, 1)
    dynamic_header(w, litlen, [1])
    for symbol in (0, 7):
        w.code(codes[symbol], 2)
    w.code(codes[265], 2)
    w.put(0, 1)  # length 11
    w.code(0, 1)  # distance 1
    w.code(codes[256], 2)
    pic.filters = lambda p, y: 0
    return pic.png(zlib_wrap(w.finish(), pic.raw()))


def no_distance_codes():
    """Literals only, in a dynamic block whose one distance length is zero."""
    pic = grey8(3)
    pic.filters = lambda p, y: 0
    raw = pic.raw()
    litlen = [0] * 257
    for symbol in set(raw) | {256}:
        litlen[symbol] = 3
    for filler in range(256):  # eight codes of three bits: a complete set
        if sum(1 for l in litlen if l) == 8:
            break
        litlen[filler] = 3
    codes = canonical(litlen)
    w = BitWriter()
    w.put(1, 1)
    dynamic_header(w, litlen, [0])
    for b in raw:
        w.code(codes[b], 3)
    w.code(codes[256], 3)
    return pic.png(zlib_wrap(w.finish(), raw))


def good_pictures():
    pics = {}

    def add(name, pic):
        pics[name] = pic
        return pic

    for colour, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            name = {0: "grey", 2: "rgb", 3: "palette", 4: "grey_alpha", 6: "rgba"}[colour] + str(depth)
            add(name, Picture(13, 11, colour, depth, seed=colour * 100 + depth))
    add("palette4_short", Picture(9, 7, 3, 4, seed=5, palette_size=5))  # fewer entries than indices allow

    # Transparency: a key colour for grey and truecolour, alpha per palette entry.
    for colour, depth in ((0, 1), (0, 4), (0, 8), (0, 16), (2, 8), (2, 16)):
        pic = add("%s%d_trns" % ("grey" if colour == 0 else "rgb", depth), Picture(10, 6, colour, depth, seed=depth))
        pic.set_key(2, 3)
    pic = add("palette8_trns", Picture(16, 16, 3, 8, seed=8, palette_size=200))
    pic.trns = bytes((i * 37) % 256 for i in range(150))  # shorter than the palette: the rest opaque
    pic = add("palette2_trns", Picture(7, 5, 3, 2, seed=2))
    pic.trns = bytes([0, 128])

    # Row filters: each one alone, then all of them row by row at several pixel sizes.
    for kind in range(5):
        pic = add("filter%d" % kind, Picture(21, 9, 6, 8, seed=kind))
        pic.filters = lambda p, y, k=kind: k
    for name, colour, depth in (("filters_grey1", 0, 1), ("filters_rgb8", 2, 8), ("filters_rgba16", 6, 16)):
        pic = add(name, Picture(17, 10, colour, depth, seed=depth))
        pic.filters = lambda p, y: y % 5

    # Adam7: sizes with empty passes and partial bytes, every colour type.
    for name, w, h, colour, depth in (("adam7_rgba8", 33, 17, 6, 8), ("adam7_grey1", 11, 7, 0, 1),
                                      ("adam7_grey2", 9, 9, 0, 2), ("adam7_palette4", 13, 5, 3, 4),
                                      ("adam7_rgb16", 10, 10, 2, 16), ("adam7_grey_alpha8", 6, 9, 4, 8),
                                      ("adam7_1x1", 1, 1, 6, 8), ("adam7_2x3", 2, 3, 2, 8),
                                      ("adam7_5x1", 5, 1, 0, 8), ("adam7_1x6", 1, 6, 3, 1)):
        pic = add(name, Picture(w, h, colour, depth, seed=w * h))
        pic.interlace = 1
        pic.filters = lambda p, y: (p + y) % 5
    pic = add("adam7_rgb8_trns", Picture(12, 12, 2, 8, seed=12))
    pic.interlace = 1
    pic.set_key(4, 4)

    # Split data: tiny IDAT chunks, and an empty one among them.
    pic = add("idat_many", Picture(24, 12, 6, 8, seed=24))
    pic.idat_size = 7
    add("idat_empty_first", Picture(8, 8, 2, 8, seed=8))

    # Block kinds and zlib settings.
    for name, level, strategy in (("level0", 0, zlib.Z_DEFAULT_STRATEGY), ("level1", 1, zlib.Z_DEFAULT_STRATEGY),
                                  ("level9", 9, zlib.Z_DEFAULT_STRATEGY), ("fixed_huffman", 9, zlib.Z_FIXED),
                                  ("huffman_only", 9, zlib.Z_HUFFMAN_ONLY), ("rle", 9, zlib.Z_RLE)):
        pic = add(name, Picture(40, 30, 6, 8, seed=level + strategy))
        pic.level, pic.strategy = level, strategy
    pic = add("level0_large", Picture(180, 100, 6, 8, seed=3))  # several stored blocks of 64 KiB
    pic.level = 0
    pic = add("flushes", Picture(30, 20, 2, 8, seed=30))  # empty stored blocks between flushes
    pic.flush_every = 200
    pic = add("window512", Picture(30, 20, 6, 8, seed=31))
    pic.wbits = 9
    # Rows that repeat 30 rows apart: back-references of about 30,000 bytes.
    pic = add("far_distance", Picture(256, 96, 6, 8, seed=9))
    pic.rows = [pic.rows[y % 30] for y in range(96)]
    pic.filters = lambda p, y: 0

    # Ancillary chunks to skip, before and after the data, a suggested palette for truecolour.
    pic = add("ancillary", Picture(12, 8, 2, 8, seed=12))
    # In the order the chunks must come; gamma 1/2.2, so a reader that applies it changes nothing.
    srgb_chrm = struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)
    pic.before_data = [chunk(b"gAMA", struct.pack(">I", 45455)), chunk(b"cHRM", srgb_chrm),
                       chunk(b"sBIT", b"\x05\x06\x05"), chunk(b"PLTE", bytes(range(30))),
                       chunk(b"bKGD", struct.pack(">HHH", 1, 2, 3)),
                       chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)), chunk(b"tEXt", b"Title\x00Fixture"),
                       chunk(b"prVt", b"private data")]
    pic = add("colour_profile", Picture(9, 9, 6, 8, seed=19))
    pic.before_data = [chunk(b"iCCP", b"profile\x00\x00" + zlib.compress(bytes(200)))]
    pic.after_data = [chunk(b"tIME", struct.pack(">HBBBBB", 2020, 1, 2, 3, 4, 5)),
                      chunk(b"zTXt", b"Comment\x00\x00" + zlib.compress(b"after the data"))]

    out = {name: pic.png() for name, pic in pics.items()}
    plain = out["idat_empty_first"]
    first = plain.index(b"IDAT") - 4
    out["idat_empty_first"] = plain[:first] + chunk(b"IDAT", b"") + plain[first:]
    out["lone_distance_code"] = lone_distance_code()
    out["no_distance_codes"] = no_distance_codes()
    return out


def replace_chunk(png, kind, data=None, crc=None, new_kind=None):
    """The picture with the first `kind` chunk rewritten."""
    start = png.index(kind) - 4
    length = struct.unpack(">I", png[start:start + 4])[0]
    old = png[start + 8:start + 8 + length]
    body = old if data is None else data
    return png[:start] + chunk(new_kind or kind, body, crc) + png[start + 12 + length:]


def bad_pictures():
    bad = {}
    base = Picture(6, 4, 6, 8, seed=6)
    good = base.png()
    raw = base.raw()
    ihdr = bytearray(base.ihdr())

    def with_ihdr(**fields):
        data = bytearray(ihdr)
        for offset, value in fields.values():
            data[offset:offset + len(value)] = value
        return replace_chunk(good, b"IHDR", bytes(data))

    # The file and its chunks.
    bad["bad_signature"] = b"\x88" + good[1:]
    bad["bad_crc_ihdr"] = replace_chunk(good, b"IHDR", crc=zlib.crc32(b"IHDR" + bytes(ihdr)) ^ 1)
    stream = base.zlib_stream()
    bad["bad_crc_idat"] = replace_chunk(good, b"IDAT", crc=zlib.crc32(b"IDAT" + stream) ^ 0x80000000)
    with_text = good[:33] + chunk(b"tEXt", b"a\x00b") + good[33:]
    bad["bad_crc_text"] = replace_chunk(with_text, b"tEXt", crc=0)
    bad["chunk_length_huge"] = good[:33] + struct.pack(">I", 0x80000000) + b"tEXt" + good[41:]
    bad["chunk_type_not_letters"] = replace_chunk(good[:33] + chunk(b"tEXt", b"a\x00b") + good[33:], b"tEXt",
                                                  new_kind=b"tE@t")
    bad["unknown_critical_chunk"] = good[:33] + chunk(b"QUIZ", b"?") + good[33:]
    bad["no_iend"] = good[:-12]
    bad["first_chunk_not_ihdr"] = SIGNATURE + chunk(b"gAMA", struct.pack(">I", 45455)) + good[8:]
    bad["ihdr_twice"] = good[:33] + good[8:33] + good[33:]
    bad["ihdr_length_12"] = replace_chunk(good, b"IHDR", bytes(ihdr[:12]))
    bad["no_idat"] = good[:33] + chunk(b"IEND", b"")
    half = len(stream) // 2
    bad["idat_split_by_other_chunk"] = (good[:33] + chunk(b"IDAT", stream[:half]) + chunk(b"tEXt", b"a\x00b") +
                                        chunk(b"IDAT", stream[half:]) + chunk(b"IEND", b""))

    # The header's fields.
    bad["width_zero"] = with_ihdr(w=(0, struct.pack(">I", 0)))
    bad["height_zero"] = with_ihdr(h=(4, struct.pack(">I", 0)))
    bad["width_16385"] = with_ihdr(w=(0, struct.pack(">I", 16385)))
    bad["height_16385"] = with_ihdr(h=(4, struct.pack(">I", 16385)))
    bad["width_2gb"] = with_ihdr(w=(0, struct.pack(">I", 0x80000000)))
    # The largest picture allowed, with a few bytes of data: refused without a gigabyte allocated.
    bad["largest_with_little_data"] = with_ihdr(w=(0, struct.pack(">I", 16384)), h=(4, struct.pack(">I", 16384)),
                                                d=(8, b"\x10"))
    bad["bad_depth_rgb4"] = with_ihdr(d=(8, b"\x04"), c=(9, b"\x02"))
    bad["bad_depth_palette16"] = with_ihdr(d=(8, b"\x10"), c=(9, b"\x03"))
    bad["bad_colour_type5"] = with_ihdr(c=(9, b"\x05"))
    bad["bad_compression_method"] = with_ihdr(m=(10, b"\x01"))
    bad["bad_filter_method"] = with_ihdr(m=(11, b"\x01"))
    bad["bad_interlace_method"] = with_ihdr(m=(12, b"\x02"))

    # Palettes.
    pal = Picture(5, 3, 3, 2, seed=3, palette_size=3)
    bad["palette_missing"] = replace_chunk(pal.png(), b"PLTE", new_kind=b"pLTE")
    grey = Picture(5, 3, 0, 8).png()
    bad["palette_in_grey"] = grey[:33] + chunk(b"PLTE", bytes(6)) + grey[33:]
    bad["palette_longer_than_depth"] = replace_chunk(pal.png(), b"PLTE", bytes(15))  # 5 entries for 2 bits
    bad["palette_length_not_triples"] = replace_chunk(pal.png(), b"PLTE", bytes(8))
    pp = pal.png()
    start = pp.index(b"PLTE") - 4
    plte = pp[start:start + 12 + len(pal.palette)]
    moved = pp.replace(plte, b"")
    bad["palette_after_data"] = moved[:-12] + plte + moved[-12:]
    pal.rows[1][2][0] = 3  # the fourth entry of three
    bad["palette_index_out_of_range"] = pal.png()

    # The data: its size and its filters.
    short = Picture(6, 3, 6, 8, seed=6)
    bad["data_short"] = base.png(zlib.compress(short.raw()))
    long = Picture(6, 5, 6, 8, seed=6)
    bad["data_long"] = base.png(zlib.compress(long.raw()))
    bad["data_after_stream"] = base.png(zlib.compress(raw) + b"\x00")
    stride = 1 + 6 * 4
    bad["bad_filter_type5"] = base.png(zlib.compress(raw[:stride] + b"\x05" + raw[stride + 1:]))
    bad["bad_adler"] = base.png(zlib.compress(raw)[:-4] + struct.pack(">I", zlib.adler32(raw) ^ 1))

    # The zlib header.
    deflate = zlib.compress(raw)[2:]
    def zlib_header(cmf, flags):  # with the check bits that make it a multiple of 31
        return bytes([cmf, flags + (31 - (cmf << 8 | flags) % 31) % 31])

    bad["zlib_method7"] = base.png(zlib_header(0x77, 0) + deflate)
    bad["zlib_window64k"] = base.png(zlib_header(0x88, 0) + deflate)
    bad["zlib_check_bits"] = base.png(bytes([0x78, 0x02]) + deflate)
    bad["zlib_preset_dictionary"] = base.png(zlib_header(0x78, 0x20) + struct.pack(">I", 1) + deflate)

    # Deflate blocks, over one row of two grey pixels (raw: filter byte, two samples).
    tiny = grey8(2)
    tiny.rows[0] = [[5], [5]]
    tiny.filters = lambda p, y: 0
    traw = tiny.raw()

    def stream_png(bits):
        return tiny.png(zlib_wrap(bits.finish(), traw))

    w = BitWriter()
    w.put(1, 1)
    w.put(3, 2)
    bad["block_type3"] = stream_png(w)

    # Stored blocks: a final one whose length and its complement disagree; a sound one that is
    # not final, followed by nothing but the Adler-32.
    bad["stored_length_mismatch"] = tiny.png(zlib_wrap(b"\x01" + struct.pack("<HH", 3, 0xFFFF ^ 4) + traw, traw))
    bad["no_final_block"] = tiny.png(zlib_wrap(b"\x00" + struct.pack("<HH", 3, 0xFFFF ^ 3) + traw, traw))

    def fixed_block(symbols):
        w = BitWriter()
        w.put(1, 1)
        w.put(1, 2)
        for kind, value in symbols:
            if kind == "lit":
                w.code(FIXED_CODES[value], FIXED[value])
            elif kind == "dist":
                w.code(value, 5)
            else:
                w.put(*value)
        return w

    bad["distance_too_far"] = stream_png(fixed_block([("lit", 0), ("lit", 257), ("dist", 1), ("lit", 256)]))
    bad["fixed_length_symbol286"] = stream_png(fixed_block([("lit", 0), ("lit", 286), ("dist", 0), ("lit", 256)]))
    bad["fixed_distance_symbol30"] = stream_png(fixed_block([("lit", 0), ("lit", 257), ("dist", 30),
                                                             ("lit", 256)]))

    def dynamic(litlen, dist, **kw):
        w = BitWriter()
        w.put(1, 1)
        dynamic_header(w, litlen, dist, **kw)
        return stream_png(w)

    bad["huffman_oversubscribed"] = dynamic([8] * 286, [1, 1])
    bad["huffman_incomplete"] = dynamic([9] * 257, [1, 1])
    bad["huffman_no_end_code"] = dynamic([8] * 256 + [0], [1, 1])
    bad["code_length_code_oversubscribed"] = dynamic([8] * 256 + [0], [1, 1], cl_lengths=[1] * 19)
    bad["code_length_repeat_first"] = dynamic([8] * 257, [1, 1], sequence=[(16, (0, 2))])
    bad["code_length_repeat_past_end"] = dynamic([0] * 257, [1, 1], sequence=[(17, (7, 3))] * 26)
    bad["litlen_count_287"] = dynamic([8] * 257, [1, 1], hlit=287)
    return bad


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "ui", "data")
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        if old.endswith(".png"):
            os.remove(os.path.join(folder, old))
    lines = ["// The PNG decoder's test pictures, written by tools/make-png-fixtures.py.", ""]
    for kind, pictures in (("PNG_GOOD", good_pictures()), ("PNG_BAD", bad_pictures())):
        for name, data in sorted(pictures.items()):
            with open(os.path.join(folder, name + ".png"), "wb") as f:
                f.write(data)
            lines.append('%s %s "%s.png"' % (name.upper(), kind, name))
        lines.append("")
    with open(os.path.join(folder, "PngFixtures.rc"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
