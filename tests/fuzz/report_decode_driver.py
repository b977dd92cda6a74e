#!/usr/bin/env python3
"""Serves tools/report-decode's decode() to the crypt_url fuzz target, one request per line.

Request: the encoded text as hex of its Latin-1 bytes. Answer: "OK" and, per pair, the hex of
the name and of the value (Latin-1), all separated by blanks; or "ERR" when the decoder rejects
the text. Any other exception is a fault of the decoder: the traceback goes to stderr and the
process ends, which the fuzz target reports as a crash with the input that caused it.
"""

import sys
import types


def load_decoder(path):
    # The tool has no ".py" name, so it is loaded by hand.
    module = types.ModuleType("report_decode")
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


def main():
    rd = load_decoder(sys.argv[1])
    for line in sys.stdin:
        text = bytes.fromhex(line.strip()).decode("latin-1")
        try:
            pairs = rd.decode(text)
        except rd.DecodeError:
            sys.stdout.write("ERR\n")
        else:
            fields = ["OK"]
            for name, value in pairs:
                fields += [name.encode("latin-1").hex() or "-", value.encode("latin-1").hex() or "-"]
            sys.stdout.write(" ".join(fields) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
