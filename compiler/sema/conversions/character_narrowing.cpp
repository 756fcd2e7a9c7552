// Character constants narrowed to the compiler's ANSI code page and widened from it.

#include "type_conversions.h"

#include "constant_values.h"
#include "diagnostics.h"
#include "options.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr int kWarnNarrowedWideChar = 61;
constexpr int kWarnWidenedAnsiChar = 63;
constexpr std::uint32_t kFeatureCompatibleLiterals = 0x2000;

}  // namespace

Node* NarrowChar(Node* e, TypeRecord* t) {
    e->type = t;
    auto c = static_cast<char16_t>(e->ivalue);
    char16_t unchangedUpTo = (compOptions.featureFlags & kFeatureCompatibleLiterals) ? 255 : 127;
    if (c <= unchangedUpTo) return e;
    AnsiStringVal* a = ToAnsiString(&c, 1, 0);
    std::uint8_t narrow = a->length ? static_cast<std::uint8_t>(a->text[a->length - 1]) : 0;
    bool roundTrip = false;
    if (a->length == 1) {
        UnicodeStringVal* back = AToUnicodeString(a->text, 1, 0);
        roundTrip = back->length == 1 && back->text[0] == c;
    }
    if (!roundTrip) Warn(kWarnNarrowedWideChar, static_cast<unsigned>(c));
    e->ivalue = narrow;
    return e;
}

Node* WidenChar(Node* e, TypeRecord* t) {
    e->type = t;
    auto b = static_cast<std::uint8_t>(e->ivalue);
    if (b < 0x80) return e;
    char byte = static_cast<char>(b);
    UnicodeStringVal* u = AToUnicodeString(&byte, 1, 0);
    char16_t wide = u->length ? u->text[u->length - 1] : 0;
    bool roundTrip = false;
    if (u->length == 1) {
        AnsiStringVal* back = ToAnsiString(u->text, 1, 0);
        roundTrip = back->length == 1 && static_cast<std::uint8_t>(back->text[0]) == b;
    }
    if (!roundTrip) Warn(kWarnWidenedAnsiChar, static_cast<unsigned>(b));
    e->ivalue = wide;
    return e;
}
