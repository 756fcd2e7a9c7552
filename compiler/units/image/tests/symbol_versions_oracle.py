#!/usr/bin/env python3
"""An independent port of the interface-version algorithm, for the tests of the compiler's own.

Input (a file named on the command line): a dump of records, one per line, fields separated by
spaces, each field key=value; lists are comma-separated, '-' is none.

  A <0|1>                      names hash with '@' for their first character (System's rule)
  T id=.. form=.. size=.. sym=.. [form fields]
  S id=.. kind=.. flags=.. mflags=.. ex=.. name=<hex> type=.. slot=.. no=.. val=.. blk=<hex|-> own=<0|1> ver=..
    [next=..] [impl=..] [over=..] [read=.. write=.. stored=.. index=.. default=..] [hash=<0|1>]
  U list=<symbol ids in the unit's declaration order> unit=<id|-> copies=<id:typeid,...>
  O <hex of an options record> x86=<0|1>

Output: "id version" for every symbol whose version the unit's computation set, then "options
<fingerprint>" for every O line.
"""

import sys

M = 0xFFFFFFFF


def u32(x):
    return x & M


def s16(x):
    x &= 0xFFFF
    return x - 0x10000 if x & 0x8000 else x


class Tables:
    def __init__(self):
        self.seed = 1
        self.kind = [0] * 27
        self.form = [0] * 28
        for k in range(27):
            self.kind[k] = self.draw()
        for f in list(range(0, 7)) + list(range(8, 17)) + list(range(18, 28)) + [7, 17]:
            self.form[f] = self.draw()
        self.kind[20] = 0
        self.kind[11] = self.kind[10]
        self.kind[12] = self.kind[11]

    def draw(self):
        self.seed = u32(self.seed * 1664525 + 1)
        if self.seed == 0:
            raise SystemExit("U: seed reached 0")
        return self.seed


TAB = Tables()


def data_version(bs):
    h = 0
    for b in bs:
        h = u32(h * 17 + b)
    return h


def name_version(bs):
    out = bytearray()
    for b in bs:
        if b == 0:
            break
        out.append(b)
    return data_version(out)


class Rec:
    def __init__(self, fields):
        self.f = fields

    def get(self, key, default=None):
        return self.f.get(key, default)

    def num(self, key, default=0):
        v = self.f.get(key)
        if v is None or v == '-':
            return default
        return int(v, 0)

    def ref(self, key):
        v = self.f.get(key)
        return None if v is None or v == '-' else v

    def refs(self, key):
        v = self.f.get(key)
        if v is None or v in ('-', ''):
            return []
        return v.split(',')


class Port:
    def __init__(self, lines):
        self.types = {}
        self.syms = {}
        self.at_rule = False
        self.unit = None
        self.options = []
        for line in lines:
            words = line.split()
            if not words:
                continue
            tag = words[0]
            if tag == 'A':
                self.at_rule = words[1] == '1'
                continue
            if tag == 'O':
                self.options.append((bytes.fromhex(words[1]), words[2] == 'x86=1'))
                continue
            fields = dict(p.split('=', 1) for p in words[1:])
            if tag == 'T':
                self.types[fields['id']] = Rec(fields)
            elif tag == 'S':
                r = Rec(fields)
                r.name = bytes.fromhex(fields['name']) if fields['name'] != '-' else b''
                r.version = r.num('ver')
                r.flags = r.num('flags')
                self.syms[fields['id']] = r
            elif tag == 'U':
                self.unit = Rec(fields)
        self.stack = []  # [symbol id, type id, level]
        self.rec_level = 0
        self.version_sum = 0
        self.assigned = set()

    # ---- helpers ----
    def T(self, tid):
        return self.types[tid] if tid else None

    def S(self, sid):
        return self.syms[sid] if sid else None

    def decl_name_version(self, name):
        if name and self.at_rule:
            return name_version(b'@' + name[1:])
        return name_version(name)

    def set_version(self, sid, v):
        self.syms[sid].version = u32(v)
        self.assigned.add(sid)

    # ---- building blocks ----
    def generic_type_list(self, tids):
        h = 0
        for t in tids:
            h = u32((h + self.type_version(t)) * 3)
        return h

    def generic_param_list(self, sids):
        h = 0
        for p in sids:
            ps = self.S(p)
            pt = self.T(ps.ref('type'))
            flags = pt.num('cflags') if pt is not None and pt.num('form') == 26 else 0
            cons = pt.refs('constraints') if pt is not None and pt.num('form') == 26 else []
            h = u32((h + name_version(ps.name) + 13 * flags + 17 * self.generic_type_list(cons)) * 3)
        return h

    def generic_info(self, t):
        v = 0
        if t.refs('gparams'):
            v += 5 * self.generic_param_list(t.refs('gparams'))
        if t.ref('gtype'):
            v += 7 * self.type_version(t.ref('gtype'))
        if t.refs('gargs'):
            v += 11 * self.generic_type_list(t.refs('gargs'))
        return u32(v)

    def const_value(self, tid, sym):
        t = self.T(tid)
        val = sym.num('val')
        blk = sym.get('blk', '-')
        data = None if blk == '-' else bytes.fromhex(blk)
        if t is None:
            return u32(val)
        f = t.num('form')
        if f == 27 and t.ref('gtype'):
            f = self.T(t.ref('gtype')).num('form')
        size = t.num('size')
        if f <= 10 or f == 18:
            if size > 4 and data is not None:
                return data_version(data[:size])
            return u32(val)
        if data is None:
            return 0
        if f == 12:
            return data_version(data[:10])
        # strings: the dump carries their characters (2 bytes each for the wide forms)
        if f in (15, 16, 17):
            return data_version(data)
        return data_version(data[:size])

    def enum_version(self, tid):
        t = self.T(tid)
        h = 0
        c = t.ref('first')
        while c:
            cs = self.S(c)
            if cs.num('kind') != 7 or cs.ref('type') != tid:
                break
            h = u32(h + 5 * self.decl_name_version(cs.name) + 7 * self.const_value(cs.ref('type'), cs))
            h = u32(h * 3)
            c = cs.ref('next')
        return h

    def def_param(self, t, param, const):
        params = t.refs('params')
        i = params.index(param) + 1 if param in params else len(params) + 1
        d = self.S(const)
        return u32(3 * i + 5 * self.type_version(d.ref('type')) + 7 * self.const_value(d.ref('type'), d))

    def proc_version(self, tid, clear_overload=False):
        t = self.T(tid)
        if t is None or t.num('form') == 0:
            return 0
        if t.num('form') != 10:
            raise SystemExit('U: not a procedure type')
        flags = t.num('pflags')
        if clear_overload:
            flags &= ~0x800
        v = u32(self.type_version(t.ref('result')) + 59 * t.num('cc') + 61 * (flags & 0x6000000))
        for p in t.refs('params'):
            ps = self.S(p)
            k = ps.num('kind')
            if k not in (1, 2):
                break
            v = u32(v + self.type_version(ps.ref('type')) + TAB.kind[k])
            if k == 2:
                v = u32(v + (ps.flags & 0xC2))
            v = u32(v * 5)
        v = u32(v + 67 * (flags & 0x48831))
        for entry in t.refs('defaults'):
            param, const = entry.split(':')
            v = u32((v + 71 * self.def_param(t, None if param == '-' else param, const)) * 73)
        v = u32(v + 53 * self.generic_info(t))
        return v

    def prop_accessor(self, sid):
        if not sid:
            return 0
        a = self.S(sid)
        if a.name:
            return name_version(a.name)
        k = a.num('kind')
        if k == 16:
            return u32(97 * s16(a.num('slot')))
        if k == 6:
            return 89
        if k == 14:
            return u32(101 * a.num('val'))
        raise SystemExit('U: accessor kind %d' % k)

    def rec_version(self, tid):
        t = self.T(tid)
        form = t.num('form')
        intf = form == 18
        dispatch = intf and (t.num('agg') & 2) != 0
        v = u32(53 * self.generic_info(t))
        for m in t.refs('members'):
            ms = self.S(m)
            k = ms.num('kind')
            impl = ms.ref('impl')
            if ms.name[:1] in (b'$', b':', b'@'):
                if k in (16, 17, 18) and not intf and impl:
                    self.set_version(impl, 0)
                continue
            v = u32(v + 3 * TAB.kind[k] + 7 * name_version(ms.name) + 11 * ms.flags + 13 * ms.num('mflags'))
            mt = ms.ref('type')
            if k in (5, 15, 20):
                v = u32(v + 17 * self.type_version(mt))
            elif k == 7:
                v = u32(v + 17 * self.type_version(mt) + 19 * self.const_value(mt, ms))
            elif k == 14:
                v = u32(v + 17 * self.type_version(mt) + 19 * ms.num('val'))
            elif k in (16, 17, 18):
                if not intf and impl:
                    self.set_version(impl, ms.num('no') & 0xFFFF)
                v = u32(v + 17 * self.type_version(mt) + 19 * s16(ms.num('slot')))
            elif k == 19:
                if dispatch:
                    v = u32(v + 17 * self.type_version(mt) + 19 * s16(ms.num('slot')))
                else:
                    v = u32(v + 17 * self.prop_accessor(ms.ref('read')) + 19 * self.prop_accessor(ms.ref('write')) +
                            23 * self.prop_accessor(ms.ref('stored')) + 37 * ms.num('index') +
                            41 * ms.num('default', 0x80000000))
            else:
                raise SystemExit('U: member kind %d' % k)
            v = u32(v * 5)
        if t.ref('anc'):
            v = u32(v + 59 * self.type_version(t.ref('anc')))
        if not intf:
            v = u32(v + 67 * t.num('align'))
        v = u32(v + 71 * t.num('rtti'))
        return v

    def interface_list(self, entries):
        h = 0
        for e in entries:
            it, word = e.split(':')
            h = u32((h + self.type_version(it) + int(word, 0)) * 43)
        return h

    def ordinal(self, tid, t):
        base = t.ref('base')
        v = 0 if base is None or base == tid else self.type_version(base)
        low = t.num('low') & M
        high = t.num('high') & M
        return u32(v + 23 * (17 * low + high) + t.num('size'))

    def calc_type(self, tid):
        t = self.T(tid)
        f = t.num('form')
        v = 0
        if f in (1, 2, 3, 5):
            v = self.ordinal(tid, t)
        elif f == 4:
            v = self.ordinal(tid, t)
            if t.ref('base') == tid:
                v = u32(v + self.enum_version(tid))
        elif f in (6, 7, 9, 23):
            v = u32(self.type_version(t.ref('target')) + 53 * self.generic_info(t))
        elif f == 8:
            v = u32((self.interface_list(t.refs('intfs')) if t.refs('intfs') else 0) + self.rec_version(tid) +
                    79 * (t.num('cls') & 0x44))
        elif f == 10:
            v = self.proc_version(tid)
        elif f == 12:
            v = u32(t.num('rkind') + t.num('scale'))
        elif f == 13:
            v = self.type_version(t.ref('elem')) if t.ref('elem') else 0
        elif f == 14:
            v = u32(t.num('size'))
        elif f in (18, 21):
            v = self.rec_version(tid)
        elif f == 19:
            v = u32(41 * self.type_version(t.ref('elem')) + self.type_version(t.ref('index')) +
                    53 * self.generic_info(t))
        elif f == 20:
            v = u32((self.interface_list(t.refs('intfs')) if t.refs('intfs') else 0) + self.rec_version(tid) +
                    83 * t.num('agg'))
        elif f == 25:
            v = u32(self.rec_version(tid) + 79 * (t.num('cls') & 0x44) + self.type_version(t.ref('helped')))
        elif f == 26:
            o = self.T(t.ref('owner'))
            owner_v = 0
            if o is not None:
                osym = self.S(o.ref('sym'))
                local = (o.num('form') == 10 and not (o.num('pflags') & 0x10) and (o.num('pflags') & 0x5) and
                         (osym is None or osym.num('kind') != 20))
                if not local and osym is not None and not osym.name.startswith(b'.'):
                    owner_v = self.type_version(t.ref('owner'))
            own = self.S(t.ref('sym'))
            v = u32(owner_v + 19 * ((own.num('no') & 0xFFFF) if own is not None else 0))
        elif f == 27:
            v = u32(self.type_version(t.ref('gtype')) + self.generic_type_list(t.refs('gargs')) +
                    (11 * self.generic_param_list(t.refs('gparams')) if t.refs('gparams') else 0))
        return u32(v + TAB.form[f])

    def level_of(self, tid):
        for sid, t, level in reversed(self.stack):
            if t == tid:
                return level
        return self.rec_level

    def type_version(self, tid):
        if not tid:
            return 0
        t = self.T(tid)
        sid = t.ref('sym')
        s = self.S(sid)
        if s is None or s.name.startswith(b'.') or t.num('form') in (26, 27):
            return self.calc_type(tid)
        if s.flags & 0x4:
            return s.version
        if s.flags & 0x1:
            level = self.level_of(tid)
            if level < self.rec_level:
                self.rec_level = level
            return s.version
        return self.new_named(tid, sid)

    def new_named(self, tid, sid):
        s = self.S(sid)
        self.set_version(sid, self.decl_name_version(s.name))
        s.flags = (s.flags & ~0x4) | 0x1
        saved_level, saved_sum = self.rec_level, self.version_sum
        self.version_sum = 0
        level = self.stack[-1][2] + 1 if self.stack else 0
        self.rec_level = level
        self.stack.append([sid, tid, level])
        c = self.calc_type(tid)
        if level > self.rec_level:
            self.rec_level = min(self.rec_level, saved_level)
            self.version_sum = u32(self.version_sum + saved_sum + c)
            return s.version
        total = u32(c + self.version_sum)
        self.version_sum, self.rec_level = saved_sum, saved_level
        while True:
            top_sid, _, _ = self.stack.pop()
            top = self.S(top_sid)
            self.set_version(top_sid, top.version + total)
            top.flags = (top.flags & ~0x1) | 0x4
            if top_sid == sid:
                break
        return s.version

    # ---- the unit ----
    def next_in_set(self, sid):
        t = self.T(self.S(sid).ref('type'))
        return t.ref('nextov') if t is not None and t.num('form') == 10 else None

    def overload_set(self, head):
        total = 0
        o = head
        while o:
            os_ = self.S(o)
            if os_.flags & 0x40:
                tested = (os_.num('ex') & 0x200000) != 0
                self.set_version(o, self.proc_version(os_.ref('type'), tested) + TAB.kind[os_.num('kind')])
                total = u32(total + os_.version)
            o = self.next_in_set(o)
        o = head
        while o:
            os_ = self.S(o)
            if os_.flags & 0x40 and not (os_.num('ex') & 0x200000):
                self.set_version(o, os_.version + total)
                p = head
                while p and p != o:
                    ps = self.S(p)
                    if ps.flags & 0x40 and ps.version == os_.version:
                        self.set_version(o, os_.version + 1)
                        p = self.next_in_set(head)
                    else:
                        p = self.next_in_set(p)
            o = self.next_in_set(o)

    def symbol(self, sid):
        s = self.S(sid)
        k = s.num('kind')
        tid = s.ref('type')
        if k in (0, 5, 6, 8, 9):
            v = self.type_version(tid)
        elif k == 4:
            v = self.type_version(tid)
            if s.flags & 0x1:
                v = u32(v + 3 * s.num('val'))
            else:
                over = self.S(s.ref('over'))
                v = u32(v + 5 * (name_version(over.name) if over is not None else 0))
        elif k == 7:
            v = u32(self.type_version(tid) + 3 * self.const_value(tid, s))
        elif k in (10, 11, 12):
            t = self.T(tid)
            if t is None or t.num('form') != 10:
                v = self.proc_version(tid)
            elif t.num('pflags') & 0x5:
                r = self.T(t.ref('owner'))
                if r is not None and r.num('form') == 9:
                    r = self.T(r.ref('target'))
                rs = self.S(r.ref('sym')) if r is not None else None
                v = u32(s.version + (rs.version if rs is not None else 0))
            elif t.num('pflags') & 0x800:
                if s.num('hash'):
                    self.overload_set(sid)
                return
            else:
                v = self.proc_version(tid)
        elif k == 13:
            self.set_version(sid, 0)
            return
        elif k == 20:
            if not (s.flags & 0x4):
                v = self.type_version(tid)
            else:
                if self.is_copy(tid):
                    return
                v = s.version
        elif k in (23, 25):
            v = 0
        else:
            raise SystemExit('U: symbol kind %d' % k)
        self.set_version(sid, v + TAB.kind[k])

    def is_copy(self, tid):
        return any(c.split(':')[1] == tid for c in self.unit.refs('copies'))

    def calc_unit(self):
        order = self.unit.refs('list')
        for sid in order:
            s = self.S(sid)
            if s.num('kind') == 20 and not self.is_copy(s.ref('type')):
                s.flags &= ~0x5
        for c in self.unit.refs('copies'):
            entry, tid = c.split(':')
            t = self.T(tid)
            target = t.ref('sym') if t is not None else None
            if target:
                self.set_version(target, self.S(entry).version)
                ts = self.S(target)
                ts.flags = (ts.flags & ~0x1) | 0x4
        self.stack = []
        for sid in order:
            if sid == self.unit.ref('unit'):
                continue
            if self.S(sid).flags & 0x40:
                self.symbol(sid)
        if self.unit.ref('unit'):
            self.set_version(self.unit.ref('unit'), 0)


def options_version(rec, x86):
    aliases, codepage = (6010, 10251) if x86 else (6018, 10267)

    def cstr(at):
        end = rec.index(0, at)
        return rec[at:end]

    v = data_version(rec[4:30]) + data_version(rec[39:40])
    for at in (44, 48, 52, 56):
        v += data_version(rec[at:at + 4])
    v += data_version(rec[64:68]) + data_version(rec[68:72])
    v += name_version(cstr(348)) + name_version(cstr(aliases)) + name_version(cstr(codepage))
    return u32(v)


def main():
    with open(sys.argv[1]) as f:
        port = Port(f.read().splitlines())
    if port.unit is not None:
        port.calc_unit()
        for sid in sorted(port.assigned, key=lambda x: int(x)):
            print(sid, port.syms[sid].version)
    for rec, x86 in port.options:
        print('options', options_version(rec, x86))


if __name__ == '__main__':
    main()
