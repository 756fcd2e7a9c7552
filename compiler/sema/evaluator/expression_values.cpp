// Constant values in the expression arena and the routines that compare, join and narrow them.

#include "expression_values.h"

#include <cmath>
#include <cstring>

#include "constant_values.h"
#include "diagnostics.h"
#include "extended_real.h"
#include "memory.h"
#include "real_formats.h"
#include "type_records.h"

// Builds constant values and compares, joins and narrows them for expression folding. Ordinals up
// to 32 bits sit in the value word itself, while 64-bit integers, reals, strings and sets are
// reached through a pointer held there. The make routines put such values in fresh arena cells,
// which nothing here frees. Real rounding goes through the target format and back to extended, and
// the narrowing checks share one range test that needs to know whether the source type is signed.
TypeRecord* ActualType(TypeRecord* type) {
    // Follows a chain of instantiations to its end. An unresolved or self-resolved type is
    // returned as it stands, and null stays null.
    while (type && type->form == kFormInstantiated && type->inst.resolved && type->inst.resolved != type)
        type = type->inst.resolved;
    return type;
}

bool IsOrdinalForm(const TypeRecord* type) {
    // The form is checked against kFormCount first because it then indexes typeDesc.
    return type && type->form < kFormCount && (typeDesc[type->form] & kTdOrdinal);
}

// The ordinal test comes first, so null and other forms answer false without their ord part being
// read.
bool RangeWithinInteger(const TypeRecord* type) { return IsOrdinalForm(type) && (type->ord.rangeMask & kRangeInteger); }

bool RangeWithinUInt64(const TypeRecord* type) { return IsOrdinalForm(type) && (type->ord.rangeMask & kRangeUInt64); }

// ---- making values ------------------------------------------------------------------------

std::int64_t* MakeLong(std::int64_t value) {
    auto* cell = static_cast<std::int64_t*>(ExprAllocAlignedZ(8));
    *cell = value;
    return cell;
}

std::uint64_t* MakeULong(std::uint64_t value) {
    auto* cell = static_cast<std::uint64_t*>(ExprAllocAlignedZ(8));
    *cell = value;
    return cell;
}

std::uint8_t* MakeSet() { return static_cast<std::uint8_t*>(ExprAllocAlignedZ(kSetImageSize)); }

void* MakeReal(long double x) {
    void* cell = ExprAllocAlignedZ(16);
    // Only ten bytes of a long double carry the value; the rest is padding, so the cell keeps its
    // zeros there.
    std::memcpy(cell, &x, 10);
    return cell;
}

long double FReal2Ext(const void* real48) { return _Real2Ext(real48); }

// Drops the precision the kind cannot hold by storing x in that format and widening it again:
// 16777217 as a Single comes back as 16777216. A null type counts as Extended.
long double RoundToRealKind(TypeRecord* type, long double x) {
    switch (type ? type->real.subtype : static_cast<std::uint8_t>(kRealExtended)) {
        case kRealSingle: return static_cast<float>(x);
        case kRealDouble: return static_cast<double>(x);
        case kReal48: {
            std::uint8_t bytes[16] = {};
            if (ConvertReal(type, x, bytes)) return x;  // no Real48 holds it: the value stands
            return FReal2Ext(bytes);
        }
        // Every other kind, Comp and Currency included, leaves x unrounded here.
        default: return x;
    }
}

void* MakeRealEx(TypeRecord* type, long double x) { return MakeReal(RoundToRealKind(type, x)); }

// The form decides how the value word is read: as a cell pointer for Int64 and Real, as the number
// itself for Integer. A null cell counts as zero, and any other form is an internal error.
long double RealVal(const ExprValue& v) {
    const TypeRecord* t = v.type;
    switch (t ? t->form : static_cast<std::uint8_t>(kFormUntyped)) {
        case kFormInt64: {
            const auto* cell = static_cast<const std::int64_t*>(ValuePtr(v));
            return cell ? static_cast<long double>(*cell) : 0.0L;
        }
        case kFormReal: {
            long double x = 0;
            if (const void* cell = ValuePtr(v)) std::memcpy(&x, cell, 10);
            return x;
        }
        // The low 32 bits are taken as signed, so 0xFFFFFFFF gives -1.
        case kFormInteger: return static_cast<long double>(static_cast<std::int32_t>(ValueLow32(v)));
        default: InternalError("F", kFRealOperandForm);
    }
}

// ---- strings and sets ---------------------------------------------------------------------

int StrCmp(const std::uint8_t* a, std::int32_t lenA, const std::uint8_t* b, std::int32_t lenB) {
    // The common prefix decides first and length only breaks a tie, so "ab" sorts before "abc" but
    // "b" after both. Bytes compare unsigned.
    std::int32_t n = lenA < lenB ? lenA : lenB;
    for (std::int32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return lenA < lenB ? -1 : lenA > lenB ? 1 : 0;
}

// Byte 0 of a ShortString is its length and the characters start at byte 1.
int PStrCmp(const std::uint8_t* a, const std::uint8_t* b) { return StrCmp(a + 1, a[0], b + 1, b[0]); }

namespace {

// Orders by UTF-16 code unit, not by code point: a surrogate pair starting with 0xD83D sorts below
// the single unit 0xFF01.
int UnitsCmp(const char16_t* a, std::uint32_t lenA, const char16_t* b, std::uint32_t lenB) {
    std::uint32_t n = lenA < lenB ? lenA : lenB;
    for (std::uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return lenA < lenB ? -1 : lenA > lenB ? 1 : 0;
}

// A null string record is the empty string.
const WideStringVal kEmptyWideValue{};
const UnicodeStringVal kEmptyUnicodeValue{};
const AnsiStringVal kEmptyAnsiValue{};

}  // namespace

int WStrCmp(const void* a, const void* b) {
    const auto* x = a ? static_cast<const WideStringVal*>(a) : &kEmptyWideValue;
    const auto* y = b ? static_cast<const WideStringVal*>(b) : &kEmptyWideValue;
    return UnitsCmp(x->text, x->length, y->text, y->length);
}

int UStrCmp(const void* a, const void* b) {
    const auto* x = a ? static_cast<const UnicodeStringVal*>(a) : &kEmptyUnicodeValue;
    const auto* y = b ? static_cast<const UnicodeStringVal*>(b) : &kEmptyUnicodeValue;
    return UnitsCmp(x->text, x->length, y->text, y->length);
}

// The left operand's type alone picks the record layout for both sides, so the right value must
// already have the same string form. A null type, like any form not tested here, is compared as a
// WideString.
int XStrCmp(const ExprValue& left, const ExprValue& right) {
    int form = left.type ? ActualType(left.type)->form : static_cast<std::uint8_t>(kFormUntyped);
    if (form == kFormUnicodeString) return UStrCmp(ValuePtr(left), ValuePtr(right));
    if (form == kFormAnsiString) {
        const auto* x = ValuePtr(left) ? static_cast<const AnsiStringVal*>(ValuePtr(left)) : &kEmptyAnsiValue;
        const auto* y = ValuePtr(right) ? static_cast<const AnsiStringVal*>(ValuePtr(right)) : &kEmptyAnsiValue;
        return StrCmp(reinterpret_cast<const std::uint8_t*>(x->text), static_cast<std::int32_t>(x->length),
                      reinterpret_cast<const std::uint8_t*>(y->text), static_cast<std::int32_t>(y->length));
    }
    return WStrCmp(ValuePtr(left), ValuePtr(right));
}

void Concat(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
    std::int32_t la = a[0], lb = b[0];
    // Lengths 200 and 100 give 255, so only 55 bytes of b are copied below.
    std::int32_t length = la + lb > 255 ? 255 : la + lb;
    std::uint8_t joined[256];
    std::memcpy(joined + 1, a + 1, static_cast<std::size_t>(la));
    std::memcpy(joined + 1 + la, b + 1, static_cast<std::size_t>(length - la));
    joined[0] = static_cast<std::uint8_t>(length);
    // The result is joined in a local buffer first, so out may be the same string as a or b.
    std::memcpy(out, joined, static_cast<std::size_t>(length) + 1);
}

// A byte of a fails when it has a bit that b lacks: 0x05 fits in 0x07, 0x09 does not. With n zero
// the answer is 1.
int SubSet(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        if (a[i] & ~b[i]) return 0;
    return 1;
}

// ---- integers -----------------------------------------------------------------------------

std::uint32_t MakeShiftValue(std::uint32_t count, std::int32_t size) {
    // The count wraps at the operand's width, so a 4-byte operand shifted by 33 is shifted by 1. A
    // size of zero or less counts as 32 bits.
    std::uint32_t bits = size > 0 ? static_cast<std::uint32_t>(size) * 8 : 32;
    return count % bits;
}

std::uint32_t MakeShiftValueLong(std::uint64_t count, std::int32_t size) {
    std::uint64_t bits = size > 0 ? static_cast<std::uint64_t>(size) * 8 : 64;
    return static_cast<std::uint32_t>(count % bits);
}

// Keeps the low bytes that fit the type, then extends by sign only if its low bound is negative:
// 300 to a Byte gives 44, 200 to a ShortInt gives -56. A null type keeps all four bytes.
std::int32_t NarrowIntConst(const TypeRecord* type, std::int32_t v) {
    bool negative = IsOrdinalForm(type) && type->ord.low < 0;
    switch (type ? type->size : 4) {
        case 1: return negative ? static_cast<std::int8_t>(v) : static_cast<std::uint8_t>(v);
        case 2: return negative ? static_cast<std::int16_t>(v) : static_cast<std::uint16_t>(v);
        default: return v;
    }
}

std::int32_t NarrowLongConstToInt(const TypeRecord* type, const std::int64_t* cell) {
    // The upper half is dropped before narrowing, so 2^32 + 5 becomes 5; a null cell gives 0.
    return NarrowIntConst(type, cell ? static_cast<std::int32_t>(*cell) : 0);
}

namespace {

// The negative flag says that the source type is signed, not that this value is below zero.
bool WithinOrdRange(const TypeRecord* type, bool negative, std::uint64_t bits) {
    if (!IsOrdinalForm(type)) return false;
    if (negative) {
        auto v = static_cast<std::int64_t>(bits);
        return v >= type->ord.low && v <= type->ord.high;
    }
    // Taken as unsigned: above Int64's range only a type whose high bound reads negative holds it.
    if (bits > static_cast<std::uint64_t>(INT64_MAX))
        return type->ord.low >= 0 && type->size == 8 && (type->ord.high < 0 || (type->ord.rangeMask & kRangeUInt64));
    auto v = static_cast<std::int64_t>(bits);
    return v >= type->ord.low && (type->ord.high < 0 || v <= type->ord.high);
}

}  // namespace

int IsNarrowableIntConst(const TypeRecord* type, const TypeRecord* srcType, std::int32_t v) {
    bool negative = IsOrdinalForm(srcType) && srcType->ord.low < 0;
    // Widening follows the source type: the bits 0xFFFFFFFF stay -1 from an Integer but become
    // 4294967295 from a Cardinal. Neither fits a Byte, the first failing its low bound and the
    // second its high one.
    std::uint64_t bits =
        negative ? static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) : static_cast<std::uint32_t>(v);
    return WithinOrdRange(type, negative, bits);
}

int IsNarrowableLongConst(const TypeRecord* type, const TypeRecord* srcType, const std::int64_t* cell) {
    bool negative = IsOrdinalForm(srcType) && srcType->ord.low < 0;
    std::uint64_t bits = cell ? static_cast<std::uint64_t>(*cell) : 0;
    return WithinOrdRange(type, negative, bits);
}

bool RealToInt64(double x, bool round, std::int64_t* out) {
    // Made whole before the range test, so the test sees the number that will be stored. In the
    // default rounding mode 2.5 rounds to 2 and 3.5 to 4; truncation turns -2.9 into -2.
    double whole = round ? std::nearbyint(x) : std::trunc(x);
    // 2^63 is the first value no Int64 holds; NaN fails both tests.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) {
        *out = kIntegerIndefinite;
        return false;
    }
    *out = static_cast<std::int64_t>(whole);
    return true;
}
