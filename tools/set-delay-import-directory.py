#!/usr/bin/env python3
"""Fills in the delay-import directory of a PE image linked by GNU ld.

GNU ld links the delay-load descriptors that dlltool's delay libraries carry (one 32-byte
descriptor per library, in the sections ".text$2", so they lie side by side) but leaves the
delay-import entry of the data directory empty. With it set, the image says which libraries it
binds at their first call (objdump -p, dumpbin /imports), and code that walks its own imports
finds those too. The null descriptor after the last one comes from cmake/DelayImportEnd.c.

    set-delay-import-directory.py <nm> <image>

Does nothing to an image without delay-load descriptors; fails on one whose descriptors are not
side by side or not followed by the null descriptor.
"""
import struct
import subprocess
import sys

DESCRIPTOR_SIZE = 32
DELAY_IMPORT_ENTRY = 13


def main(nm, image):
    with open(image, "rb") as f:
        data = bytearray(f.read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{image}: not a PE image")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic == 0x20B:
        image_base = struct.unpack_from("<Q", data, optional + 24)[0]
        directories = optional + 112
    elif magic == 0x10B:
        image_base = struct.unpack_from("<I", data, optional + 28)[0]
        directories = optional + 96
    else:
        sys.exit(f"{image}: unknown optional header")
    table = optional + optional_size

    symbols = subprocess.run([nm, image], check=True, capture_output=True, text=True).stdout
    rvas = sorted(int(line.split()[0], 16) - image_base for line in symbols.splitlines()
                  if len(line.split()) == 3 and line.split()[2].startswith("__DELAY_IMPORT_DESCRIPTOR_"))
    if not rvas:
        return
    first = rvas[0]
    if rvas != [first + i * DESCRIPTOR_SIZE for i in range(len(rvas))]:
        sys.exit(f"{image}: delay-load descriptors are not side by side")

    def file_offset(rva):
        for i in range(sections):
            header = table + i * 40
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, header + 8)
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        sys.exit(f"{image}: RVA {rva:#x} lies in no section")

    end = file_offset(first + len(rvas) * DESCRIPTOR_SIZE)
    if any(data[end:end + DESCRIPTOR_SIZE]):
        sys.exit(f"{image}: no null descriptor after the delay-load descriptors")
    struct.pack_into("<II", data, directories + DELAY_IMPORT_ENTRY * 8, first,
                     (len(rvas) + 1) * DESCRIPTOR_SIZE)
    with open(image, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
