#include "disassembler.h"

namespace x64 {

Disassembler::Disassembler() : inst(new InstDesc(this)) {}

Disassembler::~Disassembler() { delete inst; }

ProcAddr Disassembler::GetPrevAddr(unsigned int& n) {
    ProcAddr cur = inst->Address();
    if (n == 0) return cur;
    unsigned want = n;
    // The search may run on through earlier windows when this one holds fewer than n
    // instructions; the instructions found on the way count towards n.
    for (;;) {
        ProcAddr start = PrevBoundary(cur);
        int64_t back = cur - start;
        if (back < int64_t(want) || back > 64) start = cur.off >= 64 ? cur - 64 : ProcAddr(0, cur.seg, cur.frm);
        ProcAddr list[64];
        bool found = false;
        unsigned count = 0;
        while (start < cur) {
            count = 0;
            ProcAddr a = start;
            int len = 0;
            while (count < 64) {
                len = inst->Decode(a);
                if (len == 0) break;
                list[count++] = a;
                a = a + len;
                if (!(a < cur)) break;
            }
            if (len != 0 && a == cur) {
                found = true;
                break;
            }
            start += 1;
        }
        if (!found) return start;  // equals cur: the cursor does not move back
        if (count >= want) return list[count - want];
        want -= count;
        cur = list[0];
        if (cur.off == 0) return cur;
    }
}

int Disassembler::GetMemoryOperand(ProcAddr& value, int& bytes) {
    ProcAddr v;
    if (!inst->GetMemoryOperand(v, bytes)) {
        value = ProcAddr();
        return 0;
    }
    value = ProcAddr(v.pointer());
    return 1;
}

char* Disassembler::GetDisassemblyAt(const ProcAddr& at, char* buf, unsigned int size) {
    inst->Decode(at);
    if (!size) return buf;
    // One pass into the caller's buffer: prefix, mnemonic and operands joined by single blanks,
    // an empty part adding no blank. Each part keeps the limit of its own text: 63 characters
    // for prefix and mnemonic, 1023 for the operands.
    Formatter line(buf, size);
    using Part = char* (InstDesc::*)(char*, unsigned);
    auto write = [&](Part part, unsigned limit) {
        unsigned room = line.remain() + 1 < limit ? line.remain() + 1 : limit;
        (inst->*part)(line.c_end(), room);
        line.set_len();
    };
    write(&InstDesc::GetPrefix, 64);
    if (line.length()) line.append(' ');
    write(&InstDesc::GetMnemonic, 64);
    unsigned beforeOperands = line.length();
    line.append(' ');
    if (!line.remain()) {
        // No room for operand text: keep the blank only where operands would have followed.
        char probe[2];
        inst->GetArguments(probe, sizeof probe);
        if (!probe[0]) line.truncate(beforeOperands);
        line.c_str();
        return buf;
    }
    unsigned start = line.length();
    write(&InstDesc::GetArguments, 1024);
    if (line.length() == start) line.truncate(beforeOperands);
    line.c_str();
    return buf;
}

ProcAddr Disassembler::ToNext() {
    inst->Decode(inst->NextAddress());
    return inst->Address();
}

ProcAddr Disassembler::ToPrev() {
    unsigned one = 1;
    ProcAddr prev = GetPrevAddr(one);
    inst->Decode(prev);
    return inst->Address();
}

ProcAddr Disassembler::ToTarget() {
    ProcAddr target = inst->GetXfrAddress();
    if (!target.isValid()) {
        // Nothing to decode: the cursor holds no instruction.
        inst->Decode(ProcAddr());
        return inst->Address();
    }
    inst->Decode(target);
    return inst->Address();
}

ProcAddr Disassembler::ToAddress(const ProcAddr& at) {
    inst->Decode(at);
    return inst->Address();
}

}  // namespace x64
