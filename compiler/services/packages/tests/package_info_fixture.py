#!/usr/bin/env python3
"""Writes the "PACKAGEINFO" bytes of the package-information test modules and a resource script
for each: flags, the required packages (a flag byte and a name each) and the contained units (a
flag byte, one more byte and a name each), names NUL-terminated, numbers little-endian.

usage: package_info_fixture.py OUTPUT_DIRECTORY
"""
import os
import struct
import sys

MODULES = {
    # A package whose own unit (flag bit 0) is the second one it contains.
    "pkg_base": (0x40000000, [(0, b"corepkg"), (1, b"basepkg")],
                 [(0x10, 0, b"Helpers"), (0x11, 7, b"Base"), (0x01, 0, b"Later")]),
    # A package whose compiled package file is nowhere.
    "pkg_missing": (0x40000003, [], [(0x01, 0, b"Missing")]),
    # Another module kind with the same contents.
    "not_package": (0x80000000, [], [(0x01, 0, b"Base")]),
}


def resource(flags, required, contained):
    out = struct.pack("<II", flags, len(required))
    for flag, name in required:
        out += bytes([flag]) + name + b"\0"
    out += struct.pack("<I", len(contained))
    for flag, extra, name in contained:
        out += bytes([flag, extra]) + name + b"\0"
    return out


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, (flags, required, contained) in MODULES.items():
        data = os.path.join(out_dir, name + ".bin")
        with open(data, "wb") as f:
            f.write(resource(flags, required, contained))
        with open(os.path.join(out_dir, name + ".rc"), "w") as f:
            f.write('PACKAGEINFO RCDATA "%s"\n' % data.replace("\\", "/"))


if __name__ == "__main__":
    main()
