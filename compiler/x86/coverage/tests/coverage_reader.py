#!/usr/bin/env python3
"""Reads a coverage module (.cvr) or coverage library (.cvl) file, checks every field against the
file, and prints it as text; exits 1 naming the first fault.

Module:  "module <probes>", then one "probe" line per record.
Library: "library version=<v> directory=<d> modules=<n> waste=<bytes>", then per directory entry
"module <key> offset=<o> probes=<n>" followed by its block's probe lines.
"""
import struct
import sys

CVR_MAGIC = 0xD32B
CVR_VERSION = 16
RECORD = 180
NAME = 81


class Bad(Exception):
    pass


def name_field(raw, what):
    if raw.find(b"\0") < 0:
        raise Bad(f"{what} without its zero")
    return raw[: raw.index(b"\0")].decode("latin-1")


def records(data, at, count):
    out = []
    for i in range(count):
        r = data[at + i * RECORD : at + (i + 1) * RECORD]
        if len(r) != RECORD:
            raise Bad("record past the end")
        line, index, hits, true_hits, kind = struct.unpack_from("<IIIIB", r, 0)
        unit = name_field(r[17 : 17 + NAME], "unit name")
        routine = name_field(r[98 : 98 + NAME], "routine name")
        if r[179] != 0:
            raise Bad("record's last byte is not 0")
        if not 1 <= kind <= 11:
            raise Bad(f"probe kind {kind}")
        out.append(f"probe line={line} index={index} hits={hits} true={true_hits} kind={kind} "
                   f"unit={unit} routine={routine}")
    return out


def block(data, at):
    if at + 12 > len(data):
        raise Bad("module header past the end")
    magic, version, zero, count = struct.unpack_from("<IHHI", data, at)
    if magic != CVR_MAGIC or version != CVR_VERSION or zero != 0:
        raise Bad(f"module header {magic:#x} {version} {zero}")
    if at + 12 + RECORD * count > len(data):
        raise Bad("module records past the end")
    return count, records(data, at + 12, count)


def module_file(data):
    count, lines = block(data, 0)
    if len(data) != 12 + RECORD * count:
        raise Bad("module file does not end after its records")
    return [f"module {count}"] + lines


def library_file(data):
    if len(data) < 8:
        raise Bad("library header past the end")
    version, directory = struct.unpack_from("<II", data, 0)
    if version == 0:
        if data != bytes(8):
            raise Bad("an unclosed library is more than its 8 zero bytes")
        return ["library version=0"]
    if version != 1:
        raise Bad(f"library version {version}")
    if directory < 8 or directory + 8 > len(data):
        raise Bad("directory past the end")
    count, length = struct.unpack_from("<II", data, directory)
    if directory + 8 + length != len(data):
        raise Bad("directory length does not match the file")
    at = directory + 8
    entries = []
    for _ in range(count):
        if at + 9 > len(data):
            raise Bad("directory entry past the end")
        probes, offset = struct.unpack_from("<II", data, at)
        end = data.find(b"\0", at + 8)
        if end < 0:
            raise Bad("key without its zero")
        key = data[at + 8 : end].decode("latin-1")
        if not key:
            raise Bad("empty key")
        at = end + 1
        if offset < 8 or offset + 12 + RECORD * probes > directory:
            raise Bad(f"block of {key} outside the blocks")
        entries.append((key, offset, probes))
    if at != len(data):
        raise Bad("bytes after the directory's entries")
    if len({k for k, _, _ in entries}) != len(entries):
        raise Bad("a key twice in the directory")
    spans = sorted((o, 12 + RECORD * p) for _, o, p in entries)
    waste, pos = 0, 8
    for o, size in spans:
        if o < pos:
            raise Bad("blocks overlap")
        waste += o - pos
        pos = o + size
    out = [f"library version={version} directory={directory} modules={count} waste={waste}"]
    for key, offset, probes in entries:
        n, lines = block(data, offset)
        if n != probes:
            raise Bad(f"block of {key} holds {n} probes, its entry {probes}")
        out.append(f"module {key} offset={offset} probes={probes}")
        out.extend(lines)
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        is_module = len(data) >= 4 and struct.unpack_from("<I", data, 0)[0] == CVR_MAGIC
        lines = module_file(data) if is_module else library_file(data)
    except Bad as fault:
        print(f"bad: {fault}")
        sys.exit(1)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
