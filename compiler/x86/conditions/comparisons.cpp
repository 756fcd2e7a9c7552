// The compare of a comparison node, by family, answering the condition code that means it holds:
// CMP for ordinals and pointers (TEST or DEC/INC where that is shorter), the x87 compare with the
// status word in the flags for reals, and the run-time helpers for sets, strings and Variants.

#include <cstring>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "stack_operations.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "x87_operations.h"

namespace x86 {

ConditionServices conditionServices{};

namespace {

bool IsCachedRealSlot(int c) { return c >= kLocFpuSlot && c < kLocCount; }

int RealSubtypeOf(Node* n) {
    const TypeRecord* t = NodeTypeOf(n);
    return t && t->form == kFormReal ? static_cast<int>(t->real.subtype) : static_cast<int>(kRealExtended);
}

int CompareOrd(Node* node) {
    int index = node->kind - kNodeEqOrd;
    Node* left = node->op1;
    Node* right = node->op2;
    int cc = (IsSignedOrd(left) || IsSignedOrd(right) ? signedCC : unsignedCC)[static_cast<std::size_t>(index)];
    Node* p = right;
    Node* q = left;
    if (IsOrdConst(left)) {
        p = left;
        q = right;
        cc = swappedCC[static_cast<std::size_t>(cc)];
    }
    if (IsOrdConst(p)) {
        GenNode(p, 0);
        std::int64_t v = ConstValue(SkipZeroFields(p));
        if (v == 0) return GenTestCC(q, cc);
        GenNode(q, cg.allRegs);
        int c = LocOf(q);
        if (c == kLocImm) {
            if (!IsOrdConst(q)) CgInternal(kCgCmpImmediate);
            std::uint32_t regs = NodeSize(q) == 1 ? kByteRegs : cg.allRegs;
            c = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
            LoadReg(c, q);
            SetLoc(q, c);
        }
        const TypeRecord* qt = NodeTypeOf(q);
        bool signed4 = NodeSize(q) == 4 && IsSignedOrd(q) && qt && qt->form != kFormInt64;
        if (IsRegLoc(c) && (cg.scratchRegs & RegBit(c)) && (v == 1 || v == -1) && signed4)
            IncDecNode(q, static_cast<std::int32_t>(-v));
        else
            GenOpNodeImmNode(7 << 3, q, p);
        FreeLoc(c);
        return cc;
    }
    if (IsRegVarLeaf(p)) {
        std::swap(p, q);
        cc = swappedCC[static_cast<std::size_t>(cc)];
    }
    std::int32_t size = NodeSize(q);
    if (IsRegVarLeaf(q)) {
        GenNode(q, 0);
        int r = LocOf(q);
        // A variable read here for the last time has given its register back, but the register
        // holds the value until the compare: the other operand must not take it (FreeLoc gives
        // it back after the compare).
        std::uint32_t dying = r >= 0 && r < kLocCount ? locRegMask[static_cast<std::size_t>(r)] & cg.freeRegs : 0;
        cg.freeRegs &= ~dying;
        AddLocUse(r);
        GenNode(p, 0);
        DropLocUse(r);
        GenCmpRegNode(r, p);
        FreeLoc(LocOf(p));
        FreeLoc(r);
        return cc;
    }
    if (TrsCompare(NeedOf(q), NeedOf(p)) < 0) {
        std::swap(p, q);
        cc = swappedCC[static_cast<std::size_t>(cc)];
    }
    std::uint32_t regs = RegsForNeed(NeedOf(p));
    std::uint32_t anyRegs = cg.allRegs;
    if (size == 1) {
        regs &= kByteRegs;
        anyRegs = kByteRegs;
    }
    int r = GenToReadReg(q, (regs & cg.freeRegs) ? regs : anyRegs);
    if (!(RegsForNeed(NeedOf(p)) & RegBit(r)) && NeedOf(p) != 0) {
        PushReg(r);
        FreeLoc(r);
        GenNode(p, 0);
        int c = LocOf(p);
        AddLocUse(c);
        r = PopReg(anyRegs);
        DropLocUse(c);
    } else {
        AddLocUse(r);
        GenNode(p, 0);
        DropLocUse(r);
    }
    GenCmpRegNode(r, p);
    FreeLoc(LocOf(p));
    FreeLoc(r);
    return cc;
}

int CompareReal(Node* node) {
    int cc = unsignedCC[static_cast<std::size_t>(node->kind - kNodeEqReal)];
    int report = 0;
    Node* operand = FpuCompareOperands(node->op1, node->op2, &report);
    if (report & kFpuExchanged) cc = swappedCC[static_cast<std::size_t>(cc)];
    if (report & kFpuSameValue) {
        FpuOpST(0x18);
    } else {
        int c = LocOf(operand);
        if (c == kLocFpuTop || (RealSubtypeOf(operand) >= kRealExtended && !IsCachedRealSlot(c)))
            cc = swappedCC[static_cast<std::size_t>(cc)];
        FpuOp(0x18, 0x18, operand);
    }
    cg.fpuDepth -= 1;
    GenByte(0x9B);
    FreeLoc(LocOf(operand));
    // The status word reaches the flags through AX; a busy EAX is kept on the stack meanwhile.
    bool busy = !(cg.freeRegs & RegBit(kEAX));
    if (busy) {
        PushReg(kEAX);
    } else {
        AllocReg(RegBit(kEAX));
        FreeLoc(kEAX);
    }
    Gen3Bytes(0xDF, 0xE0, 0x9E);
    if (busy) {
        GenByte(0x58);
        cg.stackAdjust += 4;
    }
    return cc;
}

bool IsCharArray(const TypeRecord* t) {
    return t && t->form == kFormArray && t->arr.elementType &&
           (t->arr.elementType->form == kFormAnsiChar || t->arr.elementType->form == kFormWideChar);
}

int CompareShortStr(Node* node) {
    int cc = unsignedCC[static_cast<std::size_t>(node->kind - kNodeEqPStr)];
    Node* left = node->op1;
    Node* right = node->op2;
    const TypeRecord* rt = NodeTypeOf(right);
    if (IsConstNode(right) && rt && rt->size == 1) {
        if (right->value && *static_cast<const std::uint8_t*>(right->value) != 0) CgInternal(kCgCmpShortString);
        GenNode(left, cg.allRegs);
        GenByte(0x80);
        GenModRM(7 << 3, left);
        GenByte(0);
        FreeLoc(LocOf(left));
        return cc;
    }
    const TypeRecord* lt = NodeTypeOf(left);
    bool array = IsCharArray(lt);
    if (array || node->kind <= kNodeEqPStr + 1) {
        LoadArgPair(left, right);
        AllocReg(RegBit(kECX));
        bool wide = array && lt->arr.elementType->form == kFormWideChar;
        if (array) {
            std::int32_t n = lt->size;
            if (wide) n /= 2;
            GenByteLong(0xB9, static_cast<std::uint32_t>(n));
        } else if (CgOptimizing()) {
            Gen3Bytes(0x0F, 0xB6, 0x08);
            GenByte(0x41);
        } else {
            Gen2Bytes(0x33, 0xC9);
            Gen2Bytes(0x8A, 0x08);
            GenByte(0x41);
        }
        CallHelper(wide ? "@wstrlcmp" : "@astrcmp");
        FreeLoc(kEAX);
        FreeLoc(kEDX);
        FreeLoc(kECX);
        return cc;
    }
    LoadArgPair(left, right);
    CallHelper("@pstrcmp");
    FreeLoc(kEAX);
    FreeLoc(kEDX);
    return cc;
}

bool IsEmptyLongStrConst(Node* n) {
    if (!IsConstNode(n)) return false;
    const TypeRecord* t = NodeTypeOf(n);
    if (!t || !n->value) return true;
    std::uint32_t length = 0;
    std::memcpy(&length, static_cast<const std::uint8_t*>(n->value) + (t->form == kFormWideString ? 0 : 8), 4);
    return length == 0;
}

int CompareLongStr(Node* node) {
    int index = node->kind - kNodeEqLStr;
    int cc = unsignedCC[static_cast<std::size_t>(index)];
    Node* left = node->op1;
    Node* right = node->op2;
    const TypeRecord* lt = NodeTypeOf(left);
    const TypeRecord* rt = NodeTypeOf(right);
    if (!lt || !rt || lt->form != rt->form) CgInternal(kCgCmpStringForms);
    if (IsEmptyLongStrConst(right)) return GenTestCC(left, cc);
    if (IsEmptyLongStrConst(left)) return GenTestCC(right, swappedCC[static_cast<std::size_t>(cc)]);
    int mark = TempMark();
    LoadArgPair(left, right);
    static const char* const kEqual[] = {"@LStrEqual", "@WStrEqual", "@UStrEqual"};
    static const char* const kOrder[] = {"@LStrCmp", "@WStrCmp", "@UStrCmp"};
    int form = lt->form == kFormAnsiString ? 0 : lt->form == kFormWideString ? 1 : 2;
    CallHelper(index <= 1 ? kEqual[form] : kOrder[form]);
    FreeLoc(kEAX);
    FreeLoc(kEDX);
    ReleaseTemps(mark);
    return cc;
}

int CompareVariant(Node* node) {
    int index = node->kind - kNodeEqVar;
    static const char* const kHelpers[] = {"@VarCmpEQ", "@VarCmpNE", "@VarCmpLT",
                                           "@VarCmpLE", "@VarCmpGT", "@VarCmpGE"};
    int mark = TempMark();
    LoadArgPair(node->op1, node->op2);
    CallVariantHelper(kHelpers[index]);
    FreeLoc(kEAX);
    FreeLoc(kEDX);
    ReleaseTemps(mark);
    return signedCC[static_cast<std::size_t>(index)];
}

int CompareSet(Node* node) {
    if (!conditionServices.genSetOp) CgInternal(kCgNoSetOps);
    if (node->kind == kNodeGeSet) {
        node->kind = kNodeLeSet;
        std::swap(node->op1, node->op2);
    }
    conditionServices.genSetOp(node);
    return node->kind == kNodeNeSet ? kCcNE : kCcE;
}

}  // namespace

int GenCompare(Node* node) {
    if (IsSymbolLeaf(node)) return GenTestCC(node, kCcNE);
    int k = node->kind;
    if (k >= kNodeEq64 && k <= kNodeGe64) CgInternal(kCgCmpInt64);
    if (k >= kNodeEqOrd && k <= kNodeGeOrd) return CompareOrd(node);
    if (k >= kNodeEqReal && k <= kNodeGeReal) return CompareReal(node);
    if (k >= kNodeEqSet && k <= kNodeGeSet) return CompareSet(node);
    if (k >= kNodeEqPStr && k <= kNodeGePStr) return CompareShortStr(node);
    if (k >= kNodeEqLStr && k <= kNodeGeLStr) return CompareLongStr(node);
    if (k >= kNodeEqVar && k <= kNodeGeVar) return CompareVariant(node);
    if (k == kNodeIn) {
        if (!conditionServices.genSetBitOp) CgInternal(kCgNoSetOps);
        return conditionServices.genSetBitOp(node);
    }
    return GenTestCC(node, kCcNE);
}

}  // namespace x86
