// String-like arguments (characters, strings, character pointers and arrays) against string and
// character-pointer parameters: a match of the parameter's own width is compatible, ansi to wide
// widens, and wide to ansi may lose characters.

#include "argument_ranks.h"
#include "type_records.h"

int StringElementKind(const TypeRecord* elementType) {
    if (!elementType) return kStringKindNone;
    if (elementType->form == kFormAnsiChar) return kStringKindAnsi;
    if (elementType->form == kFormWideChar) return kStringKindWide;
    return kStringKindNone;
}

// The flag matters only for forms not listed: Integer is kStringKindNone without it and
// kStringKindOther with it. A dynamic array has its own case so that the flag cannot change its
// answer.
int StringLiteralKind(const TypeRecord* type, std::uint32_t flags) {
    switch (type->form) {
        case kFormAnsiChar:
        case kFormShortString:
        case kFormAnsiString: return kStringKindAnsi;
        case kFormWideChar:
        case kFormWideString:
        case kFormUnicodeString: return kStringKindWide;
        case kFormPointer: return StringElementKind(type->ptr.baseType);
        case kFormArray: return StringElementKind(type->arr.elementType);
        case kFormDynArray: return kStringKindNone;
        default: return (flags & kRankAllowConversion) ? kStringKindOther : kStringKindNone;
    }
}

// The mode gives the parameter's character width; p itself is read only to recognise ShortString,
// for which the mode is ignored.
std::uint32_t StringLiteralRank(const TypeRecord* p, int mode, const TypeRecord* a, std::uint32_t flags) {
    const int kind = StringLiteralKind(a, flags);
    if (kind == kStringKindOther) return kRankIncompatible;
    if (p->form == kFormShortString) {
        if (a->form == kFormShortString || a->form == kFormAnsiChar) return kRankCompatible;
        // Ansi pointers and arrays are accepted through their kind, but wide arguments are listed
        // by form. PWideChar is therefore incompatible with ShortString although its kind is wide.
        if (kind == kStringKindAnsi || a->form == kFormWideString || a->form == kFormUnicodeString ||
            a->form == kFormWideChar)
            return kRankNarrowing;
        return kRankIncompatible;
    }
    if (mode == kStringKindAnsi) {
        if (kind == kStringKindAnsi) return kRankCompatible;
        return kind == kStringKindWide ? kRankNarrowing : kRankIncompatible;
    }
    // Any mode other than kStringKindAnsi is handled as wide from here on.
    if (kind == kStringKindWide) return kRankCompatible;
    return kind == kStringKindAnsi ? kRankWidening : kRankIncompatible;
}
