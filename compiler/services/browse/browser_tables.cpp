// Walking the reference and scope tables a unit keeps after its code was emitted.

#include "browser_tables.h"

#include <cstring>

#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

const std::uint8_t* ReferencesEnd(const UnitRecord* unit) {
    const EmittedTable& t = unit->emitted[kEmitReferences];
    return static_cast<const std::uint8_t*>(t.data) + t.length;
}

// An entry whose header or positions would end past the table is not read.
const ReferenceRecord* WholeEntryAt(const UnitRecord* unit, const std::uint8_t* at) {
    const std::uint8_t* end = ReferencesEnd(unit);
    if (end - at < kReferenceHeaderSize) return nullptr;
    auto* r = reinterpret_cast<const ReferenceRecord*>(at);
    if (static_cast<std::uint64_t>(end - at - kReferenceHeaderSize) < 4ull * r->count) return nullptr;
    return r;
}

bool HasMemberTable(const TypeRecord* type) {
    switch (type->form) {
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: return type->st.memberTable != nullptr;
        default: return false;
    }
}

}  // namespace

const ReferenceRecord* FirstReference(const UnitRecord* unit) {
    if (!unit || !unit->emitted[kEmitReferences].data) return nullptr;
    return WholeEntryAt(unit, static_cast<const std::uint8_t*>(unit->emitted[kEmitReferences].data));
}

const ReferenceRecord* NextReference(const UnitRecord* unit, const ReferenceRecord* r) {
    auto* at = reinterpret_cast<const std::uint8_t*>(r) + kReferenceHeaderSize + 4 * static_cast<std::size_t>(r->count);
    return WholeEntryAt(unit, at);
}

std::uint32_t ReferencePosition(const ReferenceRecord* r, std::uint32_t i) {
    std::uint32_t line;
    std::memcpy(&line,
                reinterpret_cast<const std::uint8_t*>(r) + kReferenceHeaderSize + 4 * static_cast<std::size_t>(i), 4);
    return line;
}

bool ReferenceMatches(const ReferenceRecord* r, const Symbol* sym) {
    if (!sym) return false;
    if (r->word == 0) return r->symbol == sym;
    if (sym->kind < kSymField || sym->kind > kSymProperty || r->word != sym->memberNo) return false;
    const Symbol* owner = r->symbol;
    if (!owner || owner->kind != kSymType || !owner->type || !HasMemberTable(owner->type)) return false;
    for (const Symbol* m = owner->type->st.memberTable[sym->hash & 31]; m; m = m->hashNext)
        if (m == sym) return true;
    return false;
}

std::int32_t ScopesAtLine(const UnitRecord* unit, std::uint32_t line, const ScopeRecord** scopes, std::int32_t max) {
    if (!unit) return 0;
    const EmittedTable& t = unit->emitted[kEmitScopes];
    if (!t.data) return 0;
    auto* table = static_cast<const ScopeRecord*>(t.data);
    auto i = static_cast<std::int32_t>(static_cast<std::size_t>(t.length) / sizeof(ScopeRecord)) - 1;
    while (i >= 0 && !(table[i].start <= line && line <= table[i].end)) --i;
    std::int32_t count = 0;
    while (i >= 0) {
        if (count < max) scopes[count] = &table[i];
        ++count;
        std::uint32_t end = table[i].end;
        do --i;
        while (i >= 0 && table[i].end < end);
    }
    return count;
}
