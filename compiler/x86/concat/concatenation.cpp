// String and dynamic-array concatenation: a chain of pieces into one helper call, the short-string
// copy and append, and the long-string append into the left operand's own temporary.

#include <cstdio>
#include <vector>

#include "calls.h"
#include "casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "concat.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "locations.h"
#include "name_hash.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "stack_operations.h"
#include "statement_start.h"
#include "symbol.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "lowering/type_intrinsics.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

constexpr std::uint8_t kNodeSeqSecond = 203;
constexpr std::uint8_t kNodeSeqFirst = 204;

bool IsKindOf(const Node* n, int kind) { return !IsSymbolLeaf(n) && n->kind == kind; }

// The pieces of a chain of one concatenation kind, in source order.
void CollectPieces(Node* n, int kind, std::vector<Node*>& out) {
    if (IsKindOf(n, kind)) {
        CollectPieces(n->op1, kind, out);
        CollectPieces(n->op2, kind, out);
        return;
    }
    out.push_back(n);
}

// "@LStr", "@WStr" or "@UStr" by the destination's form.
const char* LongStringFamily(Node* dest) {
    TypeRecord* t = NodeTypeOf(dest);
    if (t) t = MakeTypeConcrete(t);
    switch (t ? t->form : 0) {
        case kFormWideString: return "@WStr";
        case kFormUnicodeString: return "@UStr";
        default: return "@LStr";
    }
}

Node* ConcatCell(Node* e, Node* rest) {
    Node* c = MakeArgNode(e, rest);
    c->type = NodeTypeOf(e);
    return c;
}

// A call of the System routine with the arguments, generated as any call (the register convention).
// It is part of the statement being generated: made now, it would carry the line the scanner stands
// on after the whole block, and its statement start would give the statement's code to that line.
void CallSystemRoutine(const char* name, Node* args) {
    Symbol* helper = ImportFromSystem(HashName(name), name);
    Node* call = MakeOp(kNodeCall, nullptr, SymNode(helper), args);
    // A part of the statement being generated, not a statement of its own: a statement's start
    // would free the registers of the register variables its arguments read.
    call->nodeFlags |= kNodeSequence;
    call->line = CgStatementLine();
    RegNeed need = 0;
    for (Node* a = args; a; a = a->op2) need = TrsMax(need, NeedOf(a->op1));
    SetNeed(call, TrsMarkCall(need));
    GenNode(call, 0);
}

// The node's own copy, so that the node itself can become the temporary the copy fills.
Node* CopyOfConcat(Node* node) {
    Node* copy = MakeOp(node->kind, node->type, node->op1, node->op2);
    SetNeed(copy, NeedOf(node));
    return copy;
}

// Follows sequence wrappers to the node that holds the value.
Node* ValueHolder(Node* n) {
    while (!IsSymbolLeaf(n) && (n->kind == kNodeSeqSecond || n->kind == kNodeSeqFirst))
        n = n->kind == kNodeSeqSecond ? n->op2 : n->op1;
    return n;
}

bool IsTempNode(const Node* n) { return !IsSymbolLeaf(n) && n->kind == kNodeEmpty; }

// The node takes over the location of the value it was built on.
void AdoptLocation(Node* node, Node* from) {
    node->kind = kNodeEmpty;
    SetLoc(node, LocOf(from));
    SetDisp(node, DispOf(from));
    SetScale(node, ScaleOf(from));
}

}  // namespace

void GenLStrCatInto(Node* dest, Node* cat) {
    char name[32];
    const char* family = LongStringFamily(dest);
    if (IsKindOf(cat->op1, kNodeConcatLStr) || IsKindOf(cat->op2, kNodeConcatLStr)) {
        std::vector<Node*> pieces;
        CollectPieces(cat, kNodeConcatLStr, pieces);
        for (Node* p : pieces) {
            GenNode(p, 0);
            PushNode(p);
        }
        GenAddrToReg(dest, RegBit(kEAX));
        GenByteLong(0xBA, static_cast<std::uint32_t>(pieces.size()));
        std::snprintf(name, sizeof name, "%sCatN", family);
        CallHelper(name);
        cg.stackAdjust += 4 * static_cast<std::int32_t>(pieces.size());
        ReleaseCallRegs();
        return;
    }
    std::snprintf(name, sizeof name, "%sCat3", family);
    CallSystemRoutine(name, ConcatCell(MakeAddrNode(dest), ConcatCell(cat->op1, ConcatCell(cat->op2, nullptr))));
}

void GenDynArrayCatInto(Node* dest, Node* cat) {
    TypeRecord* type = NodeTypeOf(cat);
    if (IsKindOf(cat->op1, kNodeConcatDynArray) || IsKindOf(cat->op2, kNodeConcatDynArray)) {
        std::vector<Node*> pieces;
        CollectPieces(cat, kNodeConcatDynArray, pieces);
        for (std::size_t i = pieces.size(); i-- > 0;) {
            GenNode(pieces[i], 0);
            PushNode(pieces[i]);
        }
        std::int32_t n = static_cast<std::int32_t>(pieces.size());
        GenByte(0x54);
        cg.stackAdjust -= 4;
        GenAddrToReg(dest, RegBit(kEAX));
        GenByteLong(0xBA, static_cast<std::uint32_t>(n));
        cg.freeRegs &= ~(RegBit(kEDX) | RegBit(kECX));
        LoadTypeInfo(kECX, type);
        CallHelper("@DynArrayCatN");
        cg.stackAdjust += 4;
        if (FitsByte(4 * n))
            Gen3Bytes(0x83, 0xC4, static_cast<std::uint8_t>(4 * n));
        else
            Gen2BytesLong(0x81, 0xC4, static_cast<std::uint32_t>(4 * n));
        cg.stackAdjust += 4 * n;
        ReleaseCallRegs();
        return;
    }
    CallSystemRoutine("@DynArrayCat3",
                      ConcatCell(MakeAddrNode(dest),
                                 ConcatCell(cat->op1, ConcatCell(cat->op2, ConcatCell(TypeInfoRef(type), nullptr)))));
}

void GenConcatStr(Node* node, std::uint32_t) {
    Node* left = node->op1;
    Node* right = node->op2;
    TypeRecord* type = node->type;
    std::int32_t size = type ? type->size : 256;
    if (!IsSymbolLeaf(left) && left->kind > 32 && NodeSize(left) == size) {
        GenNode(left, 0);
        AdoptLocation(node, left);
    } else {
        GenAddrToReg(left, RegBit(kEDX));
        MakeTempNode(node);
        cg.freeRegs &= ~RegBit(kEAX);
        GenModRMFrame(0x8D, RegField(kEAX), DispOf(node));
        CallHelper("@pstrcpy");
        ReleaseCallRegs();
    }
    int mark = TempMark();
    GenAddrToReg(right, RegBit(kEDX));
    cg.freeRegs &= ~RegBit(kEAX);
    GenModRMFrame(0x8D, RegField(kEAX), DispOf(node));
    if (size == 256) {
        CallHelper("@pstrcat");
    } else {
        // The temporary's maximum length: its declared one.
        cg.freeRegs &= ~RegBit(kECX);
        GenByteLong(0xB9, static_cast<std::uint32_t>(size - 1));
        CallHelper("@pstrncat");
    }
    ReleaseCallRegs();
    ReleaseTemps(mark);
}

namespace {

// A chain whose left side is a leaf, a plain value or a chain of the same kind becomes one helper
// call into the node's temporary.
bool CatWholeChainIntoTemp(Node* node, int chainKind, void (*into)(Node*, Node*)) {
    Node* left = node->op1;
    if (!IsSymbolLeaf(left) && left->kind > 32 && left->kind != chainKind) return false;
    Node* cat = CopyOfConcat(node);
    MakeTempNode(node);
    int mark = TempMark();
    into(node, cat);
    ReleaseTemps(mark);
    return true;
}

// The generated value appended to, as a node that stands where it lies: generating the value
// again for its address would repeat its code, and a value viewed in place (a conversion into its
// destination) would add its displacement a second time.
Node* AppendTarget(Node* target) {
    if (IsSymbolLeaf(target) || IsTempNode(target)) return target;
    Node* at = MakeOp(kNodeEmpty, target->type, nullptr, nullptr);
    SetLoc(at, LocOf(target));
    SetDisp(at, DispOf(target));
    SetScale(at, ScaleOf(target));
    return at;
}

// After an append helper: the result is the temporary appended to, or, when the value lay in a
// variable, the address pushed before the call, popped into a register.
void PlaceAppendResult(Node* node, Node* temp, std::uint32_t regs) {
    ReleaseCallRegs();
    if (temp) {
        AdoptLocation(node, temp);
        return;
    }
    int r = PopReg(regs & ~RegBit(kESP) ? regs & ~RegBit(kESP) : cg.allRegs & ~RegBit(kESP));
    node->kind = kNodeEmpty;
    SetLoc(node, kLocInd + r);
    SetDisp(node, 0);
}

}  // namespace

void GenConcatLStr(Node* node, std::uint32_t regs) {
    Node* left = node->op1;
    Node* right = node->op2;
    if (CatWholeChainIntoTemp(node, kNodeConcatLStr, GenLStrCatInto)) return;
    GenNode(left, 0);
    Node* inner = ValueHolder(left);
    bool leftTemp = IsTempNode(left);
    bool innerTemp = IsTempNode(inner);
    Node* target = AppendTarget(leftTemp ? left : inner);
    int mark = TempMark();
    LoadArgPair(MakeAddrNode(target), right);
    if (!leftTemp && !innerTemp) {
        GenByte(0x50);
        cg.stackAdjust -= 4;
    }
    TypeRecord* t = NodeTypeOf(node);
    if (t) t = MakeTypeConcrete(t);
    if (t && t->form == kFormUnicodeString)
        CallHelper("@UStrCat");
    else if (t && t->form == kFormWideString)
        CallHelper("@WStrCat");
    else
        CallHelper("@LStrCat");
    PlaceAppendResult(node, leftTemp ? left : innerTemp ? inner : nullptr, regs);
    ReleaseTemps(mark);
}

void GenConcatDynArray(Node* node, std::uint32_t regs) {
    Node* left = node->op1;
    Node* right = node->op2;
    if (CatWholeChainIntoTemp(node, kNodeConcatDynArray, GenDynArrayCatInto)) return;
    TypeRecord* type = NodeTypeOf(node);
    GenNode(left, 0);
    Node* inner = ValueHolder(left);
    bool leftTemp = IsTempNode(left);
    bool innerTemp = IsTempNode(inner);
    Node* target = AppendTarget(leftTemp ? left : inner);
    int mark = TempMark();
    LoadArgPair(MakeAddrNode(target), right);
    if (!leftTemp && !innerTemp) {
        GenByte(0x50);
        cg.stackAdjust -= 4;
    }
    cg.freeRegs &= ~RegBit(kECX);
    LoadTypeInfo(kECX, type);
    CallHelper("@DynArrayCat");
    PlaceAppendResult(node, leftTemp ? left : innerTemp ? inner : nullptr, regs);
    ReleaseTemps(mark);
}

}  // namespace x86
