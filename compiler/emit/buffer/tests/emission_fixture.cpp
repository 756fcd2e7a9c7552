// The open emission of a unit for the emission buffer's tests.

#include "emission_fixture.h"

#include "emission_buffer.h"
#include "fixups.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_emission.h"

// The order matters: the symbol table is initialised before the unit exists, and it is started for
// the unit before Sym makes the unit's symbol. StartUnit opens the emission last.
void EmissionTest::SetUp() {
    CompilerTest::SetUp();
    host.Install();
    InitSymtab();
    unit = NewUnit("U");
    StartSymtab(unit);
    unit->unitSym = Sym("U", kSymUnit);
    StartUnit();
}

void EmissionTest::TearDown() {
    FreeCode();
    CompilerTest::TearDown();
}

Symbol* EmissionTest::Sym(const char* name, std::uint8_t kind) {
    // The hash is filled in here so that a test can link the symbol into the unit's symTab bucket
    // by it.
    Symbol* s = NewSymbol(kind, nullptr, name);
    s->hash = HashName(name);
    return s;
}

std::vector<std::uint8_t> EmissionTest::Code() const {
    const OutTab& t = objOutState.tabs[kTabCode];
    return std::vector<std::uint8_t>(t.base, t.fill);
}

std::vector<EmissionTest::Fix> EmissionTest::Fixes() const {
    std::vector<Fix> fixes;
    std::int32_t offset = 0;
    for (std::int32_t i = 0; i < FixupCount(); ++i) {
        const FixupRecord& f = Fixups()[i];
        // A record holds its distance from the fixup before it, packed with the kind: deltas 4 and
        // 6 give offsets 4 and 10.
        offset += static_cast<std::int32_t>(FixupDelta(f.deltaAndKind));
        fixes.push_back({offset, FixupKindOf(f.deltaAndKind), f.target});
    }
    return fixes;
}

std::string EmissionTest::ErrorOf(const std::function<void()>& body) {
    // Cleared first, so that the last message can only come from this body.
    host.messages.clear();
    if (Protected(body) == 0) return "";
    return host.messages.empty() ? "(no message)" : host.messages.back().text;
}
