// Subrange types: the high bound read in the low bound's type, bounds put in order, and the base
// type chosen from the bounds' form and range.

#include "subrange_types.h"

#include "constant_expressions.h"
#include "declaration_messages.h"
#include "display_names.h"
#include "error_recovery.h"
#include "scanner.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_section_items.h"
#include "unit_symbols.h"
#include "message_ids.h"

namespace {

// A null type counts as not ordinal, which lets the bound reads below call this before the missing
// type is reported.
bool Ordinal(const TypeRecord* t) { return t && (typeDesc[t->form] & kTdOrdinal); }

// A subrange of an enumeration is first taken back to the enumeration under it, so a subrange of a
// subrange does not build a chain. If no symbol with a type comes back from the import, the type
// found so far is used.
TypeRecord* EnumBase(TypeRecord* t) {
    if (t->ord.baseType && t->ord.baseType->form == kFormEnum) t = t->ord.baseType;
    Symbol* ts = ImportTypeSymbol(t);
    return ts && ts->type ? ts->type : t;
}

}  // namespace

TypeRecord* SubRangeType(Node* low, std::int32_t, std::int32_t) {
#ifdef QX_TARGET_X86
    ShowMobileOstrelPortingWarning(kTextPortSubrange);
#endif
    // The low bound was read by the caller, so a missing ".." is the first fault that can be seen
    // here; no type is made for it.
    if (token.code != tDotDot) {
        Expected(tDotDot);
        return errorType;
    }
    Scan();
    TypeRecord* boundType = low->type;
    if (boundType && boundType->form == kFormInstantiated && boundType->gen.genericType)
        boundType = boundType->gen.genericType;
    TypeRecord* highType;
    // An integer low bound reads the high bound as Int64, so 0..3000000000 is not limited by the
    // small type of the literal 0.
    if (boundType && (boundType->form == kFormInteger || boundType->form == kFormInt64))
        highType = StdType(kStdInt64);
    else if (Ordinal(boundType))
        highType = boundType->ord.baseType ? boundType->ord.baseType : boundType;
    else
        highType = StdType(kStdSmallInt);
    // An initial value may follow the type after "=", so "=" ends the high bound.
    Node* high = HighBoundExprOfType(highType);

    // A high bound that is not ordinal takes the low value, which avoids a second message about
    // the order of the bounds.
    std::int64_t lo = Ordinal(boundType) ? GetInt64Value(low) : 0;
    std::int64_t hi = Ordinal(high->type) ? GetInt64Value(high) : lo;
    if (hi < lo) {
        Error(kMsgLowExceedsHigh);
        // After the message the range shrinks to one value: 5..3 goes on as 5..5.
        hi = lo;
    }

    TypeRecord* base;
    switch (boundType ? boundType->form : static_cast<std::uint8_t>(kFormUntyped)) {
        case kFormBoolean: base = StdType(kStdBoolean); break;
        case kFormAnsiChar: base = StdType(kStdAnsiChar); break;
        case kFormWideChar: base = StdType(kStdWideChar); break;
        case kFormEnum: base = EnumBase(boundType); break;
        case kFormInteger:
        case kFormInt64: {
            // The intersection keeps the ranges that hold both bounds. Integer is tried first, so
            // 1..10 is based on Integer; 0..3000000000 falls to Cardinal, and -1..3000000000 to
            // Int64.
            std::uint16_t mask = CalcRange(lo) & CalcRange(hi);
            if (mask & kRangeInteger)
                base = StdType(kStdInteger);
            else if (mask & kRangeCardinal)
                base = StdType(kStdCardinal);
            else
                base = StdType(kStdInt64);
            break;
        }
        default:
            Error(kMsgOrdinalRequired);
            base = StdType(kStdInteger);
            // Both bounds are reset so that the type made after the error is a valid Integer
            // subrange 0..0.
            lo = hi = 0;
    }
    TypeRecord* t = NewSubrangeType(base, lo, hi);
    t->outerType = symtabState.contextType;
    EnterTypeSectionItem(t, nullptr, scannerState.line, 0);
    return t;
}
