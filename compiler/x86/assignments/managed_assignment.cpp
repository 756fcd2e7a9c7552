// Assignments that keep reference counts or copy through run-time helpers: long strings (append,
// clear, assign, the L forms for routine locals and compiler-made globals), interfaces (weak
// ones included), dynamic arrays and short strings.

#include <cstring>

#include "assignments.h"
#include "concat.h"
#include "attributes.h"
#include "block_operations.h"
#include "casts.h"
#include "code_emitters.h"
#include "operand_encoding.h"
#include "stack_operations.h"
#include "codegen_state.h"
#include "conditions.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"
#include "instruction_forms.h"

namespace x86 {

namespace {

constexpr std::uint32_t kSymFlagNotLocalName = 0x40;

// The destination's type, made concrete when it is a type parameter's.
TypeRecord* DestType(Node* d) {
    TypeRecord* t = NodeTypeOf(d);
    TypeRecord* c = t ? MakeTypeConcrete(t) : nullptr;
    return c ? c : t;
}

// d := d + x: the source appends to the destination's own value.
bool IsAppendTo(Node* d, Node* s, int concatKind) {
    if (IsSymbolLeaf(s) || s->kind != concatKind || !s->op1) return false;
    return s->op1 == d || SameValueTree(s->op1, d);
}

bool IsNilOrEmpty(Node* s) {
    Node* n = SkipZeroFields(s);
    if (IsSymbolLeaf(n)) return n->kind == kSymConst && NodeSym(n)->value == 0;
    if (!IsConstNode(n) || n->kind == kNodeAddressOf) return false;
    if (!n->value) return true;
    // An empty long string constant: its length word (behind the header for AnsiString and
    // UnicodeString, first for WideString) is 0.
    const TypeRecord* t = NodeTypeOf(n);
    int form = t ? t->form : -1;
    if (form != kFormAnsiString && form != kFormWideString && form != kFormUnicodeString) return false;
    std::uint32_t length = 0;
    std::memcpy(&length, static_cast<const std::uint8_t*>(n->value) + (form == kFormWideString ? 0 : 8), 4);
    return length == 0;
}

// The destination with field and index selections stripped: a selection's record or array is its
// second operand (the first holds its displacement).
Node* BaseOf(Node* d) {
    Node* n = d;
    while (!IsSymbolLeaf(n) && (n->kind == kNodeField || n->kind == kNodeElement) && n->op2) n = n->op2;
    return n;
}

// A routine's variable or parameter, or a global the compiler made (no name, a name starting
// with byte 1, or ".") that the front end has not marked: the local form of the assignment.
bool UsesLocalForm(Node* d) {
    Node* b = BaseOf(d);
    if (!IsSymbolLeaf(b)) return false;
    Symbol* s = NodeSym(b);
    if (b->kind != kSymVar && b->kind != kSymValParam && b->kind != kSymVarParam && b->kind != kSymResult) return false;
    if (s->level > 0) return true;
    const char* name = s->name;
    bool made = name[0] == 0 || name[0] == 1 || std::strcmp(name, ".") == 0;
    return made && !(s->flags & kSymFlagNotLocalName);
}

bool IsWeakDestination(Node* d) {
    if (IsSymbolLeaf(d)) return TestSymFlagsEx(NodeSym(d), kSymExWeak);
    return (d->nodeFlags & kDestWeak) != 0;
}

// A source the front end lets write straight into the destination.
bool ResultInto(Node* node) {
    if (!(node->nodeFlags & kAsgIntoDestination)) return false;
    GenResultInto(node);
    return true;
}

void LoadAddrToEax(Node* d) {
    int r = LoadArgReg(MakeAddrNode(d), RegBit(kEAX));
    (void)r;
}

void FreeCallRegs() {
    FreeLoc(kEAX);
    FreeLoc(kEDX);
    FreeLoc(kECX);
}

// A short-string constant that fits the destination: its bytes (length byte and characters) as
// one immediate store of 1, 2 or 4 bytes, or a block move of them. A longer constant goes through
// the helper, which cuts it to the destination's length.
bool StoreShortStringConst(Node* d, Node* s) {
    if (IsSymbolLeaf(s) || s->kind != kNodeConst || !s->value) return false;
    const TypeRecord* t = NodeTypeOf(s);
    if (!t || t->form != kFormShortString) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(s->value);
    std::int32_t c = bytes[0] + 1;
    if (c > t->size || c > DestType(d)->size) return false;
    if (c == 1 || c == 2 || c == 4) {
        GenNode(d, 0);
        if (c == 2) GenByte(0x66);
        GenByte(c == 1 ? 0xC6 : 0xC7);
        GenModRMDisp(0, 0, d);
        if (c == 1) {
            GenByte(bytes[0]);
        } else if (c == 2) {
            GenWord(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
        } else {
            std::uint32_t word = 0;
            std::memcpy(&word, bytes, 4);
            GenLong(word);
        }
        FreeLoc(LocOf(d));
        return true;
    }
    std::uint32_t saved = SetupBlockMove(s, d);
    cg.freeRegs |= RegBit(kESI) | RegBit(kEDI);
    BlockMove(c, kEDI, kESI);
    PopRegs(saved);
    return true;
}

}  // namespace

void GenAsgLStr(Node* node, std::uint32_t) {
    static const char* const kCat[] = {"@LStrCat", "@WStrCat", "@UStrCat"};
    static const char* const kClr[] = {"@LStrClr", "@WStrClr", "@UStrClr"};
    static const char* const kAsg[] = {"@LStrAsg", "@WStrAsg", "@UStrAsg"};
    static const char* const kLAsg[] = {"@LStrLAsg", "@WStrLAsg", "@UStrLAsg"};
    BeginStatement(node);
    int mark = TempMark();
    Node* d = node->op1;
    Node* s = node->op2;
    int f = StrFormIndex(DestType(d)->form);
    if (IsAppendTo(d, s, kNodeConcatLStr)) {
        LoadArgPair(MakeAddrNode(d), s->op2);
        CallHelper(kCat[f]);
        if (s->op1 != d) GenDiscard(s->op1);
    } else if (IsNilOrEmpty(s)) {
        LoadAddrToEax(d);
        CallHelper(kClr[f]);
    } else if (!ResultInto(node)) {
        LoadArgPair(MakeAddrNode(d), s);
        CallHelper(UsesLocalForm(d) ? kLAsg[f] : kAsg[f]);
    }
    ReleaseTemps(mark);
    FreeCallRegs();
}

void GenAsgInterface(Node* node, std::uint32_t regs) {
    Node* d = node->op1;
    Node* s = node->op2;
    bool unsafe = IsSymbolLeaf(d) ? TestSymFlagsEx(NodeSym(d), kSymExUnsafe) != 0 : (d->nodeFlags & kDestUnsafe) != 0;
    if (unsafe) {
        GenAsgOrdPtr(node, regs);
        return;
    }
    BeginStatement(node);
    int mark = TempMark();
    bool weak = IsWeakDestination(d);
    if (IsNilOrEmpty(s)) {
        LoadAddrToEax(d);
        CallHelper(weak ? "@IntfWeakClear" : "@IntfClear");
    } else if (!ResultInto(node)) {
        LoadArgPair(MakeAddrNode(d), s);
        CallHelper(weak ? "@IntfWeakCopy" : "@IntfCopy");
    }
    ReleaseTemps(mark);
    FreeCallRegs();
}

void GenAsgDynArray(Node* node, std::uint32_t) {
    BeginStatement(node);
    int mark = TempMark();
    Node* d = node->op1;
    Node* s = node->op2;
    TypeRecord* t = DestType(d);
    if (IsAppendTo(d, s, kNodeConcatDynArray)) {
        LoadArgPair(MakeAddrNode(d), s->op2);
        LoadTypeInfo(AllocReg(RegBit(kECX)), t);
        CallHelper("@DynArrayCat");
        if (s->op1 != d) GenDiscard(s->op1);
    } else if (IsNilOrEmpty(s)) {
        LoadAddrToEax(d);
        LoadTypeInfo(AllocReg(RegBit(kEDX)), t);
        CallHelper("@DynArrayClear");
    } else if (!ResultInto(node)) {
        LoadArgPair(MakeAddrNode(d), s);
        LoadTypeInfo(AllocReg(RegBit(kECX)), t);
        CallHelper("@DynArrayAsg");
    }
    ReleaseTemps(mark);
    FreeCallRegs();
}

void GenAsgStr(Node* node, std::uint32_t) {
    BeginStatement(node);
    Node* d = node->op1;
    Node* s = node->op2;
    bool append = IsAppendTo(d, s, kNodeConcatStr);
    if (!append && ResultInto(node)) return;
    if (!append && StoreShortStringConst(d, s)) return;
    Node* source = append ? s->op2 : s;
    LoadArgPair(MakeAddrNode(d), MakeAddrNode(source));
    // A full ShortString needs no length; any other takes its maximum length in ECX.
    if (DestType(d)->size == 256) {
        CallHelper(append ? "@pstrcat" : "@pstrcpy");
    } else {
        LoadMaxLen(d);
        CallHelper(append ? "@pstrncat" : "@pstrncpy");
    }
    if (append && s->op1 != d) GenDiscard(s->op1);
    FreeCallRegs();
}

}  // namespace x86
