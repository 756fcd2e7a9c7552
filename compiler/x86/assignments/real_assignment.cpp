// Assignments of reals: a constant the x87 loads by one instruction stored by FSTP, other
// constants as words through a cleared register for zero, simple sources copied as bytes, the
// 6-byte real through "@ext2real", and everything else through the x87 stack.

#include <cstring>

#include "assignments.h"
#include "checked_real_conversion.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "constant_operands.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "ordinal_operators.h"
#include "operand_encoding.h"
#include "real_operands.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"
#include "x87_operations.h"
#include "instruction_forms.h"

namespace x86 {

namespace {

bool IsRealConst(Node* s) { return IsConstNode(s) && s->value && NodeTypeOf(s) && NodeTypeOf(s)->form == kFormReal; }

int RealSubtype(Node* n) {
    TypeRecord* t = NodeTypeOf(n);
    if (t && t->form != kFormReal) t = MakeTypeConcrete(t);
    return t ? t->real.subtype : -1;
}

bool IsSimpleSource(Node* s) {
    if (IsSymbolLeaf(s)) return true;
    if (s->kind == kNodeIndir) {
        Node* p = s->op1;
        return IsSymbolLeaf(p) || (p->kind != 62 && p->kind != 63);
    }
    return s->kind == kNodeField || s->kind == kNodeElement;
}

// The constant's machine form as words: zero words from one cleared register when one is free.
void StoreRealConst(Node* d, Node* s) {
    GenNode(d, 0);
    TypeRecord* t = MakeTypeConcrete(NodeTypeOf(d));
    long double x = 0;
    std::memcpy(&x, s->value, 10);
    std::uint8_t out[16] = {};
    ConvertRealChecked(t, x, out);
    std::int32_t size = t->size;
    std::uint32_t avail = cg.freeRegs & cg.allRegs & ~locRegMask[LocOf(d)] & 0xFF;
    int z = -1;
    bool cleared = false;
    std::int32_t o = 0;
    for (; o + 4 <= size; o += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, out + o, 4);
        if (word == 0 && (avail || z >= 0)) {
            if (z < 0) z = AllocReg(avail);
            if (!cleared) GenOpRegReg(0x33, z, z);
            cleared = true;
            GenByte(0x89);
            GenModRMDisp(RegField(z), o, d);
        } else {
            GenByte(0xC7);
            GenModRMDisp(0, o, d);
            GenLong(word);
        }
    }
    if (size - o == 2) {
        std::uint16_t half = static_cast<std::uint16_t>(out[o] | (out[o + 1] << 8));
        GenByte(0x66);
        if (half == 0 && cleared) {
            GenByte(0x89);
            GenModRMDisp(RegField(z), o, d);
        } else {
            GenByte(0xC7);
            GenModRMDisp(0, o, d);
            GenWord(half);
        }
    } else if (size != o) {
        CgInternal(kCgAsgRealRest);
    }
    if (z >= 0) FreeLoc(z);
    FreeLoc(LocOf(d));
}

// The value on the x87 top stored into the destination: FSTP, or "@ext2real" for the 6-byte real.
void StoreTop(Node* d) {
    if (RealSubtype(d) == kReal48) {
        int r = LoadAddrToReg(d, RegBit(kEAX));
        CallHelper("@ext2real");
        FreeLoc(r);
        cg.fpuDepth -= 1;
        return;
    }
    FpuStore(d, false);
    FreeLoc(LocOf(d));
}

// How many bits of mantissa a real kind holds, in order; 0 for the scaled and integer kinds.
int Precision(int subtype) {
    switch (subtype) {
        case kRealSingle: return 1;
        case kReal48: return 2;
        case kRealDouble: return 3;
        case kRealExtended: return 4;
        default: return 0;
    }
}

// Below conversions between reals that all hold a value of the kind exactly, the value of that
// kind they convert (or the source itself).
Node* ExactRealSource(Node* s, int subtype) {
    Node* n = s;
    while (!IsSymbolLeaf(n) && n->kind == kNodeConvert && n->op1) {
        const TypeRecord* t = NodeTypeOf(n);
        const TypeRecord* inner = NodeTypeOf(n->op1);
        if (!t || !inner || t->form != kFormReal || inner->form != kFormReal) break;
        if (n != s && Precision(t->real.subtype) < Precision(subtype)) break;
        n = n->op1;
    }
    return RealSubtype(n) == subtype && Precision(subtype) > 0 ? n : s;
}

bool IsBinaryFloat(const TypeRecord* t) {
    return t && t->form == kFormReal && t->real.scale == 0 &&
           (t->real.subtype == kRealSingle || t->real.subtype == kRealDouble || t->real.subtype == kRealExtended);
}

// Conversions between Single, Double and Extended above the value: the value rounded once to the
// narrowest of them instead (the store into the destination rounds to its own kind). A rounding
// the store does not do is kept: the conversion sitting on the value, or a new one.
Node* NarrowestSource(Node* s, Node* d) {
    Node* n = s;
    TypeRecord* narrowest = nullptr;
    Node* innermost = nullptr;
    while (!IsSymbolLeaf(n) && n->kind == kNodeConvert && n->op1) {
        TypeRecord* t = NodeTypeOf(n);
        TypeRecord* inner = NodeTypeOf(n->op1);
        if (!IsBinaryFloat(t) || !IsBinaryFloat(inner)) break;
        if (t->size < inner->size && (!narrowest || t->size < narrowest->size)) narrowest = t;
        innermost = n;
        n = n->op1;
    }
    if (n == s) return s;
    const TypeRecord* source = NodeTypeOf(n);
    const TypeRecord* dest = NodeTypeOf(d);
    if (!narrowest || narrowest->size >= source->size || (IsBinaryFloat(dest) && narrowest->size == dest->size))
        return n;
    if (NodeTypeOf(innermost)->size == narrowest->size) return innermost;
    Node* cast = MakeOp(kNodeConvert, narrowest, n, nullptr);
    SetNeed(cast, TrsAtLeastOneFReg(NeedOf(n)));
    return cast;
}

}  // namespace

void GenAsgReal(Node* node, std::uint32_t regs) {
    BeginStatement(node);
    Node* d = node->op1;
    Node* s = node->op2;
    int sub = RealSubtype(d);
    if (IsRealConst(s)) {
        int index = FindFpuConst(s);
        if (index > 0 && (sub == kRealDouble || sub == kRealExtended)) {
            GenNode(d, 0);
            FpuLoadValue(s);
            StoreTop(d);
            return;
        }
        StoreRealConst(d, s);
        return;
    }
    // A source converted to the destination's own kind from a variable of that kind is the
    // variable's bytes.
    Node* inner = ExactRealSource(s, sub);
    if (inner != s && IsSimpleSource(inner) && RealSubtype(inner) == sub && !IsRegVarLeaf(d) && !IsRegVarLeaf(inner)) {
        node->op2 = inner;
        AssignStruc(node, regs);
        return;
    }
    if (IsReal48CastOfReal(s)) {
        FpuLoadValue(s->op1);
        GenNode(d, 0);
        StoreTop(d);
        return;
    }
    if (IsSimpleSource(s) && RealSubtype(s) == sub && !IsRegVarLeaf(d) && !IsRegVarLeaf(s)) {
        // The bytes of a variable are copied as they are: no x87 traffic.
        AssignStruc(node, regs);
        return;
    }
    s = NarrowestSource(s, d);
    GenRealOperands(d, s);
    StoreTop(d);
}

}  // namespace x86
