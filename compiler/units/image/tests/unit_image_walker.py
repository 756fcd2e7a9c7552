#!/usr/bin/env python3
"""Reads a compiled-unit image on its own and prints what a reader rebuilds from it, one line per
item, in the order the reader's lists end up in. Written from the image format alone: integers,
strings, tags, symbol numbering with tag 158, and the unit-level entries. Symbol entries are the
plain variable entries (tag 32) of the tests; anything else it does not know makes it fail.

With --entries the symbol entries are the real ones (every kind that a symbol list, a member list
or a generic parameter list holds, routines with their parameters and locals, constants, attribute
lists, the unit's instantiated types) and type entries are the symbol tests' stand-in: tag 64, the
form byte and the size, then for structured forms the member list (an interface first with its
flags byte), then for forms that may be generic (6, 7, 8, 10, 18 to 21, 25, 27) a byte and, when it
is 1, a parameter list. It then prints one line per symbol entry, "kind name", sorted.

With --types the type entries are the real ones (tags 64 to 91: the common header and the payload
of each form, with interface lists, member lists, generic descriptors and variant parts) and it
prints one line per named type, sorted: its name, form, header word and size, then what its form
stores, type references by the name of the type they reach.

Usage: unit_image_walker.py [--entries | --types] IMAGE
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


TAG_OF_KIND = [32, 33, 34, 35, 36, 50, 55, 37, 38, 39, 40, 0, 52, 41, 44, 45, 46, 47, 48, 49, 42, 43, 0, 51, 0, 53,
               54]
KIND_OF_TAG = {t: k for k, t in enumerate(TAG_OF_KIND) if t}

TYPE_TAGS = [64, 65, 66, 81, 67, 68, 69, 88, 70, 71, 72, 86, 73, 74, 75, 82, 85, 91, 84, 76, 77, 78, 83, 79, 80, 87, 89,
             90]
FORM_OF_TYPE_TAG = {t: f for f, t in enumerate(TYPE_TAGS)}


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

    # Tag 158: the index of the next entry, or sequential numbering again.
    def explicit_index(self):
        v = self.s()
        self.next_index = v if v > 0 else -1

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

    # ---- real symbol entries (--entries) ----

    def peek(self):
        if self.p >= len(self.d):
            raise Bad("past the end")
        return self.d[self.p]

    def skip(self, n):
        if n < 0 or self.p + n > len(self.d):
            raise Bad("past the end")
        self.p += n

    def const(self):
        self.u()  # the type
        kind, length = self.u(), self.u()
        ok = {0: length == 0, 1: length > 12, 2: length > 4, 3: length == 10, 4: True, 5: length > 12}
        if kind not in ok or not ok[kind]:
            raise Bad("constant kind %d length %d" % (kind, length))
        if kind == 0:
            self.s()
        else:
            self.skip(length)

    def text(self):
        self.skip(self.u())

    def attributes(self):
        if self.byte() != 156:
            raise Bad("attribute list")
        end = 255 if self.flags & 0x2 else 15
        while True:
            key = self.byte()
            if key == end:
                return
            if key > 22:
                raise Bad("attribute key %d" % key)
            if key not in (1, 6, 7, 9, 14, 15, 16, 17, 18, 19, 20, 21):
                continue  # keys without a payload
            if self.u() == 0:
                raise Bad("attribute without an owner")
            if key == 1:
                flags = self.u()
                if flags & 0x800000:
                    self.u()
                if flags & 0x1:
                    self.text()
                if flags & 0x80000000:
                    for _ in range(self.u()):
                        self.ref(); self.u(); self.u()
                        for _ in range(self.u()):
                            how = self.u()
                            if how == 0:
                                self.const()
                            elif how == 1:
                                self.u(); self.ref()
                            else:
                                raise Bad("argument kind %d" % how)
                if flags & 0x40000:
                    raise Bad("a stored body")
                if flags & 0x80000:
                    self.u()
            elif key == 6:
                self.u(); self.u(); self.ref()
            elif key == 7:
                self.ref(); self.ref(); self.u()
            elif key == 9:
                self.u()
            elif key == 14:
                self.u(); self.u()
            elif key == 15:
                for _ in range(self.u()):
                    self.u()
            elif key == 16:
                self.ref(); self.u()
            elif key in (17, 18):
                self.ref()
            elif key == 19:
                if self.u() >= 4:
                    self.u(); self.text(); self.text(); self.text()
            elif key == 20:
                self.u()
                for _ in range(self.u()):
                    kind = self.u()
                    self.u()
                    if kind == 0:
                        self.u(); self.text()
                    else:
                        self.u()
            elif key == 21:
                self.u(); self.u()

    def maybe_attributes(self):
        if self.p < len(self.d) and self.d[self.p] == 156:
            self.attributes()

    def prefix(self, tag, entries, in_list):
        kind = KIND_OF_TAG.get(tag)
        if kind is None:
            raise Bad("symbol tag %d" % tag)
        name = self.string()
        self.kinds[self.new_sym(name)] = kind
        flags, member, more = self.u(), self.u(), self.u()
        if more > 0xFFFF:
            raise Bad("flag values")
        if in_list and flags & 0x40 and kind != 13:
            self.raw32()
        entries.append("%d %s" % (kind, name))
        return kind, flags, member

    def routine(self, kind, name, flags, entries):
        if kind == 13:
            self.s()
        elif flags & 0x18:
            self.u()
        else:
            self.byte()
        first = name.encode("utf-8")[:1]
        self.u()
        if self.flags & 0x2000:
            self.byte()
        if not first or (first[0] <= ord(".") and first != b"&"):
            return
        rflags = self.u()
        self.u(); self.u()
        if rflags == 0 and self.peek() == 99:
            self.byte()
            return
        if 129 <= self.peek() <= 133:
            self.byte()
        if self.peek() == 182:
            self.byte(); self.ref()
        if self.peek() == 99:
            self.byte()
            return
        self.nested(entries, routine=True)

    # A routine's parameters and locals or a namespace's members, up to their 99.
    def nested(self, entries, routine):
        self.level += 1 if routine else 0
        while True:
            tag = self.byte()
            if tag == 99:
                break
            if tag == 106:
                self.level += 1
            elif tag == 107:
                self.level -= 1
            elif tag == 158:
                self.explicit_index()
            elif tag == 154:
                self.ref(); self.ref()
            elif 32 <= tag <= 55:
                self.list_entry(tag, entries)
            else:
                raise Bad("tag %d in a nested list" % tag)
        if self.level > 0:
            self.level -= 1

    def list_entry(self, tag, entries):
        level = self.level
        kind, flags, member = self.prefix(tag, entries, True)
        name = entries[-1].split(" ", 1)[1]
        if kind in (0, 1, 2, 3, 5, 6, 8, 9, 23):
            self.u()
            self.s() if flags & 0x18 else self.byte()
        elif kind == 4:
            self.u()
            self.s() if flags & 0x01 else self.ref()
        elif kind == 7:
            self.const()
        elif kind in (10, 12, 13, 26):
            self.routine(kind, name, flags, entries)
        elif kind == 20:
            self.u()
            if self.flags & 0x10000:
                self.u() if flags & 0x18 else self.byte()
        elif kind == 21:
            pass
        elif kind == 25:
            self.ref()
            level = -1
            if self.peek() == 99:
                self.byte()
            else:
                self.nested(entries, routine=False)
        else:
            raise Bad("kind %d in a symbol list" % kind)
        if level == 0 and member & 0x80 and kind != 10:
            self.ref()
        self.maybe_attributes()

    def shared(self):
        if self.u() == 0 or self.byte() != 99:
            raise Bad("shared list")

    def members(self, form, intf_flags, entries):
        tag = self.byte()
        if tag == 163:
            self.shared()
            return
        while True:
            if tag == 158:
                self.explicit_index()
                tag = self.byte()
                continue
            if tag > 50:
                if tag != 99:
                    raise Bad("member list closed by %d" % tag)
                return
            kind, flags, member = self.prefix(tag, entries, False)
            if kind in (5, 15):
                self.u(); self.ref()
            elif kind == 7:
                self.const()
            elif kind == 14:
                self.u(); self.s()
            elif kind in (16, 17, 18):
                self.s()
                if form == 18:
                    self.s(); self.u()
                else:
                    if self.ref():
                        how = self.byte()
                        if how == 1:
                            self.u()
                        elif how == 2:
                            self.u()
                        elif how != 0:
                            raise Bad("implementing routine form %d" % how)
                    else:
                        self.u()
            elif kind == 19:
                self.u(); self.s()
                if form == 18 and intf_flags & 0x2:
                    self.s()
                else:
                    self.s()
                    for _ in range(5):
                        self.ref()
                    self.s()
            elif kind == 20:
                self.u()
            else:
                raise Bad("kind %d in a member list" % kind)
            self.maybe_attributes()
            tag = self.byte()

    def params(self, entries):
        tag = self.byte()
        if tag == 163:
            self.shared()
            return
        while tag != 99:
            if tag == 158:
                self.explicit_index()
            else:
                self.prefix(tag, entries, False)
                self.u()
                self.maybe_attributes()
            tag = self.byte()

    def stand_in_type(self, entries):
        form = self.byte()
        if form > 27:
            raise Bad("form %d" % form)
        self.u()
        self.type_cnt += 1
        if form in (8, 18, 20, 21, 25):
            intf_flags = self.byte() if form == 18 else 0
            self.members(form, intf_flags, entries)
        if form in (6, 7, 8, 10, 18, 19, 20, 21, 25, 27) and self.byte():
            if self.byte() != 166:
                raise Bad("parameter list")
            self.params(entries)

    # ---- real type entries (--types) ----

    # A type reference, printed once every entry is read.
    def type_ref(self):
        return "@T%d" % self.u()

    def type_list(self):
        return [self.type_ref() for _ in range(self.u())]

    def generic_info(self, entries):
        if self.p >= len(self.d) or self.peek() != 165:
            return
        self.byte()
        if self.peek() == 168:
            self.byte(); self.ref()
        elif self.peek() == 166:
            self.byte(); self.params(entries)
        if self.p < len(self.d) and self.peek() == 167:
            self.byte(); self.type_ref(); self.type_list()

    def interface_list(self):
        out = ""
        n = self.u()
        for _ in range(n):
            intf = self.type_ref()
            self.u()
            through = self.s()
            if through < -1 or through >= n:
                raise Bad("interface position %d" % through)
            if self.flags & 0x800:
                for _ in range(self.u()):
                    self.u(); self.u()
                    named = self.byte()
                    if named > 1:
                        raise Bad("resolution name byte %d" % named)
                    if named:
                        self.string()
            out += " intf=%s@%d" % (intf, self.u())
            if self.flags & 0x800:
                self.u()
        return out

    def member_names(self, form, intf_flags, entries):
        before = len(entries)
        self.members(form, intf_flags, entries)
        return " {" + ",".join(e.split(" ", 1)[1] for e in entries[before:]) + "}"

    # Variant parts in the reader's order: it prepends what the writer wrote last first.
    def variant_parts(self, depth=0):
        if depth > 256:
            raise Bad("variant parts nested too deep")
        parts = []
        while True:
            tag = self.byte()
            if tag == 162:
                return "".join(parts)
            if tag != 161:
                raise Bad("variant part tag %d" % tag)
            value = self.s()
            self.u(); self.u(); self.u()
            selectors = [self.s() for _ in range(self.u())]
            nested = ""
            if self.peek() == 161:
                nested = self.variant_parts(depth + 1)
            elif self.byte() != 162:
                raise Bad("variant part not closed")
            parts.insert(0, "(%d {%s}%s)" % (value, "".join("%d," % v for v in selectors), nested))

    def struct_flags(self):
        return self.u() if self.flags & 0x20 else 2

    def type_entry(self, tag, entries):
        form = FORM_OF_TYPE_TAG[tag]
        index = self.type_cnt
        self.type_cnt += 1
        head, size, name = self.s() & 0xFFFFFFFF, self.s(), self.ref()
        self.type_ref()  # the context type
        line = "form=%d head=%d size=%d" % (form, head, size)
        if form == 0:
            if self.flags & 0x1000:
                self.byte()
        elif form in (1, 2, 3, 4, 5, 11):
            eflags = None
            if form == 4:
                self.ref()
                eflags = self.u()
            base = self.type_ref()
            low, high, mask = self.int64(), self.int64(), self.u()
            line += " base=%s %d..%d mask=%d" % (base, low, high, mask)
            if form == 4:
                line += " eflags=%d" % eflags
                if eflags & 0x2:
                    self.u()
                self.generic_info(entries)
        elif form == 6:
            line += " to=%s math=%d" % (self.type_ref(), self.s())
            self.generic_info(entries)
        elif form == 7:
            line += " of=%s" % self.type_ref()
            self.s()
            self.generic_info(entries)
        elif form in (8, 25):
            sflags = self.struct_flags()
            self.byte(); self.byte()
            parent = self.type_ref()
            self.s()
            isize = self.s()
            self.ref()
            virt = self.s()
            self.s(); self.u()
            cflags = self.u()
            self.u()
            if cflags & 0x8:
                self.s()
                for _ in range(self.s()):
                    self.s()
            if form == 25:
                self.type_ref(); self.type_ref()
            line += " sflags=%d parent=%s isize=%d virt=%d cflags=%d" % (sflags, parent, isize, virt, cflags)
            line += self.interface_list() + self.member_names(form, 0, entries)
            self.generic_info(entries)
        elif form == 9:
            line += " of=%s word=%d" % (self.type_ref(), self.u())
            self.generic_info(entries)
        elif form == 10:
            rflags, result = self.u(), self.type_ref()
            cc = 0
            if 129 <= self.peek() <= 133:
                cc = self.byte() - 128
            line += " rf=%d res=%s cc=%d" % (rflags, result, cc)
            self.generic_info(entries)
            self.nested(entries, routine=False)
            while self.p < len(self.d) and self.peek() == 154:
                self.byte(); self.ref(); self.ref()
        elif form == 12:
            b = self.byte()
            if b == 5:
                kind, word = 4, 1
            elif b & 0x80:
                kind, word = b & 0x7F, self.s()
            else:
                kind, word = b, 0
            line += " kind=%d word=%d" % (kind, word)
        elif form == 13:
            first = self.byte()
            line += " of=%s first=%d" % (self.type_ref(), first)
        elif form in (14, 15, 16, 17, 19):
            self.byte()
            line += " of=%s index=%s" % (self.type_ref(), self.type_ref())
            if form == 19:
                self.generic_info(entries)
            else:
                self.u()
        elif form == 18:
            sflags, parent, methods = self.struct_flags(), self.type_ref(), self.s()
            self.skip(16)
            iflags = self.u()
            self.u()
            line += " sflags=%d parent=%s methods=%d iflags=%d" % (sflags, parent, methods, iflags)
            line += self.interface_list() + self.member_names(form, iflags, entries)
            self.generic_info(entries)
        elif form == 20:
            sflags = self.struct_flags()
            self.byte(); self.byte(); self.u()
            rtti, related = self.u(), self.type_ref()
            line += " sflags=%d rtti=%d related=%s" % (sflags, rtti, related)
            line += self.interface_list() + self.member_names(form, 0, entries)
            self.generic_info(entries)
            parts = self.variant_parts() if self.p < len(self.d) and self.peek() == 161 else ""
            line += " parts=" + parts
        elif form == 21:
            sflags = self.struct_flags()
            self.byte(); self.byte()
            parent = self.type_ref()
            self.s(); self.ref()
            virt = self.s()
            if self.flags & 0x20000:
                self.u()
            line += " sflags=%d parent=%s virt=%d" % (sflags, parent, virt)
            line += self.member_names(form, 0, entries)
            self.generic_info(entries)
        elif form == 22:
            line += " kind=%d" % self.u()
        elif form == 23:
            line += " of=%s" % self.type_ref()
            self.generic_info(entries)
        elif form == 26:
            if not self.flags & 0x100:
                self.type_ref()
            self.type_list(); self.u()
        elif form == 27:
            if self.flags & 0x4000:
                self.ref(); self.type_ref(); self.type_list()
            if self.flags & 0x400:
                self.type_ref()
        self.type_lines.append((index, name, line))

    def type_name(self, index):
        if index == 0:
            return "-"
        if index in self.types:
            return self.types[index]
        for i, name, line in self.type_lines:
            if i == index:
                if name:
                    return self.name_of(name)
                form, size = line.split(" ")[0][5:], line.split(" ")[2][5:]
                return "#%s/%s" % (form, size)
        return "?"

    def walk_types(self):
        self.type_lines = []
        self.real_types = True
        self.walk_entries()
        out = []
        for index, name, line in self.type_lines:
            if not name:
                continue
            words = []
            for word in line.split(" "):
                at = word.find("@T")
                if at >= 0:
                    end = at + 2
                    while end < len(word) and word[end].isdigit():
                        end += 1
                    word = word[:at] + self.type_name(int(word[at + 2:end])) + word[end:]
                words.append(word)
            out.append(self.name_of(name) + " " + " ".join(words))
        return sorted(out)

    def walk_entries(self):
        self.p = 16
        self.level = 0
        self.string()
        self.ref()
        self.string()
        entries = []
        current = None
        while True:
            tag = self.byte()
            if tag == 97:
                break
            if tag == 254:
                self.flags = self.u()
            elif tag == 150:
                self.u(); self.u(); self.s()
            elif 112 <= tag <= 118:
                self.string(); self.raw32(); self.u()
            elif tag in (100, 101, 104, 111):
                self.new_sym(self.string())
                if self.flags & 0x200:
                    self.u()
                self.raw32() if tag in (104, 111) else self.u()
                self.u()
                current = True
            elif tag in (102, 103, 110, 176):
                self.new_sym(self.string())
                if tag == 110:
                    self.s()
                self.raw32()
                if tag in (102, 110):
                    self.type_cnt += 1
                if tag == 176:
                    self.ref()
            elif tag == 99:
                if current is None:
                    raise Bad("99 without an open list")
                current = None
            elif tag == 158:
                self.explicit_index()
            elif tag == 106:
                self.level += 1
            elif tag == 107:
                self.level -= 1
            elif 32 <= tag <= 55:
                self.list_entry(tag, entries)
            elif tag in FORM_OF_TYPE_TAG and getattr(self, "real_types", False):
                self.type_entry(tag, entries)
            elif tag == 64:
                self.stand_in_type(entries)
            elif tag == 166:
                self.params(entries)
            elif tag == 169:
                if not self.flags & 0x40000:
                    raise Bad("instance list without its format bit")
                self.u()
            elif tag == 156:
                self.p -= 1
                self.attributes()
            elif tag == 105:
                self.string(); self.u(); self.u()
            elif tag == 157:
                self.skip(self.u())
            elif tag in TABLES:
                self.table(tag)
            else:
                raise Bad("tag %d" % tag)
        if self.p != len(self.d):
            raise Bad("bytes after the end tag")
        if self.level != 0:
            raise Bad("level %d at the end" % self.level)
        return sorted(entries)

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
                self.explicit_index()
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
    option = sys.argv[1]
    data = open(sys.argv[-1], "rb").read()
    try:
        walker = Walker(data)
        if option == "--entries":
            lines = walker.walk_entries()
        elif option == "--types":
            lines = walker.walk_types()
        else:
            lines = walker.walk()
    except (Bad, struct.error, IndexError) as e:
        print("rejected: %s" % e)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
