// Arithmetic on numbers: Abs, Sqr, Round, Trunc, Pi and MulDivInt64, most as intrinsic calls that
// the folder reduces for constant operands; reals go through the standard real type.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "arithmetic.h"

#include "constant_expressions.h"
#include "constant_folding.h"
#include "diagnostics.h"
#include "expression_values.h"
#include "integer_constant_types.h"
#include "message_ids.h"
#include "operator_overloads.h"
#include "ordinal_lowering.h"
#include "overload_resolution.h"
#include "real_types.h"
#include "runtime_calls.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"
#include "lowering/type_intrinsics.h"
#include "standard_routine_table.h"

namespace {

// Lowers calls of the arithmetic routines to expression trees. LowerArithmeticRoutine picks a
// handler by routine id; the handler looks at the form of the operand's type, computes a constant
// result on the spot where it can, and otherwise builds an intrinsic call node or a call of a
// run-time routine. Real constants are unpacked to long double by ArRealValue and packed again by
// ArRealConst, which undo and redo the same decimal scaling. A missing operand gives ErrorNode,
// while a null result means that the id is not handled here.
constexpr int kArOpTrunc = 103;  // "&op_Trunc" in the standard names
constexpr int kArOpRound = 104;  // "&op_Round"
// Pi as an 80-bit extended value: mantissa, then sign and exponent, little-endian.
constexpr std::uint64_t kPiMantissa = 0xC90FDAA22168C235ull;
constexpr std::uint16_t kPiExponent = 0x4000;

// Falls back to the untyped standard type, so callers can read the form without testing for null.
TypeRecord* ArType(Node* e) {
    TypeRecord* t = NodeTypeOf(e);
    return t ? t : StdType(kStdUntyped);
}

TypeRecord* StdReal() { return StdType(kStdExtended); }

// Relies on the order of the subtype values: those from kRealComp upwards count as Comp or
// Currency.
bool ArCompOrCurrency(const TypeRecord* t) { return t->form == kFormReal && t->real.subtype >= kRealComp; }

bool ArCurrency(const TypeRecord* t) {
    return t->form == kFormReal && (t->real.subtype == kRealCurrency || t->real.scale != 0);
}

// The real value in the standard real type, a Currency value through its scaled conversion.
Node* ArToStdReal(Node* e) {
    // Three cases: a scaled value needs CastReal, an integer or a real of another subtype takes
    // the ordinary cast, and a value already of the standard subtype is returned as the same node.
    TypeRecord* t = ArType(e);
    if (ArCurrency(t)) return CastReal(e, StdReal());
    if (t->form != kFormReal || t->real.subtype != StdReal()->real.subtype) return Cast(e, StdReal());
    return e;
}

// Tells whether Round and Trunc must look for a user-declared operator. An instance of a generic
// is judged by the generic it comes from, and counts as false when that can't be found.
bool ArMembersOrGeneric(TypeRecord* t) {
    if (t->form == kFormRecord || t->form == kFormClass || t->form == kFormObject) return true;
    if (t->form == kFormInstantiated) {
        TypeRecord* g = GenericOfInstance(t);
        return g && (g->form == kFormRecord || g->form == kFormClass);
    }
    return false;
}

}  // namespace

Node* MakeStdRealProc(Symbol* routine, Node* e) {
    Node* n = MakeOp(kNodeIntrinsicCall, StdReal(), SymNode(routine), ArgList1(ArToStdReal(e)));
    n->valueFlags = NodeValueFlags(e) & kValYields;
    return n;
}

Node* MakeIntrinsicMulDiv(TypeRecord* type, Node* a, Node* b, Node* c, Symbol* routine) {
    return OrdIntrinsic(routine, type, ArgList3(a, b, c));
}

Node* MakeIntrinsicMulDivMod(TypeRecord* type, Node* a, Node* b, Node* c, Node* remainder, Symbol* routine) {
    // A flag survives only if all three value operands carry it. The remainder is an address to
    // store into, so its flags are not consulted.
    std::uint8_t flags = NodeValueFlags(a) & NodeValueFlags(b) & NodeValueFlags(c);
    Node* n = MakeOp(kNodeIntrinsicCall, type, SymNode(routine), ArgList4(a, b, c, remainder));
    n->valueFlags = flags & (kValYields | kValConstant);
    return n;
}

#ifndef QX_TARGET_X86
Node* MakeIntrinsicMulDivComp(TypeRecord* type, Node* a, Node* b, Node* c, Symbol* routine) {
    // Without a routine symbol the callee is the standard one, looked up by its table name from
    // the second character on.
    Node* callee =
        routine ? SymNode(routine) : StdRoutineCallee(kStdRoutineMulDivComp, magicName[kStdRoutineMulDivComp] + 1);
    std::uint8_t flags = NodeValueFlags(a) & NodeValueFlags(b) & NodeValueFlags(c);
    if (flags & kValConstant) {
        Node* n = MakeOp(kNodeIntrinsicCall, type, callee, ArgList3(a, b, c));
        n->valueFlags = flags & (kValYields | kValConstant);
        // Folding is only an attempt: if the result is still not a constant, the node is dropped
        // and the run-time call below is built instead.
        n = FoldExpr(n);
        if (IsConstantNode(n)) return n;
    }
    Node* call = CallStd("@MulDivComp", ArgList3(a, b, c));
    // The type set by CallStd is replaced, so the call has the type the caller asked for.
    call->type = type;
    return call;
}
#endif

namespace {

// The value of a real constant; a constant with a Currency mark holds it scaled by 10000 per mark.
long double ArRealValue(Node* e) {
    // Gives 0 when the constant can't be evaluated. With a scale of 1, a stored -25000 is returned
    // as -2.5.
    ExprValue value{};
    GetValueEx(e, &value, 0);
    if (value.error) return 0.0L;
    long double x = RealVal(value);
    for (std::int16_t scale = ArType(e)->real.scale; scale > 0; --scale) x /= 10000.0L;
    return x;
}

Node* ArRealConst(TypeRecord* type, long double x) {
    // The inverse of the division in ArRealValue: 2.5 for a type of scale 1 is stored as 25000.
    for (std::int16_t scale = type->real.scale; scale > 0; --scale) x *= 10000.0L;
    std::uint8_t bytes[16] = {};
    // Copies the 10 bytes of an 80-bit extended, so this needs a host whose long double has that
    // format.
    std::memcpy(bytes, &x, 10);
    return MakeFloatConst(type, bytes);
}

Node* ArAbs(StdProcCall* call, Node* v) {
    TypeRecord* t = ArType(v);
    if (t->form == kFormInt64 || t->form == kFormInteger) {
        bool wide = t->form == kFormInt64;
        TypeRecord* type = StdType(wide ? kStdInt64 : kStdInteger);
        if (IsConstantNode(v)) {
            std::int64_t x = GetInt64Value(v);
            // Negating in unsigned arithmetic avoids signed overflow, which is undefined. The
            // lowest Int64 has no positive counterpart and comes back unchanged; -5 gives 5.
            std::int64_t magnitude = x < 0 ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(x)) : x;
            return wide ? MakeLongConst(type, magnitude) : MakeIntConst(type, static_cast<std::int32_t>(magnitude));
        }
        return MakeOvfOp(kNodeIntrinsicCall, type, SymNode(call->routine), ArgList1(v));
    }
    if (t->form == kFormReal && IsConstantNode(v)) {
        long double x = ArRealValue(v);
        // Comp and Currency constants keep their own type, so a Currency -2.5 becomes a Currency
        // 2.5; other reals take the standard real type.
        return ArRealConst(ArCompOrCurrency(t) ? t : StdReal(), x < 0 ? -x : x);
    }
#ifndef QX_TARGET_X86
    if (ArCompOrCurrency(t)) return OrdIntrinsic(call->routine, t, ArgList1(v));
#endif
    return MakeStdRealProc(call->routine, v);
}

Node* ArSqr(StdProcCall* call, Node* v) {
    TypeRecord* t = ArType(v);
    // Narrow operands are widened first, since the square takes the operand's type: 200 in a byte
    // gives 40000, which a byte can't hold. The type is read again because the tests below depend
    // on it.
    if ((t->form == kFormInteger || t->form == kFormAnsiChar) && t->size < 4) {
        v = Cast(v, StdType(kStdInteger));
        t = ArType(v);
    }
    if (t->form == kFormInteger || t->form == kFormInt64) {
        if (IsConstantNode(v)) {
            auto x = static_cast<std::uint64_t>(GetInt64Value(v));
            // Unsigned multiplication wraps modulo 2^64 instead of overflowing. The constant's
            // type is chosen from the square, not from the operand: 100000 squared is 10000000000,
            // which needs more than 32 bits.
            std::uint64_t square = x * x;
            TypeRecord* type = (t->ord.rangeMask & kRangeUInt64) ? UIntConstType(square)
                                                                 : IntConstType(static_cast<std::int64_t>(square));
            return MakeLongConst(type, static_cast<std::int64_t>(square));
        }
        return OrdIntrinsic(call->routine, t, ArgList1(v));
    }
    if (t->form == kFormReal && IsConstantNode(v)) {
        long double x = ArRealValue(v);
        // Unlike Abs, the square of a Currency or Comp constant leaves its type: Currency 1.5
        // gives 2.25 in the standard real type.
        return ArRealConst(StdReal(), x * x);
    }
    return MakeStdRealProc(call->routine, v);
}

Node* ArRoundTrunc(StdProcCall* call, Node* v) {
    bool round = call->id == kStdRoutineRound;
    TypeRecord* t = ArType(v);
    if (ArMembersOrGeneric(t)) {
        OverloadCandidate* candidates = nullptr;
        int name = round ? kArOpRound : kArOpTrunc;
        // When no operator is found, the candidate list tells the two failures apart: a list means
        // the choice was ambiguous, none means that the operand has no such operator.
        Symbol* op = ResolveOperatorEx(name, v, nullptr, &candidates);
        if (op) return MakeOperatorCall(op, v, nullptr);
        if (candidates)
            AmbiguousOverloadedOperatorError(candidates, name);
        else
            Error(kMsgNotApplicable);
        return ErrorNode();
    }
    // A node prepared by the caller decides the result type; without one it is Int64.
    TypeRecord* result = call->prebuilt ? NodeTypeOf(call->prebuilt) : StdType(kStdInt64);
    if (IsConstantNode(v) && (t->form == kFormReal || t->form == kFormInteger || t->form == kFormInt64)) {
        long double x = t->form == kFormReal ? ArRealValue(v) : static_cast<long double>(GetInt64Value(v));
        // Ties go to the even neighbour, as the run time rounds.
        long double whole = round ? std::nearbyintl(x) : std::truncl(x);
        // The upper bound is exclusive because 2^63 is exact as a long double but one above the
        // largest Int64, and converting it would be undefined. A NaN fails both comparisons. Such
        // constants go on to the call built below. Within range, Round(2.5) gives 2, Round(3.5)
        // gives 4 and Trunc(-2.7) gives -2.
        if (whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L)
            return MakeLongConst(result, static_cast<std::int64_t>(whole));
    }
    Node* n = nullptr;
#ifdef QX_TARGET_X86
    n = MakeOp(kNodeIntrinsicCall, result, SymNode(call->routine), ArgList1(ArToStdReal(v)));
#else
    // Comp and Currency values are passed on unconverted here: the standard real is Double in this
    // build, and its 53-bit mantissa can't hold every 64-bit value, so 9007199254740993 would
    // become 9007199254740992. Only rounding a Currency needs the run-time routine.
    if (!ArCompOrCurrency(t)) {
        n = MakeOp(kNodeIntrinsicCall, result, SymNode(call->routine), ArgList1(ArToStdReal(v)));
    } else if (round && ArCurrency(t)) {
        n = CallStd("@RoundCurrency", ArgList1(v));
        n->type = result;
    } else {
        n = MakeOp(kNodeIntrinsicCall, result, SymNode(call->routine), ArgList1(v));
    }
#endif
    return n;
}

Node* ArPi() {
    std::uint8_t bytes[10];
    // Lowest byte first: bytes[0] is 0x35 and bytes[7] is 0xC9. The exponent 0x4000 less the bias
    // 16383 is 1, so the mantissa, about 1.5708, is doubled to pi.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(kPiMantissa >> (8 * i));
    bytes[8] = static_cast<std::uint8_t>(kPiExponent);
    bytes[9] = static_cast<std::uint8_t>(kPiExponent >> 8);
    return MakeFloatConst(StdReal(), bytes);
}

}  // namespace

Node* LowerArithmeticRoutine(StdProcCall* call) {
    Node* v = OrdArg(call, 0);
    switch (call->id) {
        case kStdRoutineAbs: return v ? ArAbs(call, v) : ErrorNode();
        case kStdRoutineSqr: return v ? ArSqr(call, v) : ErrorNode();
        case kStdRoutineRound:
        case kStdRoutineTrunc: return v ? ArRoundTrunc(call, v) : ErrorNode();
        case kStdRoutinePi: return ArPi();
        case kStdRoutineMulDivInt64: {
            if (OrdArgCount(call) < 3) return ErrorNode();
            TypeRecord* int64 = StdType(kStdInt64);
            // A fourth argument is the variable that receives the remainder, so its address is
            // passed rather than its value.
            if (OrdArgCount(call) > 3)
                return MakeIntrinsicMulDivMod(int64, v, OrdArg(call, 1), OrdArg(call, 2),
                                              TakeVarAddress(OrdArg(call, 3)), call->routine);
            return MakeIntrinsicMulDiv(int64, v, OrdArg(call, 1), OrdArg(call, 2), call->routine);
        }
#ifdef QX_TARGET_X86
        case kStdRoutineBuiltInArcTan2: {
            Node* a = v;
            Node* b = OrdArg(call, 1);
            if (!a || !b) return ErrorNode();
            TypeRecord* type = ArType(a);
            // Two reals of different types are brought to their common type first, which also
            // becomes the result type; otherwise the first operand gives the result type.
            if (type->form == kFormReal && ArType(b)->form == kFormReal) {
                type = CommonRealType(a, b);
                a = CastReal(a, type);
                b = CastReal(b, type);
            }
            return OrdIntrinsic(call->routine, type, ArgList2(a, b));
        }
        case kStdRoutineBuiltInArcTan:
        case kStdRoutineBuiltInCos:
        case kStdRoutineBuiltInLn:
        case kStdRoutineBuiltInLnXPlus1:
        case kStdRoutineBuiltInLog10:
        case kStdRoutineBuiltInLog2:
        case kStdRoutineBuiltInSin:
        case kStdRoutineBuiltInSqrt:
        // These calls keep the operand's own type instead of converting it to the standard real
        // type.
        case kStdRoutineBuiltInTan: return v ? OrdIntrinsic(call->routine, ArType(v), ArgList1(v)) : ErrorNode();
#endif
        default: return nullptr;
    }
}
