#!/usr/bin/env python3
"""Writes StubInterfaces.h: for every interface declared in ../*.h a class that answers every slot
with E_NOTIMPL, so that a test's stand-in object overrides only the slots it plays. The output is
formatted with clang-format."""
import pathlib
import re
import subprocess

here = pathlib.Path(__file__).resolve().parent
decls = {}
order = []
for header in ["CorDebug.h", "CorDebugType.h", "CorDebugCallback.h", "MetaDataImport.h", "SymReader.h"]:
    text = (here.parent / header).read_text()
    for m in re.finditer(r"struct (\w+) : (\w+) \{(.*?)\n\};", text, re.S):
        name, base, body = m.groups()
        slots = []
        for s in re.finditer(r"CLR_SLOT\((\w+)(?:,\s*(.*?))?\);", body, re.S):
            slots.append(("HRESULT", s.group(1), " ".join((s.group(2) or "").split())))
        for s in re.finditer(r"virtual (void|BOOL) STDMETHODCALLTYPE (\w+)\((.*?)\) = 0;", body, re.S):
            slots.append((s.group(1), s.group(2), s.group(3)))
        decls[name] = (base, slots)
        order.append(name)


def all_slots(name):
    base, slots = decls[name]
    return (all_slots(base) if base in decls else []) + slots


out = ["// Made by make_stubs.py from the interface declarations; do not edit by hand.",
       "#pragma once", "", '#include "CorDebug.h"', '#include "CorDebugType.h"', '#include "CorDebugCallback.h"', '#include "MetaDataImport.h"', '#include "SymReader.h"',
       '#include "FakeCom.h"', "", "#pragma GCC diagnostic push", "#pragma GCC diagnostic ignored \"-Wunused-parameter\"", ""]
for name in order:
    out.append(f"struct Stub{name} : FakeCom<{name}> {{")
    out.append(f"    explicit Stub{name}(const IID& iid = IID_IUnknown) : FakeCom<{name}>(iid) {{}}")
    for ret, slot, args in all_slots(name):
        value = {"HRESULT": "E_NOTIMPL", "BOOL": "FALSE", "void": ""}[ret]
        body = f"return {value};" if value else ""
        out.append(f"    {ret} STDMETHODCALLTYPE {slot}({args}) override {{ {body} }}".replace("{  }", "{}"))
    out.append("};")
    out.append("")
out.append("#pragma GCC diagnostic pop")
target = here / "StubInterfaces.h"
# In the project's own format, like every other source: clang-format finds the root .clang-format
# from the file name it is told.
formatted = subprocess.run(["clang-format", f"--assume-filename={target}"], input="\n".join(out) + "\n",
                           capture_output=True, text=True, check=True).stdout
target.write_text(formatted)
