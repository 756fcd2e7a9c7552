#!/usr/bin/env python3
"""An independent port of the stored-body fingerprint, for the tests of the compiler's own.

Input (a file named on the command line): bodies, one record a line, fields key=value separated by
spaces; names are hex of their bytes, '-' is none; lists are comma-separated.

  B id=.. len=.. blob=<hex> nodes=.. locals=.. root=.. result=.. unit=<name|->
  S sym=<kind>:<name>|- type=.. field=.. impl=.. args=<list|-> flags=..     (one per symbol slot)
  T kind=.. sym=<kind>:<name>|- tver=.. depth=.. index=.. mfield=..         (one per type slot)
  G unit=<name|-> syms=<kind>:<name>,...|-                                   (one per used unit)
  E                                                                          (end of the body)

tver is the compiler's type version of the entry's type (0 when it has none). Output: "id version"
for every body.
"""

import sys

M = 0xFFFFFFFF


def u32(x):
    return x & M


def kind_versions():
    # The compiler draws its kind table once with a linear congruential generator.
    seed = 1
    table = []
    for _ in range(27):
        seed = u32(seed * 1664525 + 1)
        table.append(seed)
    table[20] = 0
    table[11] = table[10]
    table[12] = table[11]
    return table


KIND = kind_versions()


def data_version(bs):
    h = 0
    for b in bs:
        h = u32(h * 17 + b)
    return h


def name_of(text):
    return b'' if text == '-' else bytes.fromhex(text)


def symbol_version(ref):
    if ref == '-':
        return 0
    kind, name = ref.split(':')
    return u32(61 * KIND[int(kind)] + 67 * data_version(name_of(name)))


def body_version(b, syms, types, groups):
    n = lambda rec, key: int(rec[key], 0)
    blob = bytes.fromhex(b['blob'])
    v = u32(3 * n(b, 'len') + 5 * data_version(blob) + 7 * n(b, 'nodes') + 11 * n(b, 'locals') +
            13 * n(b, 'root') + 17 * n(b, 'result'))
    if b['unit'] != '-':
        v = u32(v + 19 * data_version(name_of(b['unit'])))
    c = u32(3 * len(syms))
    for s in syms:
        if s['sym'] != '-':
            c = u32(c + 11 * symbol_version(s['sym']))
        args = [] if s['args'] == '-' else [int(a) for a in s['args'].split(',')]
        c = u32(c + 13 * n(s, 'type') + 17 * n(s, 'field') + 19 * n(s, 'impl') + 23 * len(args))
        for a in args:
            c = u32(c + 29 * a)
        c = u32(5 * (c + 31 * n(s, 'flags')))
    v = u32(v + 23 * c)
    d = u32(3 * len(types))
    for t in types:
        k = n(t, 'kind')
        v = u32(v + 7 * k)
        sv, tv = symbol_version(t['sym']), n(t, 'tver')
        depth, index, mfield = n(t, 'depth'), n(t, 'index'), n(t, 'mfield')
        if k == 0:
            d += 11 * sv + 13 * depth
        elif k == 1:
            d += 11 * sv + 13 * depth + 17 * index
        elif k == 2:
            d += 11 * tv
        elif k == 3:
            d += 11 * tv + 13 * depth + 17 * index
        elif k == 4:
            d += 11 * tv + 13 * depth
        elif k == 5:
            d += 11 * tv + 13 * depth + 17 * index + 19 * mfield
        elif k in (6, 7):
            d += 13 * depth + 17 * index
        d = u32(5 * d)
    e = u32(3 * len(groups))
    for g in groups:
        if g['unit'] != '-':
            e = u32(e + 17 * data_version(name_of(g['unit'])))
        members = [] if g['syms'] == '-' else g['syms'].split(',')
        e = u32(e + 7 * len(members))
        for m in members:
            e = u32(5 * e + 55 * symbol_version(m))
        e = u32(13 * e)
    return u32(3007 * e + 2813 * d + 97 * v)


def main():
    body, syms, types, groups = None, [], [], []
    with open(sys.argv[1]) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            fields = dict(w.split('=', 1) for w in words[1:])
            tag = words[0]
            if tag == 'B':
                body, syms, types, groups = fields, [], [], []
            elif tag == 'S':
                syms.append(fields)
            elif tag == 'T':
                types.append(fields)
            elif tag == 'G':
                groups.append(fields)
            elif tag == 'E':
                print(body['id'], body_version(body, syms, types, groups))


main()
