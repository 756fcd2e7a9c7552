#!/usr/bin/env python3
"""An independent reader of compiled package files ("PKX0", little-endian).

For each file named on the command line it prints a block:

    file PATH
    header required=N units=N dirsize=N diroffset=N imagebase=HEX flags=HEX lib=NAME
    require NAME                      (every name of the block before the directory, file order)
    unit NAME ns=NAMESPACE|= offset=N stamp=HEX fp=HEX flags=HEX magic=HEX length=N

"ns==" marks a namespace stored empty (the unit's own name). magic and length are the first two
words of the unit image at the entry's offset. A file that breaks the layout ends the run with
status 2 and a line "bad PATH: REASON".
"""
import struct
import sys

HEADER = 32
ENTRY_FIXED = 60


class Bad(Exception):
    pass


def name_at(data, pos, end):
    nul = data.find(b"\0", pos, end)
    if nul < 0:
        raise Bad("name without NUL at %d" % pos)
    return data[pos:nul].decode("utf-8", "replace"), nul + 1


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER or data[:4] != b"PKX0":
        raise Bad("no PKX0 header")
    (required, units, dirsize, diroffset, imagebase, flags, liblen) = struct.unpack_from("<7I", data, 4)
    if liblen > 259 or HEADER + liblen >= len(data) or data[HEADER + liblen] != 0:
        raise Bad("library name")
    lib = data[HEADER:HEADER + liblen].decode("utf-8", "replace")
    if diroffset + dirsize > len(data):
        raise Bad("directory past the end")
    out = ["header required=%d units=%d dirsize=%d diroffset=%d imagebase=%x flags=%x lib=%s"
           % (required, units, dirsize, diroffset, imagebase, flags, lib)]
    pos = HEADER + liblen + 1
    while pos < diroffset:
        name, pos = name_at(data, pos, diroffset)
        out.append("require " + name)
    if pos != diroffset:
        raise Bad("required names overrun the directory offset")
    end = diroffset + dirsize
    for _ in range(units):
        if pos + ENTRY_FIXED > end:
            raise Bad("entry past the directory")
        offset, stamp, fp = struct.unpack_from("<3I", data, pos)
        uflags = struct.unpack_from("<I", data, pos + 56)[0]
        name, pos = name_at(data, pos + ENTRY_FIXED, end)
        ns, pos = name_at(data, pos, end)
        if offset < end or offset + 16 > len(data):
            raise Bad("image offset %d outside the images" % offset)
        magic, length = struct.unpack_from("<2I", data, offset)
        if offset + length > len(data):
            raise Bad("image of %s runs past the end" % name)
        out.append("unit %s ns=%s offset=%d stamp=%x fp=%x flags=%x magic=%x length=%d"
                   % (name, ns if ns else "=", offset, stamp, fp, uflags, magic, length))
    if pos != end:
        raise Bad("directory size %d, entries take %d" % (dirsize, pos - diroffset))
    return out


def main():
    status = 0
    for path in sys.argv[1:]:
        print("file " + path)
        try:
            for line in read(path):
                print(line)
        except Bad as e:
            print("bad %s: %s" % (path, e))
            status = 2
    sys.exit(status)


if __name__ == "__main__":
    main()
