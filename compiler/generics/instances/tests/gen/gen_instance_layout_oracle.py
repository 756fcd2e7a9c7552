#!/usr/bin/env python3
"""Writes the expected layouts of instantiated records: random field lists of Byte, Word, Integer,
Int64 and Double around a field of the type parameter, each as a C++ struct template instantiated for
every one of those argument types and laid out by g++, which prints sizeof and offsetof.

Usage: gen_instance_layout_oracle.py OUTPUT.inc [G++]

Without a working g++ the table says so, and the test that reads it fails."""
import os
import random
import subprocess
import sys
import tempfile

KINDS = [("b", "std::uint8_t"), ("w", "std::uint16_t"), ("i", "std::int32_t"), ("q", "std::int64_t"), ("d", "double")]
RECORDS = 16


def layouts():
    rnd = random.Random(112)
    out = []
    for _ in range(RECORDS):
        fields = "".join(rnd.choice("bwiqd") for _ in range(rnd.randint(1, 6)))
        at = rnd.randint(0, len(fields))
        out.append(fields[:at] + "T" + fields[at:])
    return out


def cxx_source(records):
    types = dict(KINDS)
    src = ["#include <cstddef>", "#include <cstdint>", "#include <cstdio>"]
    for n, fields in enumerate(records):
        members = " ".join(f"{'T' if c == 'T' else types[c]} F{i};" for i, c in enumerate(fields))
        src.append(f"template <typename T> struct R{n} {{ {members} }};")
    src.append("int main() {")
    for n, fields in enumerate(records):
        for code, cxx in KINDS:
            inst = f"R{n}<{cxx}>"
            offsets = " ".join(f'std::printf(" %zu", offsetof({inst}, F{i}));' for i in range(len(fields)))
            src.append(f'  std::printf("{n} {code} %zu", sizeof({inst})); {offsets} std::printf("\\n");')
    src.append("}")
    return "\n".join(src) + "\n"


def main():
    out_path = sys.argv[1]
    gxx = sys.argv[2] if len(sys.argv) > 2 else "g++"
    records = layouts()
    rows = []
    try:
        with tempfile.TemporaryDirectory() as tmp:
            cpp = os.path.join(tmp, "oracle.cpp")
            exe = os.path.join(tmp, "oracle")
            with open(cpp, "w") as f:
                f.write(cxx_source(records))
            subprocess.run([gxx, "-std=c++17", "-o", exe, cpp], check=True)
            lines = subprocess.run([exe], check=True, capture_output=True, text=True).stdout.splitlines()
        for line in lines:
            n, code, size, *offsets = line.split()
            rows.append((records[int(n)], code, int(size), [int(o) for o in offsets]))
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"gen_instance_layout_oracle: g++ failed: {e}", file=sys.stderr)
        rows = []
    with open(out_path, "w") as f:
        f.write("// Generated at build time by gen_instance_layout_oracle.py from g++'s layout of the same\n")
        f.write("// struct templates; do not edit. {fields (T the parameter; b Byte, w Word, i Integer, q Int64,\n")
        f.write("// d Double), argument, size, {field offsets}}\n")
        if not rows:
            f.write("#define INSTANCE_LAYOUT_ORACLE_MISSING 1\n")
        for fields, code, size, offsets in rows:
            f.write(f'{{"{fields}", \'{code}\', {size}, {{{", ".join(map(str, offsets))}}}}},\n')


if __name__ == "__main__":
    main()
