#!/usr/bin/env python3
"""Reads a compiled-unit image on its own and prints what a reader rebuilds from it, one line per
item, in the order the reader's lists end up in. Written from the image format alone: integers,
strings, tags, symbol numbering with tag 158, and the unit-level entries. Symbol entries are the
plain variable entries (tag 32) of the tests; anything else it does not know makes it fail.

Usage: unit_image_walker.py IMAGE
"""
import struct
import sys

LEN = [1, 2, 1, 3, 1, 2, 1, 4, 1, 2, 1, 3, 1, 2, 1, 5]


# Record layouts of the tables whose records are alike: u and s integers, b raw bytes, r references.
TABLES = {
    108: None, 147: None, 148: None, 149: None,
    109: ["u", "b", "r"],
    144: ["s", "u"],
    145: ["u", "u", "u"],
    146: ["u", "r", "u", "u", "u"],
    177: ["str", "b", "u"],
    178: ["r", "u", "b", "u", "u", "u", "u"],
}


class Bad(Exception):
    pass


class Walker:
    def __init__(self, data):
        self.d = data
        self.p = 0
        self.flags = 0
        self.sym_cnt = 1
        self.next_index = -1
        self.type_cnt = 1
        self.syms = {}      # index -> name
        self.kinds = {}     # index -> symbol kind of the entries whose kind matters
        self.types = {}     # index -> name of the import that made it

    def byte(self):
        if self.p >= len(self.d):
            raise Bad("past the end")
        b = self.d[self.p]
        self.p += 1
        return b

    def raw32(self):
        if self.p + 4 > len(self.d):
            raise Bad("past the end")
        v = struct.unpack_from("<I", self.d, self.p)[0]
        self.p += 4
        return v

    def _int(self, signed):
        first = self.d[self.p] if self.p < len(self.d) else None
        if first is None:
            raise Bad("past the end")
        n = LEN[first & 15]
        if self.p + n > len(self.d):
            raise Bad("past the end")
        item = self.d[self.p:self.p + n]
        self.p += n
        if n == 5:
            return struct.unpack("<i" if signed else "<I", bytes(item[1:]))[0]
        v = int.from_bytes(bytes(item), "little") >> n
        bits = 7 * n
        if signed and v & (1 << (bits - 1)):
            v -= 1 << bits
        return v

    def u(self):
        return self._int(False)

    def s(self):
        return self._int(True)

    def int64(self):
        if self.p < len(self.d) and self.d[self.p] == 0xFF:
            self.p += 1
            if self.p + 8 > len(self.d):
                raise Bad("past the end")
            v = struct.unpack_from("<q", self.d, self.p)[0]
            self.p += 8
            return v
        return self.s()

    def string(self):
        n = self.byte()
        if n == 0xFF:
            n = self.raw32()
        if self.p + n > len(self.d):
            raise Bad("past the end")
        t = bytes(self.d[self.p:self.p + n]).decode("utf-8", "replace")
        self.p += n
        return t

    # Numbering: a reference to a new index takes the next sequential one.
    def ref(self):
        i = self.u()
        if i == self.sym_cnt:
            self.sym_cnt += 1
        return i

    def new_sym(self, name):
        if self.next_index > 0:
            i = self.next_index
            self.next_index += 1
        else:
            i = self.sym_cnt
            self.sym_cnt += 1
        if i in self.syms:
            raise Bad("second entry for index %d" % i)
        self.syms[i] = name
        return i

    def name_of(self, i):
        return "-" if i == 0 else self.syms.get(i, "?")

    # Code and emitter tables: their records are walked over and checked against the end.
    def table(self, tag):
        if tag == 108:
            n = self.u()
            if self.p + n > len(self.d):
                raise Bad("past the end")
            self.p += n
        elif tag == 149:
            self.string()
            for _ in range(22):
                self.raw32()
        elif tag == 148:
            units = self.u()
            while units > 0:
                routine = self.kinds.get(self.u()) == 10  # its entry came before the table
                if routine:
                    values = "uuuuuuus" if self.flags & 0x8000 else "uuuuu"
                    units -= 2
                else:
                    values = "us"
                    units -= 1
                for v in values:
                    self.u() if v == "u" else self.s()
            if units < 0:
                raise Bad("variable locations")
        elif tag == 147:
            entries, positions = self.u(), self.u()
            seen = 0
            for _ in range(entries):
                self.ref(); self.u(); n = self.u(); self.s()
                for _ in range(n):
                    self.u()
                seen += n
            if seen != positions:
                raise Bad("references fill")
        else:
            for _ in range(self.u()):
                for item in TABLES[tag]:
                    if item == "u":
                        self.u()
                    elif item == "s":
                        self.s()
                    elif item == "b":
                        self.byte()
                    elif item == "str":
                        self.string()
                    else:
                        self.ref()

    def walk(self):
        magic, length, stamp, fp = struct.unpack_from("<IIII", self.d, 0)
        if length != len(self.d):
            raise Bad("length word")
        self.p = 16
        self.string()
        unit_ref = self.ref()
        ns = self.string()
        files, used, modules, delayed, symbols, exports, hpp, special = [], [], [], [], [], [], [], []
        unit_line = None
        current = None  # the open used-unit or module entry: (name, list of import lines)
        level = 0
        while True:
            tag = self.byte()
            if tag == 97:
                break
            if tag == 254:
                self.flags = self.u()
            elif tag == 150:
                unit_line = "unit flags=%x flags2=%x stored=%d" % (self.u(), self.u(), self.s())
            elif 112 <= tag <= 118:
                name = self.string()
                files.append("file %d %s %08x %d" % (tag - 112, name, self.raw32(), self.u()))
            elif tag in (100, 101, 104, 111):
                name = self.string()
                index = self.new_sym(name)  # an entry takes its index before its payload
                flags = self.u() if self.flags & 0x200 else 0
                extra = ("version=%08x" % self.raw32()) if tag in (104, 111) else ("package=%d" % self.u())
                member = self.u()
                imports = []
                entry = ("uses%d %s flags=%x mf=%x %s" % (tag, name, flags, member, extra), imports)
                if index == 1:
                    symbols.insert(0, None)  # the unit's own symbol heads the symbol list
                elif tag in (100, 101):
                    used.append(entry)
                elif tag == 104:
                    modules.append(entry)
                else:
                    delayed.append(entry)
                current = imports
            elif tag in (102, 103, 110, 176):
                if current is None:
                    raise Bad("import outside a used unit")
                name = self.string()
                self.new_sym(name)
                header = self.s() if tag == 110 else None
                version = self.raw32()
                line = "import%d %s version=%08x" % (tag, name, version)
                if tag in (102, 110):
                    self.types[self.type_cnt] = name
                    self.type_cnt += 1
                if header is not None:
                    line += " header=%d" % header
                if tag == 176:
                    line += " bound=@%d" % self.ref()
                current.append([line])
            elif tag == 159:
                if current is None or not current:
                    raise Bad("inline version without an import")
                current[-1].append(" inline=%08x" % self.raw32())
            elif tag == 99:
                if current is None:
                    raise Bad("99 without an open list")
                current = None
            elif tag == 158:
                v = self.s()
                self.next_index = v if v > 0 else -1
            elif tag == 32:
                name = self.string()
                self.new_sym(name)
                flags, member, more = self.u(), self.u(), self.u()
                version = self.raw32() if flags & 0x40 else None
                t = self.u()
                value = self.s() if flags & 0x18 else self.byte()
                bound = self.ref() if level == 0 and member & 0x80 else None
                line = "var %s flags=%x mf=%x more=%x type=%s value=%d" % (
                    name, flags, member, more, self.types.get(t, "-") if t else "-", value)
                if version is not None:
                    line += " version=%08x" % version
                if bound is not None:
                    line += " bound=@%d" % bound
                symbols.append(line)
            elif tag == 40:
                name = self.string()
                self.kinds[self.new_sym(name)] = 10
                flags, rf, link = self.u(), self.u(), self.ref()
                symbols.append("proc %s flags=%x rf=%x overload=@%d" % (name, flags, rf, link))
            elif tag == 105:
                name = self.string()
                exports.append(["export %s sym=@%d ordinal=%d" % (name, self.u(), self.u())])
            elif tag == 160:
                kind = self.byte()
                n = self.u()
                if self.p + n > len(self.d):
                    raise Bad("past the end")
                hpp.append("hpp %d %s" % (kind, bytes(self.d[self.p:self.p + n]).decode()))
                self.p += n
            elif tag == 152:
                kind = self.byte()
                special.append("special %d sym=@%d" % (kind, self.u()))
            elif tag == 106:
                level += 1
            elif tag == 107:
                level -= 1
            elif tag == 157:
                self.p += self.u()
            elif tag in TABLES:
                self.table(tag)
            else:
                raise Bad("tag %d" % tag)
        if self.p != len(self.d):
            raise Bad("bytes after the end tag")
        if 1 not in self.syms or unit_ref != 1:
            raise Bad("no unit symbol")

        def resolve(text):
            out = []
            for word in text.split(" "):
                key, _, val = word.partition("=@")
                out.append(key + "=" + self.name_of(int(val)) if _ else word)
            return " ".join(out)

        lines = ["header magic=%08x stamp=%08x fp=%08x ns=%s unit=%s" % (magic, stamp, fp, ns, self.syms[1])]
        lines.append(unit_line or "unit flags=0 flags2=0 stored=0")
        # Lists the reader prepends to come out in the reverse of the image's order.
        lines += reversed(files)
        for group in (used, modules, delayed):
            for head, imports in reversed(group):
                lines.append(head)
                lines += ["  " + resolve("".join(i)) for i in imports]
        lines += [resolve(s) for s in symbols if s is not None]
        lines += [resolve(e[0]) for e in exports]
        lines += hpp
        lines += [resolve(s) for s in reversed(special)]
        return lines


def main():
    data = open(sys.argv[1], "rb").read()
    try:
        lines = Walker(data).walk()
    except (Bad, struct.error, IndexError) as e:
        print("rejected: %s" % e)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
