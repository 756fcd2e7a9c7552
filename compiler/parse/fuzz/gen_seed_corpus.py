#!/usr/bin/env python3
"""Writes the compiler fuzzer's seed corpus: the Ostrel sources written as string literals in the
compiler's own tests, each a unit (fragments are put in the interface of one).

Usage: gen_seed_corpus.py OUTPUT TEST.cpp...
Output: one record per seed, its byte length in decimal and a line feed, then its bytes."""

import re
import sys

ESCAPES = {'n': b'\n', 'r': b'\r', 't': b'\t', '0': b'\0', '\\': b'\\', '"': b'"', "'": b"'", '?': b'?',
           'a': b'\a', 'b': b'\b', 'f': b'\f', 'v': b'\v'}


def unescape(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out += c.encode('utf-8')
            i += 1
            continue
        e = body[i + 1]
        if e == 'x':
            m = re.match(r'[0-9a-fA-F]+', body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in '01234567':
            m = re.match(r'[0-7]{1,3}', body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out += ESCAPES.get(e, e.encode('utf-8'))
            i += 2
    return bytes(out)


TOKEN = re.compile(r'''//[^\n]*|/\*.*?\*/|^\s*\#[^\n]*|'(?:[^'\\\n]|\\.)*'|u8R"([^(\s]*)\((.*?)\)\1"|R"([^(\s]*)\((.*?)\)\3"|(?:u8)?"((?:[^"\\\n]|\\.)*)"|\s+|.''',
                   re.S | re.M)


def literals(text):
    """Runs of adjacent string literals, each run joined into one byte string."""
    run = None
    for m in TOKEN.finditer(text):
        tok = m.group(0)
        if m.group(2) is not None or m.group(4) is not None:
            part = (m.group(2) if m.group(2) is not None else m.group(4)).encode('utf-8')
        elif m.group(5) is not None:
            part = unescape(m.group(5))
        else:
            if tok.isspace() or tok.startswith('//') or tok.startswith('/*'):
                continue
            if run is not None:
                yield run
            run = None
            continue
        run = part if run is None else run + part
    if run is not None:
        yield run


HEADING = re.compile(rb'^\s*(unit|program|library|package)\b', re.I)
TYPE_ITEM = re.compile(rb'^\s*[A-Za-z_]\w*\s*(<[^>]*>)?\s*=[^=]')


def seeds(paths):
    seen = set()
    for path in paths:
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for lit in literals(text):
            if len(lit) < 8 or b';' not in lit:
                continue
            if not HEADING.match(lit):
                # A type written alone ("T = ...") needs its section word.
                if TYPE_ITEM.match(lit):
                    lit = b'type ' + lit
                lit = b'unit Fuzz; interface\n' + lit + b'\nimplementation\nend.\n'
            if lit not in seen:
                seen.add(lit)
                yield lit


def main():
    out, paths = sys.argv[1], sorted(sys.argv[2:])
    data = bytearray()
    count = 0
    for seed in seeds(paths):
        data += b'%d\n' % len(seed) + seed
        count += 1
    if count == 0:
        sys.exit('gen_seed_corpus: no sources found')
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
