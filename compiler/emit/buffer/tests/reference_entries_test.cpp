// Reference entries: lines per (symbol, key) in entries of at most ten, the declaration mark, the
// names and kinds kept out, removal and renumbering, and the form the unit keeps them in.

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

#include "declaration_locations.h"
#include "emission_buffer.h"
#include "emission_fixture.h"
#include "emission_services.h"
#include "package_emission_services.h"
#include "reference_entries.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_emission.h"

namespace {

struct Kept {
    std::string symbol;
    int key;
    int declIndex;
    std::vector<std::uint32_t> lines;
    bool operator==(const Kept&) const = default;
};
void PrintTo(const Kept& k, std::ostream* os) {
    *os << k.symbol << "/" << k.key << " decl " << k.declIndex << " lines";
    for (std::uint32_t l : k.lines) *os << " " << l;
}

std::vector<Kept> KeptEntries(const std::uint8_t* at, const std::uint8_t* end) {
    std::vector<Kept> kept;
    while (at < end) {
        ReferenceRecord r;
        std::memcpy(static_cast<void*>(&r), at, kReferenceHeaderSize);
        auto* lines = reinterpret_cast<const std::uint32_t*>(at + kReferenceHeaderSize);
        kept.push_back({r.symbol->name, r.word, r.value, std::vector<std::uint32_t>(lines, lines + r.count)});
        at += kReferenceHeaderSize + 4 * r.count;
    }
    return kept;
}

std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> lines;
    for (std::uint32_t l = first; l <= last; ++l) lines.push_back(l);
    return lines;
}

TEST_F(EmissionTest, TheEleventhUseStartsAnEntryAndTheDeclarationIsFoundWhereverItsMarkIs) {
    Symbol* s = Sym("S");
    Symbol* other = Sym("Other");
    GenDefEntryAt(s, 0, 5);
    for (std::int32_t line = 6; line <= 15; ++line) GenRefEntryAt(s, line);
    GenRefEntryAt(s, 15);  // the line again: no change
    GenRefEntryAt(other, 7);
    UnitRecord* holder = nullptr;
    EXPECT_EQ(FindDeclLocation(s, &holder), 5);
    EXPECT_EQ(holder, unit);
    EXPECT_EQ(FindDeclLocation(other, &holder), 0) << "used, never declared";
    // Declared again: the newest entry takes the mark from the older one.
    GenDefEntryAt(s, 0, 16);
    EXPECT_EQ(FindDeclLocation(s, &holder), 16);
    GenDefEntryAt(s, 0, 4);
    EXPECT_EQ(FindDeclLocation(s, &holder), 4);

    EndUnit(unit->unitSym);
    const OutTab& refs = objOutState.tabs[kTabReferences];
    std::vector<Kept> expected = {{"S", 0, 255, Range(5, 14)}, {"S", 0, 2, {15, 16, 4}}, {"Other", 0, 255, {7}}};
    EXPECT_EQ(KeptEntries(refs.base, refs.fill), expected);
    EXPECT_EQ(FindDeclLocation(s, &holder), 4) << "in the kept form before it moves";
    PrepareCode(unit);
    auto* kept = static_cast<const std::uint8_t*>(unit->emitted[kEmitReferences].data);
    EXPECT_EQ(KeptEntries(kept, kept + unit->emitted[kEmitReferences].length), expected);
    EXPECT_EQ(FindDeclLocation(s, &holder), 4) << "from the unit record";
}

TEST_F(EmissionTest, GeneratedNamesOverloadsAndNamespacesAreKeptOut) {
    Symbol* generated = Sym("@Temp");
    Symbol* digits = Sym("1st");
    Symbol* overloaded = Sym("Over", kSymProc);
    overloaded->type = NewProcedureType();
    overloaded->type->proc.routineFlags = kProcFlagOverload;
    Symbol* ns = Sym("Ns", kSymNamespace);
    scannerState.line = 3;
    GenRefEntry(generated, 0);
    GenRefEntry(digits, 0);
    GenRefEntry(generated, 2);  // a member of a type may have any name
    GenRefEntry(overloaded, 0);
    GenRefEntry(ns, 0);
    NoteReference(overloaded, 0, 9);  // the overload chosen, at its line
    EXPECT_EQ(ErrorOf([] { GenRefEntryAt(nullptr, 1); }), "F2084 Internal Error: O4625");
    EndUnit(unit->unitSym);
    const OutTab& refs = objOutState.tabs[kTabReferences];
    EXPECT_EQ(KeptEntries(refs.base, refs.fill), (std::vector<Kept>{{"@Temp", 2, 255, {3}}, {"Over", 0, 255, {9}}}));
}

TEST_F(EmissionTest, RemovedEntriesAreDroppedAndRenumberedOnesMove) {
    Symbol* type = Sym("T", kSymType);
    Symbol* gone = Sym("Gone");
    scannerState.line = 13;
    GenDefEntryAt(type, 4, 10);
    GenRefEntry(type, 4);
    GenDefEntryAt(gone, 0, 11);
    GenDefEntryAt(type, 5, 12);
    EXPECT_GE(RemoveDefEntry(gone, 0), 1);
    UpdateRefEntryFieldNumber(type, 4, 7);
    UnitRecord* holder = nullptr;
    EXPECT_EQ(FindDeclLocation(gone, &holder), 0);
    // The renumbered member's declaration is found under its new number only.
    GenRefEntry(type, 7);
    GenRefEntry(type, 4);
    EndUnit(unit->unitSym);
    const OutTab& refs = objOutState.tabs[kTabReferences];
    EXPECT_EQ(KeptEntries(refs.base, refs.fill),
              (std::vector<Kept>{{"T", 7, 0, {10, 13}}, {"T", 5, 0, {12}}, {"T", 4, 255, {13}}}));
}

// The package information table orders class constructors by the unit's references in the order
// they were made: a symbol's own entry (kind 0) and what follows it.
TEST_F(EmissionTest, TheReferenceRecordsOfAUnitAreItsEntriesInOrder) {
    InstallEmissionServices();
    Symbol* ctor = Sym("Ctor", kSymProc);
    Symbol* used = Sym("TUsed", kSymType);
    GenDefEntryAt(ctor, 0, 20);
    GenRefEntryAt(used, 21);
    GenDefEntryAt(used, 3, 22);
    auto records = [&] {
        std::int32_t count = 0;
        const EmissionReferenceRecord* r = packageEmissionServices.referenceRecords(unit, &count);
        std::vector<std::tuple<int, int, Symbol*>> v;
        for (std::int32_t i = 0; i < count; ++i) v.emplace_back(r[i].kind, r[i].line, r[i].target);
        return v;
    };
    using R = std::vector<std::tuple<int, int, Symbol*>>;
    const R expected = {{0, 20, ctor}, {0, 21, used}, {1, 22, used}};
    EXPECT_EQ(records(), expected) << "live";
    EndUnit(unit->unitSym);
    EXPECT_EQ(records(), expected) << "compacted";
    PrepareCode(unit);
    EXPECT_EQ(records(), expected) << "kept by the unit";
}

}  // namespace
