// The browser's request filters and the sort of its lists.

#include "browser_symbol_filters.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kReqVar = 0x400, kReqParam = 0x8000, kReqConst = 0x100, kReqRoutine = 0x800, kReqProp = 0x4000,
                        kReqType = 0x200, kReqLabel = 0x2000;
constexpr std::uint32_t kVisibilityBits = 0x0F000000, kBindingBits = 0x60000000;
constexpr std::uint32_t kVirtualBinding = 0x20000000, kStaticBinding = 0x40000000;
// A threshold, not a mask: a single bit from bit 24 up turns the form filter on for type symbols.
// Request 0x200 takes types of every form, while 0x1000200 takes those whose flagsOfTypeForm entry
// holds 0x1000000.
constexpr std::uint32_t kFormFilterFrom = 0x1000000;
constexpr std::uint32_t kBrowserMainBlock = 0x200, kBrowserHiddenRoutine = 0x400;

// Strict and plain private share one bit, as do the protected pair, so a request cannot separate
// them. Other values give 0 and fail a request that names a visibility.
std::uint32_t VisibilityBit(std::uint8_t memberFlags) {
    switch (memberFlags & 0x0F) {
        case kVisPrivate:
        case kVisStrictPrivate: return 0x1000000;
        case kVisProtected:
        case kVisStrictProtected: return 0x2000000;
        case kVisPublic: return 0x4000000;
        case kVisPublished: return 0x8000000;
        default: return 0;
    }
}

bool HasMethodFlag(const Symbol* s) {
    return s->kind == kSymProc && s->type && s->type->form == kFormProcedure && (s->type->proc.routineFlags & 0x4);
}

bool IsVirtual(const Symbol* s) {
    bool method = (s->kind >= kSymMethod && s->kind <= kSymDestructor) || HasMethodFlag(s);
    // Bits 6 and 7 of flags hold the binding. Every value but 0 counts as virtual here, including
    // those SymbolFlags reports as dynamic.
    return method && ((s->flags >> 6) & 3) != 0;
}

}  // namespace

// Indexed by symbol kind, so the entries must keep the order of the kind values. Entry 1 is 0x400
// | 0x8000 = 0x8400 and answers variable and parameter requests alike.
const std::uint32_t flagsOfSymKind[kSymKindCount] = {
    kReqVar,
    kReqVar | kReqParam,
    kReqVar | kReqParam,
    0,
    kReqVar,
    kReqVar,
    kReqVar,
    kReqConst,
    0,
    kReqConst,
    kReqRoutine,
    kReqRoutine,
    kReqRoutine,
    kReqRoutine,
    kReqVar,
    kReqVar,
    kReqRoutine,
    kReqRoutine,
    kReqRoutine,
    kReqProp,
    kReqType,
    kReqLabel,
    0,
    kReqConst,
    0,
    0,
    0,
};

// Indexed by type form in the same way; a new form needs its entry at the matching place.
const std::uint32_t flagsOfTypeForm[kFormCount] = {
    0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x1000000,  0x2000000,
    0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x80000000, 0x2000000,
    0x2000000, 0x1000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000000,
};

bool PassesRequestFilters(const Symbol* s, std::uint32_t request) {
    // The bound check must precede the table lookup; it also rejects the token pseudo-symbols,
    // whose kind equals kSymKindCount.
    if (s->kind >= kSymKindCount || !(flagsOfSymKind[s->kind] & request)) return false;
    if (s->kind == kSymType) {
        if (request < kFormFilterFrom) return true;
        // A missing type or a form beyond the table is judged by the kFormUntyped entry.
        std::uint8_t form = s->type && s->type->form < kFormCount ? s->type->form : std::uint8_t{kFormUntyped};
        return (flagsOfTypeForm[form] & request) != 0;
    }
    if (std::uint32_t visibility = request & kVisibilityBits;
        visibility && !(VisibilityBit(s->memberFlags) & visibility))
        return false;
    // Without a binding bit nothing is filtered, and with both bits everything passes. Symbols
    // that are not methods count as static.
    if (std::uint32_t binding = request & kBindingBits)
        return (binding & (IsVirtual(s) ? kVirtualBinding : kStaticBinding)) != 0;
    return true;
}

bool ListableName(const char* name, bool allowDot) {
    // The unsigned cast lets names starting with a byte of 0x80 or above pass. An empty name
    // fails, as its first byte is 0.
    return static_cast<unsigned char>(name[0]) > 64 && (allowDot || !std::strchr(name, '.'));
}

bool IsUnlistedRoutine(const Symbol* s) {
    return s->kind == kSymProc && s->type && s->type->form == kFormProcedure &&
           (s->type->proc.routineFlags & (kBrowserMainBlock | kBrowserHiddenRoutine));
}

void SortSymbolsByName(Symbol** symbols, std::int32_t count) {
    if (!symbols || count < 2) return;
    std::stable_sort(symbols, symbols + count,
                     [](const Symbol* a, const Symbol* b) { return std::strcmp(a->name, b->name) < 0; });
}
