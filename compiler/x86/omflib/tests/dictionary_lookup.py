#!/usr/bin/env python3
"""Looks names up in an OMF library dictionary the way a linker does, written apart from the
compiler's own code.

  dictionary_lookup.py dict FILE BLOCKS NAMES   FILE holds BLOCKS dictionary blocks; NAMES has
                                                 lines "name<TAB>page": each must be found there.
  dictionary_lookup.py lib FILE                  walks the library's modules; each module name
                                                 (with "!") and each public must be found with the
                                                 module's page (and the module's ordinal).

Prints one "FAULT ..." line per fault, then a summary line; exits 1 on any fault.
"""
import struct
import sys

BLOCK = 512
BUCKETS = 37


def rol2(v):
    return ((v << 2) | (v >> 14)) & 0xFFFF


def ror2(v):
    return ((v >> 2) | (v << 14)) & 0xFFFF


def lookup(blocks, count, name):
    """The (page, value) of the entry of that name, or None."""
    text = bytes([len(name)]) + name
    h1 = h2 = h3 = h4 = 0
    n = len(name)
    for i in range(n):
        forward = text[i] | 0x20
        backward = text[n - i] | 0x20
        h1 = ror2(h1) ^ backward
        h2 = rol2(h2) ^ backward
        h3 = rol2(h3) ^ forward
        h4 = ror2(h4) ^ forward
    block = h3 % count
    block_step = (h2 % count) or 1
    bucket = h1 % BUCKETS
    bucket_step = (h4 % BUCKETS) or 1
    for _ in range(count):
        base = block * BLOCK
        for _ in range(BUCKETS):
            offset = blocks[base + bucket]
            if offset == 0:
                if blocks[base + BUCKETS] != 0xFF:
                    return None
                break
            at = base + 2 * offset
            length = blocks[at]
            if blocks[at + 1:at + 1 + length].lower() == name.lower():
                page, value = struct.unpack_from("<HH", blocks, at + 1 + length)
                return page, value
            bucket = (bucket + bucket_step) % BUCKETS
        block = (block + block_step) % count
    return None


def check_dict(path, count, names_path):
    blocks = open(path, "rb").read()
    faults = 0
    if len(blocks) != count * BLOCK:
        print("FAULT size %d is not %d blocks" % (len(blocks), count))
        return 1
    lines = open(names_path, "rb").read().split(b"\n")
    found = 0
    for line in lines:
        if not line:
            continue
        name, page = line.rsplit(b"\t", 1)
        got = lookup(blocks, count, name)
        if got is None or got[0] != int(page):
            print("FAULT %r: %r" % (name, got))
            faults += 1
        else:
            found += 1
    print("found %d" % found)
    return 1 if faults else 0


def records(data, start):
    at = start
    while at + 3 <= len(data):
        kind = data[at]
        length = struct.unpack_from("<H", data, at + 1)[0]
        yield at, kind, data[at + 3:at + 3 + length - 1]
        at += 3 + length


def index(body, at):
    if body[at] & 0x80:
        return ((body[at] & 0x7F) << 8) | body[at + 1], at + 2
    return body[at], at + 1


def check_lib(path):
    data = open(path, "rb").read()
    if data[0] != 0xF0:
        print("FAULT no library header")
        return 1
    page = struct.unpack_from("<H", data, 1)[0] + 3
    dict_offset, count = struct.unpack_from("<IH", data, 3)
    blocks = data[dict_offset:dict_offset + count * BLOCK]
    faults = 0
    modules = []
    at = page
    libend = None
    while at < len(data):
        if data[at] == 0xF1:
            libend = struct.unpack_from("<H", data, at + 1)[0] + 3
            break
        if data[at] != 0x80:
            print("FAULT module at %d does not start with THEADR" % at)
            return 1
        module = {"page": at // page, "name": None, "publics": []}
        end = at
        for rat, kind, body in records(data, at):
            if kind == 0x88 and len(body) >= 2 and body[1] == 0xA3:
                module["name"] = body[3:3 + body[2]]
            elif kind in (0x90, 0x91):
                i = 0
                _, i = index(body, i)
                segment, i = index(body, i)
                if segment == 0:
                    i += 2
                while i < len(body):
                    length = body[i]
                    module["publics"].append(body[i + 1:i + 1 + length])
                    i += 1 + length + (4 if kind == 0x91 else 2)
                    _, i = index(body, i)
            elif kind in (0x8A, 0x8B):
                end = rat + 3 + struct.unpack_from("<H", data, rat + 1)[0]
                break
        modules.append(module)
        at = (end + page - 1) // page * page
    for ordinal, module in enumerate(modules):
        if module["name"] is None:
            print("FAULT module on page %d has no LIBMOD name" % module["page"])
            faults += 1
            continue
        got = lookup(blocks, count, module["name"] + b"!")
        if got != (module["page"], ordinal):
            print("FAULT module %r: %r" % (module["name"], got))
            faults += 1
        for name in module["publics"]:
            got = lookup(blocks, count, name)
            if got is None or got[0] != module["page"]:
                print("FAULT public %r of %r: %r" % (name, module["name"], got))
                faults += 1
    publics = sum(len(m["publics"]) for m in modules)
    print("page %d modules %d publics %d dictionary %d blocks %d libend %s" %
          (page, len(modules), publics, dict_offset, count, libend))
    return 1 if faults else 0


def main():
    if sys.argv[1] == "dict":
        return check_dict(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    return check_lib(sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
