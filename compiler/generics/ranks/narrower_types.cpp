// Which of two parameter types that an argument fits equally well is the narrower one: numbers by
// range and precision, characters before strings, the code page of the argument among AnsiStrings,
// then containers, references and classes, and last whichever converts to the other.

#include <initializer_list>

#include "argument_ranks.h"
#include "assignment_compatibility.h"
#include "procedural_types.h"
#include "string_conversions.h"
#include "type_records.h"

namespace {

constexpr std::uint16_t kNarrowCodePageUtf8 = 65001;
constexpr std::uint16_t kNarrowCodePageRaw = 65535;

bool NarrowIsNumeric(std::uint8_t f) { return f == kFormInteger || f == kFormInt64 || f == kFormReal; }
bool NarrowIsChar(std::uint8_t f) { return f == kFormAnsiChar || f == kFormWideChar; }
// Relies on the string forms being numbered without a gap from kFormShortString to
// kFormUnicodeString.
bool NarrowIsString(std::uint8_t f) { return f >= kFormShortString && f <= kFormUnicodeString; }

bool NarrowIsMethodReference(TypeRecord* t) {
    TypeRecord* base = GenericOfInstance(t);
    return base->form == kFormInterface && (base->st.intf.intfFlags & kIntfMethodReference);
}

// ShortString first, then AnsiString, then UnicodeString; WideString last.
int NarrowStringOrder(std::uint8_t f) {
    switch (f) {
        case kFormShortString: return 0;
        case kFormAnsiString: return 1;
        case kFormUnicodeString: return 2;
        default: return 3;
    }
}

// The character form a string type is made of.
std::uint8_t NarrowStringCharForm(std::uint8_t f) {
    return f == kFormWideString || f == kFormUnicodeString ? kFormWideChar : kFormAnsiChar;
}

// With neither claim true the result is 0, which callers compare with kPreferNone; with both true
// the two bits combine.
int NarrowPrefer(bool first, bool second) { return (first ? kPreferFirst : 0) | (second ? kPreferSecond : 0); }

// The outside bits of CompareOrdRange are read directly as a preference: if the second range
// reaches outside the first, the first type is narrower. Byte against Integer gives 1, so Byte
// wins.
int NarrowNumbers(TypeRecord* a, TypeRecord* b) {
    const bool realA = a->form == kFormReal, realB = b->form == kFormReal;
    if (!realA && !realB) {
        const int r = CompareOrdRange(a, b);
        if (r != kPreferNone && r != kPreferBoth) return r;
        // A signed type beats an unsigned one of overlapping range.
        const bool negA = a->ord.low < 0, negB = b->ord.low < 0;
        // ShortInt (-128..127) and Byte (0..255) each reach outside the other, so the range code
        // is 3 and the negative low bound picks ShortInt.
        if (negA != negB) return negA ? kPreferFirst : kPreferSecond;
        return r;
    }
    // An ordinal beats a real whatever their sizes, so Int64 is preferred to Single.
    if (realA != realB) return realA ? kPreferSecond : kPreferFirst;
    // Two Comp-subtype reals with different scales each count as narrower than the other, so both
    // bits are set.
    return NarrowPrefer(IsNarrowerRealType(a, b), IsNarrowerRealType(b, a));
}

int NarrowAnsiCodePages(TypeRecord* a, TypeRecord* b, TypeRecord* argType) {
    const std::uint16_t cpA = StringTypeCodePage(a), cpB = StringTypeCodePage(b);
    // A raw-byte parameter takes any code page alike.
    if (cpA == kNarrowCodePageRaw || cpB == kNarrowCodePageRaw) return kPreferNone;
    // The first code page that matches either side decides. With pages 65001 and 1252, an argument
    // of 1252 picks the second type, while an argument of 1251 matches neither and the UTF-8 pass
    // picks the first. The typed zero keeps the braced list to one element type, without which the
    // loop would not compile.
    for (std::uint16_t cp : {StringTypeCodePage(argType), kNarrowCodePageUtf8, std::uint16_t{0}}) {
        const int r = NarrowPrefer(cpA == cp, cpB == cp);
        if (r != kPreferNone) return r;
    }
    return kPreferNone;
}

// Characters and strings; kPreferNone when the pair is not of this kind or nothing decides.
int NarrowCharsAndStrings(TypeRecord* a, TypeRecord* b, TypeRecord* argType) {
    const std::uint8_t fa = a->form, fb = b->form;
    if (NarrowIsChar(fa) || NarrowIsChar(fb)) {
        if (NarrowIsChar(fa) && NarrowIsChar(fb)) {
            if (a->size != b->size) return a->size < b->size ? kPreferFirst : kPreferSecond;
            // Characters of equal size, such as two subranges of one character type, are told
            // apart by range.
            return CompareOrdRange(a, b);
        }
        if (NarrowIsString(fa)) return kPreferSecond;
        if (NarrowIsString(fb)) return kPreferFirst;
        // A character against a type that is neither character nor string ends here: kPreferBoth
        // is not kPreferNone, so NarrowerTypeEx skips the closing steps.
        return kPreferBoth;
    }
    if (NarrowIsString(fa) && NarrowIsString(fb)) {
        if (fa == fb) {
            // argType is null when the call comes through WiderType; code pages are then ignored
            // and the pair stays undecided here.
            if (fa == kFormAnsiString && argType && argType->form == kFormAnsiString)
                return NarrowAnsiCodePages(a, b, argType);
            return kPreferNone;
        }
        return NarrowStringOrder(fa) < NarrowStringOrder(fb) ? kPreferFirst : kPreferSecond;
    }
    // A string beats a pointer to its own character form only. AnsiString against PWideChar is
    // left to the closing steps.
    if (NarrowIsString(fa) && IsCharPointerOf(b, NarrowStringCharForm(fa))) return kPreferFirst;
    if (NarrowIsString(fb) && IsCharPointerOf(a, NarrowStringCharForm(fb))) return kPreferSecond;
    return kPreferNone;
}

// Open arrays before sets before dynamic arrays; -1 for any other type.
int NarrowContainerKind(const TypeRecord* t) {
    // A negative size is what marks an array type as open.
    if (t->form == kFormArray && t->size < 0) return 0;
    if (t->form == kFormSet) return 1;
    if (t->form == kFormDynArray) return 2;
    return -1;
}

bool NarrowIsPointerOrDynArray(TypeRecord* t) {
    const std::uint8_t f = GenericOfInstance(t)->form;
    return f == kFormPointer || f == kFormDynArray;
}

// Runs the remaining tests in order of priority. From the pointer and class tests, kPreferNone and
// kPreferBoth alike mean undecided, and the next test gets its turn.
int NarrowClosingSteps(TypeRecord* a, TypeRecord* b, TypeRecord* argType) {
    const int kindA = NarrowContainerKind(a), kindB = NarrowContainerKind(b);
    if (kindA >= 0 && kindB >= 0 && kindA != kindB) return kindA < kindB ? kPreferFirst : kPreferSecond;
    const bool untypedArg = argType && IsUntypedPointerType(argType);
    if (untypedArg || (NarrowIsPointerOrDynArray(a) && NarrowIsPointerOrDynArray(b))) {
        const int r = MoreSpecificUntypedPointer(a, b);
        if (r != kPreferNone && r != kPreferBoth) return r;
    }
    const int r = MoreSpecificClass(a, b);
    if (r != kPreferNone && r != kPreferBoth) return r;
    // The type the other one converts to is the less specific one.
    return NarrowPrefer(GetImplicitConvRank(b, a, nullptr) <= kRankConversionLimit,
                        GetImplicitConvRank(a, b, nullptr) <= kRankConversionLimit);
}

}  // namespace

// Returns which type is narrower. The unnamed int has no effect, so callers passing 0 or 2 get the
// same answer. The early returns must come first: they settle identical, untyped and Variant types
// before the form-specific helpers run.
int NarrowerTypeEx(TypeRecord* a, TypeRecord* b, int, TypeRecord* argType) {
    // The null test keeps two unnamed types from being taken for the same type merely because
    // neither has a symbol.
    if (a == b || (a->typeSym && a->typeSym == b->typeSym) || IdenticalTypes(a, b)) return kPreferNone;
    if (a->form == kFormUntyped) return b->form == kFormUntyped ? kPreferNone : kPreferSecond;
    if (b->form == kFormUntyped) return kPreferFirst;
    if ((a->form == kFormVariant) != (b->form == kFormVariant))
        return a->form == kFormVariant ? kPreferSecond : kPreferFirst;
    int r = kPreferNone;
    if (NarrowIsNumeric(a->form) && NarrowIsNumeric(b->form)) {
        r = NarrowNumbers(a, b);
    } else if (IsRoutineOrMethodRefType(a) && IsRoutineOrMethodRefType(b)) {
        // A plain procedural type beats a method reference; two of the same sort stay undecided
        // here.
        r = NarrowPrefer(NarrowIsMethodReference(b) && !NarrowIsMethodReference(a),
                         NarrowIsMethodReference(a) && !NarrowIsMethodReference(b));
    } else {
        r = NarrowCharsAndStrings(a, b, argType);
    }
    // Only kPreferNone falls through to the closing steps; kPreferBoth is already a final answer.
    return r != kPreferNone ? r : NarrowClosingSteps(a, b, argType);
}

namespace {

// Exchanges first and second; no preference and preference for both read the same from either
// side.
int WiderSwap(int narrower) {
    switch (narrower) {
        case kPreferNone: return kPreferNone;
        case kPreferFirst: return kPreferSecond;
        case kPreferSecond: return kPreferFirst;
        default: return kPreferBoth;
    }
}

}  // namespace

int WiderType(TypeRecord* a, TypeRecord* b) { return WiderSwap(NarrowerTypeEx(a, b, 0, nullptr)); }

int WiderTypeEx(TypeRecord* a, TypeRecord* b, int, TypeRecord* argType) {
    return WiderSwap(NarrowerTypeEx(a, b, 0, argType));
}

int NarrowerNilType(std::uint32_t, TypeRecord* a, TypeRecord* b, TypeRecord* argType) {
    return NarrowerTypeEx(a, b, 0, argType);
}

// The lower rank wins. On equal ranks the wider result type is preferred, the reverse of the rule
// for parameters, and expected is consulted only for exact matches and ranks above
// kRankConversionLimit.
int MoreSpecificResultType(TypeRecord* expected, TypeRecord* a, TypeRecord* b, std::uint32_t rankA,
                           std::uint32_t rankB) {
    if (rankA < rankB) return kPreferFirst;
    if (rankB < rankA) return kPreferSecond;
    const std::uint32_t cls = RankClass(rankA);
    if (cls == kRankIncompatible) return kPreferBoth;
    if (cls == kRankExact || rankA > kRankConversionLimit) return WiderTypeEx(a, b, 0, expected);
    return WiderType(a, b);
}
