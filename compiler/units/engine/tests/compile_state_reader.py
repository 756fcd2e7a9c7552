#!/usr/bin/env python3
"""Walks a compile-state file ("CSH7", or the older "CSH6") and prints what it holds, one line
per item; exits 1 with a message when the file is not laid out as such a file must be.

    header size=.. count=.. flag=.. stamp=.. magic=0x........ imagebase=.. path=..
    list <i> <name>|<name>|...
    packages <name>|...
    options aliases=.. path=.. imagebase=..
    image <i> magic=0x........ length=..
    end
"""
import struct
import sys


class Bad(Exception):
    pass


def take(data, at, n):
    if at + n > len(data):
        raise Bad("short at %d (wanted %d bytes)" % (at, n))
    return data[at:at + n], at + n


def cstr(raw):
    if b"\0" not in raw:
        raise Bad("text without its terminator")
    return raw[:raw.index(b"\0")].decode("utf-8", "replace")


def names(raw):
    if raw and not raw.endswith(b"\0"):
        raise Bad("name list without its terminator")
    return [n.decode("utf-8", "replace") for n in raw.split(b"\0")[:-1]] if raw else []


def walk(data):
    out = []
    sig, at = take(data, 0, 4)
    if sig == b"CSH7":
        raw, at = take(data, at, 1052)
        size, count, flag, stamp, magic, base = struct.unpack_from("<5IQ", raw, 0)
        path = cstr(raw[28:])
        if size != 1056:
            raise Bad("header size %d" % size)
    elif sig == b"CSH6":
        raw, at = take(data, at, 280)
        size, count, flag, stamp, base = struct.unpack_from("<5I", raw, 0)
        magic = 0
        path = cstr(raw[20:])
    else:
        raise Bad("signature %r" % sig)
    out.append("header size=%d count=%d flag=%d stamp=%d magic=0x%08X imagebase=%d path=%s"
               % (size, count, flag, stamp, magic, base, path))
    for i in range(12):
        raw, at = take(data, at, 6)
        n, length = struct.unpack("<HI", raw)
        raw, at = take(data, at, length)
        listed = names(raw)
        if len(listed) != n:
            raise Bad("list %d: count %d but %d names" % (i, n, len(listed)))
        out.append("list %d %s" % (i, "|".join(listed)))
    raw, at = take(data, at, 4)
    (length,) = struct.unpack("<I", raw)
    raw, at = take(data, at, length)
    out.append("packages %s" % "|".join(names(raw)))
    raw, at = take(data, at, 4)
    (length,) = struct.unpack("<I", raw)
    block, at = take(data, at, length)
    aliases = cstr(block)
    rest = block[len(aliases.encode()) + 1:]
    opath = cstr(rest)
    tail = rest[len(opath.encode()) + 1:]
    if len(tail) != 4:
        raise Bad("options block ends with %d bytes, not the image base" % len(tail))
    out.append("options aliases=%s path=%s imagebase=%d" % (aliases, opath, struct.unpack("<I", tail)[0]))
    for i in range(count):
        raw, _ = take(data, at, 8)
        magic, length = struct.unpack("<II", raw)
        if length < 16:
            raise Bad("image %d length %d" % (i, length))
        _, at = take(data, at, length)
        out.append("image %d magic=0x%08X length=%d" % (i, magic, length))
    if at != len(data):
        raise Bad("%d bytes after the last image" % (len(data) - at))
    out.append("end")
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        lines = walk(data)
    except Bad as e:
        print("bad: %s" % e)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
