#!/usr/bin/env python3
"""Walks a package import library, written apart from the compiler's own code.

  import_library_walker.py FILE

Checks the header page (no dictionary offset, no block count), that each module starts on a page
boundary and ends with MODEND32, and that the file ends with a 4-byte LIBEND. Prints "page N",
then per module "module NAME" and per import "impdef INTERNAL MODULE ENTRY" ("-" for no entry),
per external "extdef NAME", per fixup "fixup LOCATION FIXDATA", then "libend N". A fault prints
"FAULT ..." and exits 1.
"""
import struct
import sys


def counted(data, at):
    n = data[at]
    return data[at + 1:at + 1 + n].decode("latin-1"), at + 1 + n


def fault(text):
    print("FAULT " + text)
    sys.exit(1)


def main(path):
    data = open(path, "rb").read()
    if len(data) < 8 or data[0] != 0xF0:
        fault("no library header")
    page = struct.unpack_from("<H", data, 1)[0] + 3
    if page < 16 or page & (page - 1):
        fault("page %d" % page)
    if struct.unpack_from("<II", data, 3) != (0, 0):
        fault("dictionary fields are set")
    print("page %d" % page)
    at = page
    while True:
        if at + 3 > len(data):
            fault("no LIBEND")
        kind, length = data[at], struct.unpack_from("<H", data, at + 1)[0]
        if kind == 0xF1:
            if at + 3 + length != len(data):
                fault("bytes after LIBEND")
            print("libend %d" % (3 + length))
            return
        if at % page:
            fault("module at %d is not on a page" % at)
        while True:
            if at + 3 > len(data):
                fault("module runs past the file")
            kind, length = data[at], struct.unpack_from("<H", data, at + 1)[0]
            body = data[at + 3:at + 3 + length]
            if len(body) != length:
                fault("record runs past the file")
            if kind == 0x80:
                print("module %s" % counted(body, 0)[0])
            elif kind == 0x88 and body[1] == 0xA0 and body[2] == 0x01:
                internal, p = counted(body, 4)
                module, p = counted(body, p)
                entry, p = counted(body, p) if p < len(body) else ("", p)
                print("impdef %s %s %s" % (internal, module, entry or "-"))
            elif kind == 0x8C:
                print("extdef %s" % counted(body, 0)[0])
            elif kind == 0x9D:
                print("fixup %d %d" % ((body[0] >> 2) & 0x0F, body[2]))
            at += 3 + length
            if kind == 0x8B:
                break
        at = (at + page - 1) // page * page


if __name__ == "__main__":
    main(sys.argv[1])
