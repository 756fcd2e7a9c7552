#!/usr/bin/env python3
"""Walks a package import library, written apart from the compiler's own code.

  import_library_walker.py FILE

Checks the header page (no dictionary offset, no block count), that each module starts on a page
boundary and ends with MODEND32, that each segment's data records follow one another without a gap
and stay inside the segment's length, and that the file ends with a 4-byte LIBEND. Prints "page N",
then per module "module NAME" and per import "impdef INTERNAL MODULE ENTRY" ("-" for no entry),
per external "extdef NAME", per communal "comdef NAME", per public "pubdef NAME", for the module's own object file name (0xFB 0x0A) "objname NAME", per fixup "fixup LOCATION FIXDATA", per entry of the list of other
units' debug types (0xFB 0x05) "exttype NAME", per entry of the unit's own (0xFB 0x07) "pubtype NAME
VALUE", at the module's end per segment "segment NAME LENGTH DATA FIRST LAST" (DATA the bytes its
data records hold, FIRST the 32-bit value they start with and LAST their last byte, "-" without
data), then "libend N". A fault prints "FAULT ..." and exits 1.
"""
import struct
import sys


def counted(data, at):
    n = data[at]
    return data[at + 1:at + 1 + n].decode("latin-1"), at + 1 + n


def index(data, at):
    if data[at] & 0x80:
        return (data[at] & 0x7F) << 8 | data[at + 1], at + 2
    return data[at], at + 1


def counted_list(data, tail):
    """The counted names of a list, each followed by tail bytes."""
    at, out = 0, []
    while at < len(data):
        name, at = counted(data, at)
        if at + tail > len(data):
            fault("list entry runs past its record")
        out.append((name, data[at:at + tail]))
        at += tail
    return out


def report_segments(names, segments, contents):
    for number, (name, length) in enumerate(segments, 1):
        data = contents.get(number, b"")
        if len(data) > length:
            fault("segment %s holds %d bytes beyond its length %d" % (name, len(data), length))
        first = "%d" % struct.unpack_from("<I", data)[0] if len(data) >= 4 else "-"
        last = "%d" % data[-1] if data else "-"
        print("segment %s %d %d %s %s" % (name, length, len(data), first, last))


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
        names, segments, contents = [""], [], {}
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
            elif kind == 0x88 and body[1] == 0xFB and body[2] == 0x0A:
                print("objname %s" % body[3:].split(b"\0")[0].decode("latin-1"))
            elif kind == 0x88 and body[1] == 0xFB and body[2] in (0x05, 0x07):
                tail = 4 if body[2] == 0x07 else 0
                for name, value in counted_list(body[3:-1], tail):
                    if tail:
                        print("pubtype %s %d" % (name, struct.unpack("<I", value)[0]))
                    else:
                        print("exttype %s" % name)
            elif kind == 0x96:
                p = 0
                while p < len(body) - 1:
                    name, p = counted(body, p)
                    names.append(name)
            elif kind in (0x98, 0x99):
                wide = kind == 0x99
                segment_length = struct.unpack_from("<I" if wide else "<H", body, 1)[0]
                name_index = body[5 if wide else 3]
                if name_index >= len(names):
                    fault("segment name %d is not among the names" % name_index)
                segments.append((names[name_index], segment_length))
            elif kind in (0xA0, 0xA1):
                segment, p = index(body, 0)
                # A communal's data (0x4000 and above) has no SEGDEF length to check against.
                if segment < 0x4000:
                    if not 1 <= segment <= len(segments):
                        fault("data for segment %d" % segment)
                    offset = struct.unpack_from("<I" if kind == 0xA1 else "<H", body, p)[0]
                    p += 4 if kind == 0xA1 else 2
                    held = contents.setdefault(segment, bytearray())
                    if offset != len(held):
                        fault("data at %d after %d bytes" % (offset, len(held)))
                    held += body[p:-1]
            elif kind == 0x8C:
                print("extdef %s" % counted(body, 0)[0])
            elif kind == 0xB0:
                print("comdef %s" % counted(body, 0)[0])
            elif kind in (0x90, 0x91):
                # Base group and segment, and the frame when the segment is 0; the first name.
                p = 2 if body[1] else 4
                print("pubdef %s" % counted(body, p)[0])
            elif kind == 0x9D:
                print("fixup %d %d" % ((body[0] >> 2) & 0x0F, body[2]))
            at += 3 + length
            if kind == 0x8B:
                report_segments(names, segments, contents)
                break
        at = (at + page - 1) // page * page


if __name__ == "__main__":
    main(sys.argv[1])
