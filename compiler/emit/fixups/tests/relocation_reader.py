#!/usr/bin/env python3
"""Reads a PE base-relocation table and prints one line per block.

  relocation_reader.py FILE

Each line: the page RVA, the block size, and every entry as type:offset, all in hex. The table must
be a whole number of blocks, each of a size that is a multiple of 4 and at least 8, each page a
multiple of 4096; a padding entry (type 0) may only end a block. A fault is printed and exits 1.
"""
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    at = 0
    while at < len(data):
        if at + 8 > len(data):
            sys.exit("truncated block header at %#x" % at)
        page, size = struct.unpack_from("<II", data, at)
        if page % 4096 or size < 8 or size % 4 or at + size > len(data):
            sys.exit("bad block at %#x: page %#x size %#x" % (at, page, size))
        entries = []
        for e in range(at + 8, at + size, 2):
            (word,) = struct.unpack_from("<H", data, e)
            kind, offset = word >> 12, word & 0xFFF
            if kind == 0 and e + 2 != at + size:
                sys.exit("padding entry inside the block at %#x" % at)
            entries.append("%x:%03x" % (kind, offset))
        print("%x %x %s" % (page, size, " ".join(entries)))
        at += size


if __name__ == "__main__":
    main()
