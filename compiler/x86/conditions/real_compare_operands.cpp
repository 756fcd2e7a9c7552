// Two real operands made ready for one x87 instruction: widening real casts looked through, constants
// that Single holds exactly narrowed to a 4-byte operand, one operand on the x87 top and the other
// answered as the instruction's operand.

#include <cstring>

#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "frame_temporaries.h"
#include "locations.h"
#include "node_dispatch.h"
#include "real_literal_rounding.h"
#include "real_operands.h"
#include "real_types.h"
#include "register_allocator.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "x87_operations.h"

namespace x86 {

namespace {

const TypeRecord* RealTypeOfOperand(Node* n) {
    const TypeRecord* t = NodeTypeOf(n);
    return t && t->form == kFormReal ? t : nullptr;
}

bool IsExtendedOperand(Node* n) {
    const TypeRecord* t = RealTypeOfOperand(n);
    return t && t->real.subtype == kRealExtended;
}

// A real value conversion that loses nothing: from a narrower real other than the 6-byte real, no
// scaled (Currency-like) type on either side.
bool IsWideningRealCast(Node* n) {
    if (IsSymbolLeaf(n) || n->kind != kNodeConvert || !n->op1) return false;
    const TypeRecord* outer = RealTypeOfOperand(n);
    const TypeRecord* inner = RealTypeOfOperand(n->op1);
    if (!outer || !inner || inner->real.subtype == kReal48) return false;
    if (inner->real.scale != 0 || outer->real.scale != 0) return false;
    return inner->size < outer->size;
}

const std::uint8_t* RealConstBytes(Node* n) {
    if (IsSymbolLeaf(n)) {
        Symbol* s = NodeSym(n);
        if (s->kind != kSymConst || !RealTypeOfOperand(n)) return nullptr;
        return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(s->value));
    }
    if (!IsConstNode(n) || !RealTypeOfOperand(n)) return nullptr;
    return static_cast<const std::uint8_t*>(n->value);
}

}  // namespace

bool FitsSingle(const std::uint8_t* extended10) { return IsRepresentableAsSingle(extended10) != 0; }

Node* MakeSingleConst(Node* node) {
    const std::uint8_t* bytes = RealConstBytes(node);
    if (!bytes) return node;
    Node* n = MakeConstNode(MakeRealTypeEx(kRealSingle, 0), const_cast<std::uint8_t*>(bytes));
    n->valueFlags = kValYields | kValConstant;
    SetNeed(n, 0);
    return n;
}

Node* StripRealCasts(Node* node) {
    Node* n = node;
    while (IsWideningRealCast(n)) n = n->op1;
    const TypeRecord* t = RealTypeOfOperand(n);
    const std::uint8_t* bytes = RealConstBytes(n);
    if (bytes && t && t->real.scale == 0 && t->real.subtype != kRealSingle && FitsSingle(bytes)) n = MakeSingleConst(n);
    return n;
}

Node* FpuCompareOperands(Node* left, Node* right, int* report) {
    left = StripRealCasts(left);
    right = StripRealCasts(right);
    Node* first = left;
    Node* second = right;
    int nl = NeedF(NeedOf(left)), nr = NeedF(NeedOf(right));
    if (nr > nl || (nr == nl && !IsExtendedOperand(left) && IsExtendedOperand(right))) {
        first = right;
        second = left;
    }
    // Whether the operand answered is the left one.
    auto answer = [&](Node* operand) {
        *report = operand == left ? kFpuExchanged : 0;
        return operand;
    };
    bool room = cg.fpuDepth + 1 + NeedF(NeedOf(second)) <= 8;
    if (room && NeedFits(NeedOf(second), cg.freeRegs)) {
        if (SameValueTree(first, second)) {
            FpuLoadValue(first);
            *report = kFpuSameValue;
            return first;
        }
        GenNode(first, cg.allRegs);
        int c = LocOf(first);
        AddLocUse(c);
        GenNode(second, cg.allRegs);
        DropLocUse(c);
        if (LocOf(second) == kLocFpuTop) return answer(second);
        if (LocOf(first) == kLocFpuTop) return answer(second);
        FpuLoadReal(first);
        return answer(second);
    }
    if (room) {
        FpuLoadValue(first);
        GenNode(second, cg.allRegs);
        return answer(second);
    }
    // The value leaves the x87 stack at its full width, so that the instruction sees what it would
    // have seen on the stack.
    FpuLoadValue(first);
    Node* temp = NewTempNode(MakeRealTypeEx(kRealExtended, 0));
    FpuStore(temp, false);
    FpuLoadValue(second);
    *report = first == left ? kFpuExchanged : 0;
    return temp;
}

}  // namespace x86
