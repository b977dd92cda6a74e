#!/usr/bin/env python3
"""Checks tools/report-decode against the program's encoder.

    report_decode_check.py --decoder <report-decode> [--encoder <command ...>]

Without an encoder: known vectors only (the same ones the C++ test asserts). With one: random
reports are sent to the encoder (CryptURLSample under Wine), and every encoded text must decode to
the pairs the program was given, names upper-cased, repeated names replaced in place, each
character reduced to its low byte, and a numeric RANDOMIZER at the end.
"""

import base64
import random
import subprocess
import sys
import types

GOLDEN = ("X1C6V_gJLkKSyuflcvtkGqjJfk3ZTNnoVuPjSi-hf64EJyjjhshPY4tC9TvDhn_ZPbZNz343ZXgcmuulB65FLkiSayfRoO9G"
          "fcY92tD6agQ5pLbK2w@@")
GOLDEN_PAIRS = [("UID", "{12345678-ABCD}"), ("VER", "1.0.0.0"), ("NOTE", "line1\r\nline2\tend \u00e9"),
                ("RANDOMIZER", "12345")]


def load_decoder(path):
    # The tool has no ".py" name, so it is loaded by hand.
    module = types.ModuleType("report_decode")
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


def superscript_checksum(rd):
    # "_CRC" TAB "7" and a superscript two: a digit to str.isdigit(), not to int().
    plain = b"_CRC\t7\xb2\rA\tB"
    scrambled = bytes([plain[0]] + [b ^ rd.KEY_TABLE[(i - 1) % 256] for i, b in enumerate(plain) if i > 0])
    return base64.b64encode(scrambled).decode("ascii").replace("+", "-").replace("/", "_").replace("=", "@")


def check_vectors(rd):
    assert rd.decode(GOLDEN) == GOLDEN_PAIRS, rd.decode(GOLDEN)
    assert rd.checksum("\rA\tB") == 153
    # Damage anywhere is noticed: a changed digit, a cut text, a foreign alphabet, an empty text.
    damaged = [GOLDEN[:10] + ("A" if GOLDEN[10] != "A" else "B") + GOLDEN[11:], GOLDEN[:-8],
               GOLDEN.replace("-", "+"), "", "X", superscript_checksum(rd)]
    for text in damaged:
        try:
            rd.decode(text)
        except rd.DecodeError:
            continue
        raise AssertionError("damaged text decoded: %r" % text)
    print("vectors: ok")


def random_text(rng, allow_empty=True):
    # U+010A, U+010D and U+FF09 reach the decoder as LF, CR and TAB.
    pool = "abcXYZ019 -_=&?%\t\r\n\u00e9\u00ff\u0100\u20ac\u4e2d\u010a\u010d\uff09"
    n = rng.randint(0 if allow_empty else 1, 12)
    return "".join(rng.choice(pool) for _ in range(n))


def expected_pairs(pairs):
    result = []
    for name, value in pairs:
        upper = "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in name)
        for entry in result:
            if entry[0] == upper:
                entry[1] = value
                break
        else:
            result.append([upper, value])
    low = lambda s: "".join(chr(ord(c) & 0xFF) for c in s)
    return [(low(n), low(v)) for n, v in result]


def check_round_trip(rd, encoder):
    rng = random.Random(4711)
    reports = []
    for _ in range(60):
        names = ["uid", "UID", "ver", "os", "lang", "x"]
        pairs = [(rng.choice(names), random_text(rng)) for _ in range(rng.randint(0, 6))]
        reports.append(pairs)
    hexed = lambda s: "".join("%04x" % ord(c) for c in s) or "-"
    stdin = "".join(" ".join(hexed(f) for pair in pairs for f in pair) + "\n" for pairs in reports)
    out = subprocess.run(encoder, input=stdin.encode("ascii"), stdout=subprocess.PIPE, check=True,
                         timeout=300).stdout.decode("ascii").split()
    assert len(out) == len(reports), (len(out), len(reports))
    for pairs, encoded in zip(reports, out):
        decoded = rd.decode(encoded)
        assert decoded[-1][0] == "RANDOMIZER" and decoded[-1][1].isdigit(), decoded
        assert decoded[:-1] == expected_pairs(pairs), (pairs, decoded)
    print("round trip: %d reports ok" % len(reports))


def main(argv):
    decoder = argv[argv.index("--decoder") + 1]
    encoder = argv[argv.index("--encoder") + 1:] if "--encoder" in argv else None
    rd = load_decoder(decoder)
    check_vectors(rd)
    if encoder:
        check_round_trip(rd, encoder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
