#!/usr/bin/env python3
"""Writes the start-process aux bytes of two commands from the protocol's description alone,
as golden files that the C++ packer must reproduce byte for byte."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def cstr(s):
    return s.encode("utf-8") + b"\0"


def aux(path, argv, env, cwd, launcher):
    out = cstr(path)
    out += struct.pack("<i", len(argv)) + b"".join(cstr(a) for a in argv)
    out += struct.pack("<i", len(env)) + b"".join(cstr(e) for e in env)
    for opt in (cwd, launcher):
        out += struct.pack("<i", 0 if opt is None else 1)
        if opt is not None:
            out += cstr(opt)
    out += bytes((len(argv) + 1) * 8 + (len(env) + 1) * 8)
    return out


CASES = {
    "start_proc_full.bin": aux("C:\\dbg\\prog.exe", ["C:\\dbg\\prog.exe", "a", '"b c"', "d"], ["A=1", "B=two"],
                               "C:\\work", None),
    "start_proc_bare.bin": aux("prog.exe", [], [], None, None),
}

for name, data in CASES.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
