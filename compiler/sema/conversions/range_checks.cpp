// Range checks of ordinal values: constants against the destination's bounds, the implicit
// conversion warnings of other values, and range-check nodes under {$R+}.

#include "type_conversions.h"

#include "constant_expressions.h"
#include "diagnostics.h"
#include "display_names.h"
#include "memory.h"
#include "message_ids.h"
#include "options.h"
#include "string_buffers.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Decides whether an ordinal value fits a destination type, and reports or guards it when it may
// not. CheckBoundsProper does the work behind CheckBounds and TamblorCheckBounds: constants are
// compared with the destination's bounds at once, while for other values the two type ranges are
// compared and a warning given. Both routes can end in NewRangeCheckNode, which adds a run-time
// check only under {$R+}. All bounds are held as signed 64-bit numbers, so the kRangeUInt64 bit of
// the range mask decides how a negative pattern is read.
constexpr int kWarnSubrangeBoundsFits = 12;
constexpr int kWarnIntegerCastDataLoss = 71;
constexpr int kWarnLoseSignificantDigits = 72;
constexpr int kWarnSignedUnsigned64 = 73;
constexpr std::int32_t kMsgElementZero = ErrId(239);  // E2157

bool RangeUnsigned(const TypeRecord* t) { return (t->ord.rangeMask & kRangeUInt64) != 0; }

bool IsRangeOrdinal(const TypeRecord* t) { return t && t->form != kFormUntyped && (typeDesc[t->form] & kTdOrdinal); }

std::uint16_t RangeMaskOf(const TypeRecord* t) { return IsRangeOrdinal(t) ? t->ord.rangeMask : 0; }

// Low above high marks a type without a usable upper bound, except for unsigned 64-bit types:
// 0..2^64-1 is held as low 0 and high -1.
bool RangeBounded(const TypeRecord* d) { return d->ord.low <= d->ord.high || RangeUnsigned(d); }

bool RangeWithinBounds(const TypeRecord* d, std::int64_t v) {
    if (RangeUnsigned(d))
        return v >= 0 && static_cast<std::uint64_t>(d->ord.low) <= static_cast<std::uint64_t>(v) &&
               static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(d->ord.high);
    return d->ord.low <= v && v <= d->ord.high;
}

bool RangeConstantInRange(const TypeRecord* d, const TypeRecord* s, std::int64_t v) {
    // A negative v is accepted here only from an unsigned 64-bit source, where the pattern stands
    // for a value of 2^63 or more.
    if (RangeUnsigned(d))
        return (RangeUnsigned(s) || v >= 0) &&
               static_cast<std::uint64_t>(d->ord.low) <= static_cast<std::uint64_t>(v) &&
               static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(d->ord.high);
    return d->ord.low <= v && v <= d->ord.high && !(RangeUnsigned(s) && v < 0 && v != INT64_MIN);
}

const char* RangeDetailedTypeName(TypeRecord* t) {
    StrBuf sb;
    StrBufInit(&sb, &ExprAllocator);
    AppendTypeNameDetail(&sb, t);
    return sb.data;
}

Node* NewRangeCheckNode(Node* e, TypeRecord* d) {
    // With range checks off the operand comes back as it is, so callers cannot count on getting a
    // new node.
    if (!compOptions.switches['R' - 'A']) return e;
    Node* n = MakeOp(kNodeRangeCheck, d, e, nullptr);
    n->valueFlags = kValYields;
    n->nodeFlags = 0;
    return n;
}

}  // namespace

// Returns 1 when the whole range of s fits in d, so callers negate it to find a lossy conversion.
// Byte into a signed 0..1000 gives 1, and Integer into Cardinal gives 0 because of the negative
// low bound.
int IsNarrowingOrdType(TypeRecord* d, TypeRecord* s) {
    if (RangeUnsigned(d)) {
        if (!RangeUnsigned(s) && (s->ord.low < 0 || s->ord.high < 0)) return 0;
        return static_cast<std::uint64_t>(d->ord.low) <= static_cast<std::uint64_t>(s->ord.low) &&
               static_cast<std::uint64_t>(s->ord.high) <= static_cast<std::uint64_t>(d->ord.high);
    }
    if (RangeUnsigned(s) && (s->ord.low < 0 || s->ord.high < 0)) return 0;
    return d->ord.low <= s->ord.low && s->ord.high <= d->ord.high;
}

Node* CheckBoundsProper(Node* e, TypeRecord* d, int mode) {
    TypeRecord* s = NodeTypeOf(e);
    bool errorTyped = s == errorType || d == errorType;
    if (IsConstantNode(e)) {
        if (errorTyped || !IsRangeOrdinal(s) || !IsRangeOrdinal(d)) return e;
        std::int64_t v = GetInt64Value(e);
        if (RangeBounded(d)) {
            if (RangeConstantInRange(d, s, v)) return e;
            // The 32-bit pattern of a 32-bit constant that fits only wraps.
            if ((s->ord.rangeMask & (kRangeInteger | kRangeCardinal)) &&
                RangeWithinBounds(d, static_cast<std::int32_t>(v))) {
                Warn(kWarnSubrangeBoundsFits);
            } else {
                // In this mode an unfit constant is answered with null instead of an error, so
                // callers of TamblorCheckBounds must test the result.
                if (mode == kBoundsCodeInsight) return nullptr;
                Error(kMsgSubrangeBounds);
            }
        } else {
            if (v >= d->ord.low) return e;
            if (mode == kBoundsCodeInsight) return nullptr;
            Error(v == 0 && d->ord.low == 1 ? kMsgElementZero : kMsgSubrangeBounds);
        }
        return NewRangeCheckNode(e, d);
    }
    if (mode != kBoundsConstantsOnly && IsRangeOrdinal(d) && IsRangeOrdinal(s)) {
        // An unbounded type has no range to compare, so its base type takes over, both for the
        // warnings and for the range-check node made at the end.
        if (!RangeBounded(d) && d->ord.baseType) d = d->ord.baseType;
        if (!errorTyped && RangeMaskOf(d) && RangeMaskOf(s) && !IsNarrowingOrdType(d, s)) {
            // A smaller destination can lose digits; one of equal or greater size, as from Integer
            // to Cardinal, can only misread the value, hence the other warning.
            if (d->size < s->size)
                WarnImplicitConversionMayLoseSignficantDigits(s, d);
            else
                WarnImplicitIntegerCastDataLoss(s, d);
        }
    }
    return NewRangeCheckNode(e, d);
}

Node* CheckBounds(Node* e, TypeRecord* d) { return CheckBoundsProper(e, d, kBoundsNormal); }

Node* TamblorCheckBounds(Node* e, TypeRecord* d) { return CheckBoundsProper(e, d, kBoundsCodeInsight); }

void WarnImplicitIntegerCastDataLoss(TypeRecord* source, TypeRecord* destination) {
    Warn(kWarnIntegerCastDataLoss, RangeDetailedTypeName(source), RangeDetailedTypeName(destination));
}

void WarnImplicitConversionMayLoseSignficantDigits(TypeRecord* source, TypeRecord* destination) {
    Warn(kWarnLoseSignificantDigits, RangeDetailedTypeName(source), RangeDetailedTypeName(destination));
}

TypeRecord* CheckIntMaxCore(TypeRecord* result, TypeRecord* a, TypeRecord* b) {
    if (!result || !a || !b || result == errorType || a == errorType || b == errorType) return result;
    auto operandOk = [](const TypeRecord* t) { return !IsRangeOrdinal(t) || t->ord.rangeMask != 0; };
    // An empty mask on the result means that no integer range covered both operands. If an ordinal
    // operand already had an empty mask, nothing is reported for this result.
    if (IsRangeOrdinal(result) && result->ord.rangeMask == 0 && operandOk(a) && operandOk(b))
        Warn(kWarnSignedUnsigned64);
    return result;
}
