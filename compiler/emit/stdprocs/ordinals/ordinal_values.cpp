// The ordinal functions: Ord, Chr, Odd, Hi, Lo, Swap, Pred, Succ, Ptr and Addr, as operator nodes
// that the folder reduces for a constant operand.

#include <cstdint>

#include "diagnostics.h"
#include "expression_state.h"
#include "message_ids.h"
#include "options.h"
#include "ordinal_lowering.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::uint8_t kOvShiftRight = 51;
constexpr std::uint8_t kOvOdd = 66;
constexpr std::uint8_t kOvSwap = 67;
constexpr std::int32_t kOvMsgSegmentOffset = ErrId(173);    // E2091
constexpr std::int32_t kOvMsgOverloadAddress = ErrId(689);  // E2607

TypeRecord* OvType(Node* e) {
    TypeRecord* t = NodeTypeOf(e);
    return t ? t : StdType(kStdUntyped);
}

bool OvOrdinal(const TypeRecord* t) {
    return (t->form >= kFormBoolean && t->form <= kFormInteger) || t->form == kFormInt64;
}

// The first standard integer type from ShortInt on whose ranges are all ranges of the type.
TypeRecord* OvSmallestStandard(const TypeRecord* t) {
    for (int slot = kStdShortInt; slot <= kStdUInt64; ++slot) {
        TypeRecord* s = StdType(slot);
        if ((s->ord.rangeMask & t->ord.rangeMask) == s->ord.rangeMask) return s;
    }
    return StdType(kStdInt64);
}

Node* OvOp(std::uint8_t kind, TypeRecord* type, Node* a, Node* b) {
    std::uint8_t flags = NodeValueFlags(a);
    if (b) flags &= NodeValueFlags(b);
    return OrdFolded(MakeOp(kind, type, a, b), flags);
}

Node* OvWord(std::int32_t v) { return MakeIntConst(StdType(kStdWord), v); }

Node* OvHi(Node* v) {
    if (OvType(v)->size != 2) v = Cast(v, StdType(kStdWord));
    return OvOp(kOvShiftRight, StdType(kStdWord), v, OvWord(8));
}

Node* OvLo(Node* v) {
    if (OvType(v)->size == 2) return OvOp(kNodeAnd, StdType(kStdWord), v, OvWord(0xFF));
    TypeRecord* cardinal = StdType(kStdCardinal);
    Node* low = OvOp(kNodeAnd, cardinal, Cast(v, cardinal), MakeIntConst(cardinal, 0xFF));
    return Cast(low, StdType(kStdWord));
}

Node* OvSwap(Node* v) {
    if (OvType(v)->size == 1) v = Cast(v, StdType(kStdSmallInt));
    return OvOp(kOvSwap, OvType(v), v, nullptr);
}

// The full standard type whose range the type's bounds are checked against.
TypeRecord* OvFullType(const TypeRecord* t) {
    if (t->ord.rangeMask & kRangeInteger) return StdType(kStdInteger);
    if (t->ord.rangeMask & kRangeCardinal) return StdType(kStdCardinal);
    return StdType(kStdInt64);
}

Node* OvPredSucc(Node* v, bool succ) {
    TypeRecord* argType = OvType(v);
    if (!OvOrdinal(argType)) return ErrorNode();
    TypeRecord* opType = argType->ord.baseType ? argType->ord.baseType : argType;
    if (opType->size != argType->size) v = Cast(v, opType);
    bool wide = opType->form == kFormInt64;
    std::uint8_t kind = succ ? (wide ? kNodeAdd64 : kNodeAdd) : (wide ? kNodeSub64 : kNodeSub);
    Node* one = wide ? MakeLongConst(opType, 1) : MakeIntConst(opType, 1);
    Node* n = MakeOvfOp(kind, opType, v, one);
    n = OrdFolded(n, NodeValueFlags(v));
    if (!compOptions.switches['R' - 'A']) return n;
    TypeRecord* full = OvFullType(argType);
    if (argType->ord.low == full->ord.low && argType->ord.high == full->ord.high) return n;
    Node* checked = CheckBounds(Cast(n, full), argType);
    if (!checked) return ErrorNode();
    checked->type = argType;
    return checked;
}

Node* OvAddr(Node* v) {
    if (IsSymbolLeaf(v) && NodeSym(v)->kind == kSymOverloadSet) Error(kOvMsgOverloadAddress);
    return TakeAddress(v);
}

}  // namespace

Node* LowerOrdinalValueRoutine(StdProcCall* call) {
    Node* v = OrdArg(call, 0);
    switch (call->id) {
        case kStdRoutineOrd: return v ? Cast(v, OvSmallestStandard(OvType(v))) : ErrorNode();
        case kStdRoutineChr: {
            if (!v) return ErrorNode();
            bool ansi = (compOptions.featureFlags & kFeatureAnsiMode) != 0;
            return Cast(v, StdType(ansi ? kStdAnsiChar : kStdWideChar));
        }
        case kStdRoutineOdd: return v ? OvOp(kOvOdd, StdType(kStdBoolean), v, nullptr) : ErrorNode();
        case kStdRoutineHi: return v ? OvHi(v) : ErrorNode();
        case kStdRoutineLo: return v ? OvLo(v) : ErrorNode();
        case kStdRoutineSwap: return v ? OvSwap(v) : ErrorNode();
        case kStdRoutinePred:
        case kStdRoutineSucc: return v ? OvPredSucc(v, call->id == kStdRoutineSucc) : ErrorNode();
        case kStdRoutinePtr:
            if (OrdArgCount(call) > 1) Error(kOvMsgSegmentOffset);
            return v ? Cast(v, StdType(kStdPointer)) : ErrorNode();
        case kStdRoutineAddr: return v ? OvAddr(v) : ErrorNode();
        default: return nullptr;
    }
}
