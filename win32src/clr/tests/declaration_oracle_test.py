#!/usr/bin/env python3
"""Compares the runtime's debugging and symbol interfaces as this project declares them with an
independent declaration of the same interfaces (the IDL files of Debian's libwine-dev): for every
interface both declare, the slot names in order, each slot's parameter count and the interface id.

Our declarations stop at the last slot the project calls; the other one may go on. An interface or
a slot the other declaration lacks must be named in ABSENT below with the reason, and an interface
or class id it does not carry in UNCHECKED_IDS, so that nothing is left unchecked in silence.

usage: declaration_oracle_test.py OUR_HEADER_DIR ORACLE_IDL_DIR
Exit 0 when everything agrees, 1 on a difference (or, under CI, on a missing oracle), 77 when the
oracle is not installed outside CI."""
import os
import pathlib
import re
import sys

OUR_HEADERS = ["CorDebug.h", "CorDebugType.h", "CorDebugCallback.h", "SymReader.h"]
ORACLE_FILES = ["cordebug.idl", "corsym.idl", "metahost.idl"]

# What the other declaration does not have, with why it cannot be checked there. Every interface
# of ours that it lacks must be here; an entry it does have is a stale entry, and fails too.
ABSENT = {
    "ICorDebugModule2": "a later version's interface; the oracle declares the first versions only",
    "ICorDebugILFrame": "the oracle stops ICorDebugFrame's family at the frame itself",
    "ICorDebugILFrame2": "a later version's interface",
    "ICorDebugNativeFrame": "the oracle stops ICorDebugFrame's family at the frame itself",
    "ICorDebugInternalFrame": "a later version's interface",
    "ICorDebugStepper2": "a later version's interface",
    "ICorDebugGenericValue": "the oracle declares only the object value of the value family",
    "ICorDebugHeapValue": "the oracle declares only the object value of the value family",
    "ICorDebugHeapValue2": "a later version's interface",
    "ICorDebugReferenceValue": "the oracle declares only the object value of the value family",
    "ICorDebugHandleValue": "a later version's interface",
    "ICorDebugArrayValue": "the oracle declares only the object value of the value family",
    "ICorDebugBoxValue": "the oracle declares only the object value of the value family",
    "ICorDebugStringValue": "the oracle declares only the object value of the value family",
    "ICorDebugTypeEnum": "a later version's interface",
    "ICorDebugType": "a later version's interface",
    "ICorDebugValue2": "a later version's interface",
    "ICorDebugEval2": "a later version's interface",
    "ICorPublish": "the process publisher is not in the oracle",
    "ICorPublishEnum": "the process publisher is not in the oracle",
    "ICorPublishProcessEnum": "the process publisher is not in the oracle",
    "ICorPublishProcess": "the process publisher is not in the oracle",
    "ISymUnmanagedBinder": "the oracle declares the symbol writers only",
    "ISymUnmanagedBinder2": "the oracle declares the symbol writers only",
    "ISymUnmanagedDocument": "the oracle declares the symbol writers only",
    "ISymUnmanagedReader": "the oracle declares the symbol writers only",
    "ISymUnmanagedMethod": "the oracle declares the symbol writers only",
    "ISymUnmanagedScope": "the oracle declares the symbol writers only",
    "ISymUnmanagedVariable": "the oracle declares the symbol writers only",
}


# The ids of ClrGuids.cpp that the oracle cannot check, with why; every other id must be the
# oracle's. An id listed here that the oracle does carry is a stale entry, and fails too.
LATER = "a later version's interface: no declaration on this machine carries its id"
VALUE = "of the value family the oracle declares only the object value; no declaration here carries it"
SYMBOLS = "the symbol readers and their binder are in no declaration on this machine"
UNCHECKED_IDS = {
    "ICorDebugModule2": LATER,
    "ICorDebugILFrame2": LATER,
    "ICorDebugInternalFrame": LATER,
    "ICorDebugStepper2": LATER,
    "ICorDebugEval2": LATER,
    "ICorDebugValue2": LATER,
    "ICorDebugHeapValue2": LATER,
    "ICorDebugHandleValue": LATER,
    "ICorDebugILFrame": "the frame kinds are in no declaration on this machine",
    "ICorDebugNativeFrame": "the frame kinds are in no declaration on this machine",
    "ICorDebugGenericValue": VALUE,
    "ICorDebugReferenceValue": VALUE,
    "ICorDebugArrayValue": VALUE,
    "ICorDebugBoxValue": VALUE,
    "ICorDebugStringValue": VALUE,
    "ISymUnmanagedDocument": SYMBOLS,
    "ISymUnmanagedBinder": SYMBOLS,
    "ISymUnmanagedBinder2": SYMBOLS,
    "CLSID_CorSymBinder_SxS": SYMBOLS,
    "CLSID_CorSymBinder": SYMBOLS,
    "ICorPublish": "the process publisher is in no declaration on this machine",
    "CLSID_CorpubPublish": "the process publisher is in no declaration on this machine",
    # The metadata ids are compared with the cross compiler's cor.h by slot_order_test.cpp.
    "IMetaDataImport": "checked by the metadata slot-order test",
    "IMetaDataImport2": "checked by the metadata slot-order test",
    "IMetaDataDispenser": "checked by the metadata slot-order test",
    "IMetaDataTables": "checked by the metadata slot-order test",
    "CLSID_CorMetaDataDispenser": "checked by the metadata slot-order test",
}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def count_params(args):
    args = " ".join(args.split())
    if args in ("", "void"):
        return 0
    depth, count = 0, 1
    for c in args:
        depth += c in "(<"
        depth -= c in ")>"
        count += c == "," and depth == 0
    return count


def parse_ours(folder):
    """Our interfaces: {name: (base, [(slot, params)])}, and their ids from ClrGuids.cpp."""
    decls = {}
    for header in OUR_HEADERS:
        text = strip_comments((folder / header).read_text())
        for m in re.finditer(r"struct (\w+) : (\w+) \{(.*?)\n\};", text, re.S):
            name, base, body = m.groups()
            slots = []
            for s in re.finditer(r"CLR_SLOT\((\w+)((?:,[^;]*)?)\);|virtual \w+ STDMETHODCALLTYPE (\w+)\(([^;]*)\) = 0;",
                                 body, re.S):
                if s.group(1):
                    slots.append((s.group(1), count_params(s.group(2).lstrip(","))))
                else:
                    slots.append((s.group(3), count_params(s.group(4))))
            decls[name] = (base, slots)
    text = strip_comments((folder / "ClrGuids.cpp").read_text())
    families = {}
    for m in re.finditer(r"constexpr IID (\w+)\(uint32_t first\) \{\s*return IID\{first, (0x\w+), (0x\w+), \{([^}]*)\}\};",
                         text):
        families[m.group(1)] = [int(m.group(2), 16), int(m.group(3), 16)] + [int(b, 16) for b in m.group(4).split(",")]
    ids = {}
    for m in re.finditer(r"const (?:IID|CLSID) (?:IID_)?(\w+) = (\w+)\((0x\w+)\);", text):
        ids[m.group(1)] = tuple([int(m.group(3), 16)] + families[m.group(2)])
    for m in re.finditer(r"const (?:IID|CLSID) (?:IID_)?(\w+) = \{\s*(0x\w+), (0x\w+), (0x\w+), \{([^}]*)\}\};", text):
        ids[m.group(1)] = tuple([int(m.group(i), 16) for i in (2, 3, 4)] + [int(b, 16) for b in m.group(5).split(",")])
    return decls, ids


def uuid_words(text):
    parts = text.strip().split("-")
    tail = parts[3] + parts[4]
    return tuple([int(parts[0], 16), int(parts[1], 16), int(parts[2], 16)] +
                 [int(tail[i:i + 2], 16) for i in range(0, 16, 2)])


def parse_oracle(folder):
    """The oracle's interfaces: {name: (base, [(slot, params)], id)}."""
    decls = {}
    for idl in ORACLE_FILES:
        text = strip_comments((folder / idl).read_text())
        for m in re.finditer(r"\[([^\[\]]*?)\]\s*interface\s+(\w+)\s*:\s*(\w+)\s*\{(.*?)\n\}", text, re.S):
            attrs, name, base, body = m.groups()
            uuid = re.search(r"uuid\(([^)]*)\)", attrs)
            # Parameter attributes hold commas of their own; array bounds say nothing of the count.
            body = re.sub(r"\[[^\[\]]*\]", " ", body)
            body = re.sub(r"typedef[^;]*?\{.*?\}[^;]*;", " ", body, flags=re.S)
            slots = [(s.group(1), count_params(s.group(2)))
                     for s in re.finditer(r"\b(?:HRESULT|void|BOOL|ULONG)\s+(\w+)\s*\(([^()]*)\)\s*;", body)]
            decls[name] = (base, slots, uuid_words(uuid.group(1)) if uuid else None)
    return decls


def compare(ours, our_ids, theirs):
    faults = []
    for name, (base, slots) in ours.items():
        if name not in theirs:
            if name not in ABSENT:
                faults.append(f"{name}: not in the oracle, and not listed with a reason")
            continue
        if name in ABSENT:
            faults.append(f"{name}: listed as absent but the oracle declares it; check it instead")
        their_base, their_slots, their_id = theirs[name]
        if base != their_base:
            faults.append(f"{name}: derives from {base}, the oracle's from {their_base}")
        if len(slots) > len(their_slots):
            faults.append(f"{name}: {len(slots)} slots, the oracle has {len(their_slots)}")
        for i, ((slot, params), (their_slot, their_params)) in enumerate(zip(slots, their_slots)):
            if slot != their_slot:
                faults.append(f"{name} slot {i}: {slot}, the oracle has {their_slot}")
            elif params != their_params:
                faults.append(f"{name}::{slot}: {params} parameters, the oracle has {their_params}")
        if name not in our_ids:
            continue
        if their_id is None:
            faults.append(f"{name}: the oracle gives no id")
        elif our_ids[name] != their_id:
            faults.append(f"{name}: id {our_ids[name]}, the oracle's {their_id}")
    for name in ABSENT:
        if name not in ours:
            faults.append(f"{name}: listed as absent but not declared by us")
    for name in our_ids:
        checked = name in theirs and name in ours and theirs[name][2] is not None
        if checked and name in UNCHECKED_IDS:
            faults.append(f"{name}: its id is listed as unchecked but the oracle carries it; check it instead")
        elif not checked and name not in UNCHECKED_IDS:
            faults.append(f"{name}: its id is checked nowhere, and not listed with a reason")
    for name in UNCHECKED_IDS:
        if name not in our_ids:
            faults.append(f"{name}: its id is listed as unchecked but ClrGuids.cpp does not define it")
    return faults


def main():
    ours_dir, oracle_dir = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    missing = [f for f in ORACLE_FILES if not (oracle_dir / f).is_file()]
    if missing:
        print(f"the oracle's {', '.join(missing)} not in {oracle_dir} (scripts/setup installs libwine-dev)")
        return 1 if os.environ.get("CI") else 77
    ours, our_ids = parse_ours(ours_dir)
    theirs = parse_oracle(oracle_dir)
    # A parser that finds nothing would agree with everything.
    if len(ours) < 40 or len(theirs) < 40 or len(our_ids) < 40:
        print(f"too few declarations read: ours {len(ours)}, ids {len(our_ids)}, the oracle's {len(theirs)}")
        return 1
    faults = compare(ours, our_ids, theirs)
    checked = [n for n in ours if n in theirs]
    for fault in faults:
        print(fault)
    print(f"{len(checked)} interfaces compared, {len(ABSENT)} absent from the oracle, "
          f"{len(our_ids) - len(UNCHECKED_IDS)} of {len(our_ids)} ids checked, {len(faults)} differences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
