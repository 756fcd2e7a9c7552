// The symbol dump of a unit for golden files.

#include "symbol_dump.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Builds one text line per symbol by walking the hash chain of each bucket, then sorts the lines
// so that bucket order never reaches the result. ValueText and TypeText supply the parts of a line
// that need decoding, and both answer "-" where there is nothing stable to show.
bool IsOrdinal(std::uint8_t form) { return form <= kFormInteger || form == kFormInt64; }

std::string TypeText(const TypeRecord* t) {
    if (!t) return "-";
    char text[160];
    std::snprintf(text, sizeof text, "form %d size %d", t->form, t->size);
    std::string out = text;
    if (IsOrdinal(t->form)) {
        std::snprintf(text, sizeof text, " bounds %lld..%lld mask 0x%x", static_cast<long long>(t->ord.low),
                      static_cast<long long>(t->ord.high), t->ord.rangeMask);
        out += text;
    }
    // An empty name, or one starting with '@', '.' or a digit, does not compare above '@' and is
    // left out; "TTool" passes.
    if (t->typeSym && t->typeSym->name[0] > '@') out += std::string(" named ") + t->typeSym->name;
    return out;
}

// Values that are addresses differ from run to run: only constants show theirs, a real constant
// the bytes of its extended value.
std::string ValueText(const Symbol* s) {
    if (s->kind != kSymConst) return "-";
    // The value of a real constant is the address of its ten bytes, so it is followed, not
    // printed; a zero value falls through and prints as 0.
    if (s->type && s->type->form == kFormReal && s->value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(s->value));
        std::string out;
        char hex[4];
        for (int i = 0; i < 10; ++i) {
            std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", bytes[i]);
            out += hex;
        }
        return out;
    }
    return std::to_string(static_cast<long long>(s->value));
}

}  // namespace

std::string DumpUnitSymbols(const UnitRecord* unit) {
    std::vector<std::string> lines;
    for (const Symbol* bucket : unit->symTab) {
        for (const Symbol* s = bucket; s; s = s->hashNext) {
            char head[400];
            std::snprintf(head, sizeof head, "%s kind %d flags 0x%02x level %d value %s type ", s->name, s->kind,
                          s->flags, s->level, ValueText(s).c_str());
            // For unit and namespace symbols the type field is not followed.
            bool typed = s->kind != kSymUnit && s->kind != kSymNamespace;
            lines.push_back(head + (typed ? TypeText(s->type) : std::string("-")));
        }
    }
    // Whole lines are compared, so symbols sharing a name still get a fixed order from their kind,
    // flags and later fields.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}
