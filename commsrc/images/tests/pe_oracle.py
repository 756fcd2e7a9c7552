#!/usr/bin/env python3
"""Writes what independent tools say about 32-bit PE images, for the PE reader's tests.

For each image: its base, export name ("-" for none) and library bit from `objdump -p`, and from `llvm-readobj --sections`
every section the kernel keeps (raw 8-byte header name not beginning with a dot, or named
.text/.CODE/.tls/.data in any case, or holding code), as load address, virtual size and code bit;
and from `objdump -p` every named export in the order of the image's name table, with its RVA and
whether it is a forwarder.
Each image is first copied beside OUTPUT, and the copy is what the oracle names and describes: the
tree's own outputs are rebuilt after this runs, and the test must read exactly the bytes the tools saw.
Usage: pe_oracle.py OUTPUT IMAGE...
"""
import os
import re
import shutil
import subprocess
import sys

KEPT_AFTER_DOT = {"text", "code", "tls", "data"}


def sections(path):
    out = subprocess.run(["llvm-readobj", "--sections", path], check=True, capture_output=True, text=True).stdout
    result = []
    for block in out.split("Section {")[1:]:
        raw = bytes(int(b, 16) for b in re.search(r"Name: .*\(([0-9A-F ]+)\)", block).group(1).split())
        name = raw.split(b"\0")[0].decode("latin-1")
        vsize = int(re.search(r"VirtualSize: (0x[0-9A-F]+)", block).group(1), 16)
        addr = int(re.search(r"VirtualAddress: (0x[0-9A-F]+)", block).group(1), 16)
        chars = int(re.search(r"Characteristics \[ \((0x[0-9A-F]+)\)", block).group(1), 16)
        code = 1 if chars & 0x20 else 0
        keep = not name.startswith(".") or name[1:].lower() in KEPT_AFTER_DOT or code
        if keep:
            result.append((addr, vsize, code))
    return result


def headers(path):
    out = subprocess.run(["objdump", "-p", path], check=True, capture_output=True, text=True).stdout
    base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", out, re.M).group(1), 16)
    m = re.search(r"^Name\s+[0-9a-fA-F]+\s+(\S+)", out, re.M)
    chars = int(re.search(r"^Characteristics\s+0x([0-9a-fA-F]+)", out, re.M).group(1), 16)
    return base, (m.group(1) if m else "-"), 1 if chars & 0x2000 else 0


def exports(path):
    out = subprocess.run(["objdump", "-p", path], check=True, capture_output=True, text=True).stdout
    rvas = {}
    for m in re.finditer(r"^\s*\[\s*(\d+)\] \+base\[\s*\d+\]\s+([0-9a-fA-F]+) (Export|Forwarder) RVA", out, re.M):
        rvas[int(m.group(1))] = (int(m.group(2), 16), 1 if m.group(3) == "Forwarder" else 0)
    result = []
    table = out.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) == 2:
        for line in table[1].splitlines()[1:]:
            m = re.match(r"^\s*\[\s*(\d+)\] (\S+)$", line)
            if not m:
                break
            rva, fwd = rvas[int(m.group(1))]
            result.append((m.group(2), rva, fwd))
    return result


def main():
    snapshot = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "pe_oracle_images")
    os.makedirs(snapshot, exist_ok=True)
    with open(sys.argv[1], "w") as f:
        for i, original in enumerate(sys.argv[2:]):
            path = os.path.join(snapshot, f"{i}_{os.path.basename(original)}")
            shutil.copyfile(original, path)
            base, name, dll = headers(path)
            f.write(f"file {path}\nbase {base:x}\nexport {name}\ndll {dll}\n")
            for addr, vsize, code in sections(path):
                f.write(f"section {base + addr:x} {vsize:x} {code}\n")
            for name, rva, fwd in exports(path):
                f.write(f"exp {name} {rva:x} {fwd}\n")
            f.write("end\n")


main()
