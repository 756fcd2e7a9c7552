#!/usr/bin/env python3
"""Walks every record of a 32-bit OMF object module and prints what it holds, one line each.

Exits 1, naming the fault, when a record does not frame (its length runs past the file, a
checksum byte is missing), an index names nothing defined before it, a fixup has no data record
or lies outside it, or the module does not end with MODEND32.

Lines: THEADR name / COMENT class subtype hexbytes / LNAME i name / SEGDEF i attr length name class /
GRPDEF name seg... / EXTDEF i name / COMDEF i name datatype length / PUBDEF group seg name offset /
DATA seg offset hex / FIXUP seg offset M location fixdata frame target / LINNUM seg line:offset... /
LIDATA seg count / MODEND hex / END records.
"""
import sys

NO_CHECKSUM = {(0xA0, 0x01), (0xFB, 0x0C)}


class Fault(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def left(self):
        return len(self.data) - self.at

    def byte(self):
        if self.at >= len(self.data):
            raise Fault("record ends early")
        b = self.data[self.at]
        self.at += 1
        return b

    def word(self):
        return self.byte() | self.byte() << 8

    def dword(self):
        return self.word() | self.word() << 16

    def index(self):
        b = self.byte()
        return (b & 0x7F) << 8 | self.byte() if b & 0x80 else b

    def counted(self):
        n = self.byte()
        if self.left() < n:
            raise Fault("name runs past its record")
        s = self.data[self.at:self.at + n]
        self.at += n
        return s.decode("latin-1")

    def rest(self):
        s = self.data[self.at:]
        self.at = len(self.data)
        return s


def communal_length(r):
    b = r.byte()
    if b <= 0x80:
        return b
    if b == 0x81:
        return r.word()
    if b == 0x84:
        return r.word() | r.byte() << 16
    if b == 0x88:
        return r.dword()
    raise Fault("bad communal length byte %02X" % b)


def walk(data, out):
    at, count = 0, 0
    lnames, segments, externals = [None], [None], [None]
    last_data = None
    ended = False
    while at < len(data):
        if ended:
            raise Fault("records after MODEND32")
        if at + 3 > len(data):
            raise Fault("record header runs past the file")
        rtype = data[at]
        length = data[at + 1] | data[at + 2] << 8
        if at + 3 + length > len(data):
            raise Fault("record %02X at %d runs past the file" % (rtype, at))
        body = data[at + 3:at + 3 + length]
        at += 3 + length
        count += 1
        checksum = True
        if rtype == 0x88 and len(body) >= 3 and (body[1], body[2]) in NO_CHECKSUM:
            checksum = False
        if checksum:
            if not body:
                raise Fault("record %02X without its checksum byte" % rtype)
            if body[-1] != 0:
                raise Fault("checksum byte of record %02X is not 0" % rtype)
            body = body[:-1]
        r = Reader(body)
        if rtype == 0x80:
            out.append("THEADR %s" % r.counted())
        elif rtype == 0x88:
            flags, cls = r.byte(), r.byte()
            sub = r.byte() if cls in (0xFB, 0xA0) else None
            text = r.rest()
            if cls == 0x00:
                out.append("COMENT 00 - %s" % Reader(text).counted())
            else:
                out.append("COMENT %02X %s %s" % (cls, "-" if sub is None else "%02X" % sub, text.hex()))
        elif rtype == 0x96:
            while r.left():
                lnames.append(r.counted())
                out.append("LNAME %d %s" % (len(lnames) - 1, lnames[-1]))
        elif rtype in (0x98, 0x99):
            attr = r.byte()
            seglen = r.dword() if rtype == 0x99 else r.word()
            name, cls, overlay = r.index(), r.index(), r.index()
            if name >= len(lnames) or cls >= len(lnames) or overlay >= len(lnames):
                raise Fault("SEGDEF names an undefined name")
            segments.append(lnames[name])
            out.append("SEGDEF %d %02X %d %s %s%s" % (len(segments) - 1, attr, seglen, lnames[name], lnames[cls],
                                                       " wide" if rtype == 0x99 else ""))
        elif rtype == 0x9A:
            name = r.index()
            segs = []
            while r.left():
                if r.byte() != 0xFF:
                    raise Fault("GRPDEF entry without FF")
                s = r.index()
                if s >= len(segments):
                    raise Fault("GRPDEF names an undefined segment")
                segs.append(str(s))
            out.append("GRPDEF %s %s" % (lnames[name], " ".join(segs)))
        elif rtype == 0x8C:
            while r.left():
                name = r.counted()
                r.index()
                externals.append(name)
                out.append("EXTDEF %d %s" % (len(externals) - 1, name))
        elif rtype == 0xB0:
            while r.left():
                name = r.counted()
                r.index()
                dtype = r.byte()
                n = communal_length(r)
                externals.append(name)
                out.append("COMDEF %d %s %d %d" % (len(externals) - 1, name, dtype, n))
        elif rtype == 0x91:
            group, seg = r.index(), r.index()
            if seg >= len(segments):
                raise Fault("PUBDEF names an undefined segment")
            while r.left():
                name = r.counted()
                offset = r.dword()
                r.index()
                out.append("PUBDEF %d %d %s %d" % (group, seg, name, offset))
        elif rtype in (0xA0, 0xA1):
            seg = r.index()
            offset = r.dword() if rtype == 0xA1 else r.word()
            if seg < 0x4000 and seg >= len(segments):
                raise Fault("LEDATA for an undefined segment")
            if seg > 0x4000 and seg - 0x4000 >= len(externals):
                raise Fault("LEDATA for an undefined communal")
            payload = r.rest()
            if len(payload) > 1024:
                raise Fault("LEDATA of more than 1024 bytes")
            last_data = (seg, offset, len(payload))
            out.append("DATA %d %d %s%s" % (seg, offset, payload.hex(), " wide" if rtype == 0xA1 else ""))
        elif rtype == 0x9D:
            if last_data is None:
                raise Fault("FIXUPP32 without a data record")
            seg, base, size = last_data
            while r.left():
                b1 = r.byte()
                if not b1 & 0x80:
                    raise Fault("THREAD subrecords are not written")
                b2 = r.byte()
                m = b1 >> 6 & 1
                loc = b1 >> 2 & 0x0F
                offset = (b1 & 3) << 8 | b2
                fixdata = r.byte()
                fmethod = fixdata >> 4 & 7
                frame = r.index() if fmethod < 3 else "-"
                tmethod = fixdata & 3
                target = r.index()
                if not fixdata & 4:
                    r.dword()
                field = 6 if loc == 11 else 4
                if offset + field > size:
                    raise Fault("fixup at %d outside its %d data bytes" % (offset, size))
                if tmethod == 2 and target >= len(externals):
                    raise Fault("fixup to an undefined external %d" % target)
                if tmethod == 0 and target < 0x4000 and target >= len(segments):
                    raise Fault("fixup to an undefined segment %d" % target)
                out.append("FIXUP %d %d %d %d %02X %s %d" % (seg, base + offset, m, loc, fixdata, frame, target))
        elif rtype == 0x95:
            r.index()
            seg = r.index()
            entries = []
            while r.left():
                entries.append("%d:%d" % (r.word(), r.dword()))
            out.append("LINNUM %d %s" % (seg, " ".join(entries)))
        elif rtype in (0xA2, 0xA3):
            seg = r.index()
            wide = rtype == 0xA3
            r.dword() if wide else r.word()
            repeat = r.dword() if wide else r.word()
            blocks = r.word()
            inner = r.dword() if wide else r.word()
            if blocks != 1 or inner != 1 or r.word() != 0 or r.byte() != 1 or r.byte() != 0 or r.left():
                raise Fault("LIDATA is not one block of zero bytes")
            out.append("LIDATA %d %d" % (seg, repeat))
        elif rtype == 0x8B:
            out.append("MODEND %s" % r.rest().hex())
            ended = True
        else:
            raise Fault("unknown record type %02X" % rtype)
        if r.left():
            raise Fault("record %02X has %d bytes left over" % (rtype, r.left()))
    if not ended:
        raise Fault("no MODEND32")
    out.append("END %d" % count)


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    out = []
    try:
        walk(data, out)
    except Fault as fault:
        print("\n".join(out))
        print("FAULT %s" % fault)
        return 1
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
