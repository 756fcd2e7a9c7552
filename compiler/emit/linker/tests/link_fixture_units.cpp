// Hand-made units for the linker's preparation.

#include "link_fixture_units.h"

#include <cstring>

#include "fixups.h"
#include "link_symbols.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit_code_tables.h"
#include "unit_list.h"

// Units are put together in memory without a compile: symbols and types lie zeroed in the unit's
// zone, while blocks, fixups and link symbols gather in vectors until Finish copies them into the
// unit's emitted tables. The order of the Block calls alone decides the order of the code table,
// so it may differ from the declaration order Add builds. Blocks and links given after Finish do
// not reach the unit.
FixtureUnit::FixtureUnit(const char* name, std::uint32_t flags) {
    unit = NewUnit(name);
    unit->flags |= flags;
    unit->unitScope = static_cast<Scope*>(HZAllocAlignedZ(unit->zone, sizeof(Scope)));
    unit->unitScope->symTail = &unit->unitScope->symList;
    AttachUnit(unit);
}

TypeRecord* FixtureUnit::Type(std::int32_t size, std::uint8_t alignCode, std::uint8_t form) {
    auto* t = static_cast<TypeRecord*>(HZAllocAlignedZ(unit->zone, sizeof(TypeRecord)));
    t->form = form;
    t->size = size;
    t->align = alignCode;
    return t;
}

Symbol* FixtureUnit::Entry(std::uint8_t kind, const char* name) {
    auto* s = static_cast<Symbol*>(
        HZAllocAlignedZ(unit->zone, kSymFixedSize + static_cast<std::int32_t>(std::strlen(name)) + 1));
    std::strcpy(s->name, name);
    s->kind = kind;
    s->hash = HashName(name);
    s->flags = kSymFlagInterface;
    s->hashNext = unit->symTab[s->hash];
    unit->symTab[s->hash] = s;
    return s;
}

namespace {
// Like Entry, but left out of the unit's hash table, so a library or routine name is not found
// there among the unit's own symbols.
Symbol* Named(UnitRecord* unit, std::uint8_t kind, const char* name) {
    auto* s = static_cast<Symbol*>(
        HZAllocAlignedZ(unit->zone, kSymFixedSize + static_cast<std::int32_t>(std::strlen(name)) + 1));
    std::strcpy(s->name, name);
    s->kind = kind;
    s->hash = HashName(name);
    return s;
}
}  // namespace

Symbol* FixtureUnit::DelayedImport(const char* library, const char* routine) {
    Symbol* lib = unit->delayedLibraries;
    while (lib && std::strcmp(lib->name, library) != 0) lib = lib->next;
    if (!lib) {
        lib = Named(unit, kSymUnit, library);
        lib->next = unit->delayedLibraries;
        unit->delayedLibraries = lib;
        // The descriptor entry starts the list and each routine goes in front of what is there, so
        // the descriptor stays last and the routines stand in reverse order of the calls.
        lib->symLink = Named(unit, kSymClassVarStorage, library);
    }
    Symbol* entry = Named(unit, kSymClassVarStorage, routine);
    entry->next = lib->symLink;
    lib->symLink = entry;
    return entry;
}

Symbol* FixtureUnit::Add(std::uint8_t kind, const char* name, TypeRecord* type) {
    Symbol* s = Entry(kind, name);
    s->type = type;
    *unit->unitScope->symTail = s;
    unit->unitScope->symTail = &s->next;
    return s;
}

// Offsets must ascend and stay within size, as each entry holds the unsigned distance from the one
// before. Offsets 1, 5 and 9 in a block of 12 give deltas 1, 4 and 4; the 3 bytes left become the
// delta of the next block's start or of the unit's end.
void FixtureUnit::Block(Symbol* sym, std::uint32_t size, const std::vector<Fix>& fixups) {
    fixes_.push_back({rest_, fixBlockStart, sym});
    std::uint32_t at = 0;
    for (const Fix& f : fixups) {
        fixes_.push_back({f.offset - at, f.kind, f.target});
        at = f.offset;
    }
    rest_ = size - at;
    codeSize_ += size;
}

void FixtureUnit::Link(Symbol* sym, std::uint32_t sectionFlags, bool continued) {
    std::uint32_t section = 0;
    while (section < sectionFlags_.size() && sectionFlags_[section] != sectionFlags) ++section;
    if (section == sectionFlags_.size()) sectionFlags_.push_back(sectionFlags);
    // The top bit carries the continued mark until Finish splits it off; the rest is the section's
    // index, one per distinct flags value.
    links_.push_back({sym, section | (continued ? 0x80000000u : 0)});
}

void FixtureUnit::Finish() {
    fixes_.push_back({rest_, fixUnitEnd, nullptr});
    auto* table = static_cast<FixupRecord*>(
        HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(fixes_.size() * sizeof(FixupRecord))));
    // The kind takes the top byte, so a delta has to stay below 0x1000000.
    for (std::size_t i = 0; i < fixes_.size(); ++i)
        table[i] = {fixes_[i].delta | static_cast<std::uint32_t>(fixes_[i].kind) << 24, fixes_[i].target};
    unit->emitted[kEmitFixups] = {table, static_cast<std::int32_t>(fixes_.size() * sizeof(FixupRecord))};
    unit->emitted[kEmitCode] = {HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(codeSize_ + 1)),
                                static_cast<std::int32_t>(codeSize_)};
    // The spare record keeps the allocation from being empty without any Link; the size handed
    // over leaves it out.
    auto* sections = static_cast<SectionRecord*>(
        HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>((sectionFlags_.size() + 1) * sizeof(SectionRecord))));
    for (std::size_t i = 0; i < sectionFlags_.size(); ++i) sections[i] = {".s", 0, 4, sectionFlags_[i]};
    unit->emitted[kEmitSections] = {sections, static_cast<std::int32_t>(sectionFlags_.size() * sizeof(SectionRecord))};
    auto* links = static_cast<LinkSymbolRecord*>(
        HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>((links_.size() + 1) * sizeof(LinkSymbolRecord))));
    for (std::size_t i = 0; i < links_.size(); ++i) {
        links[i] = {};
        links[i].symbol = links_[i].first;
        links[i].section = links_[i].second & 0x7FFFFFFF;
        links[i].first = (links_[i].second & 0x80000000u) ? kLinkSymContinued : 0;
    }
    unit->emitted[kEmitLinkSymbols] = {links, static_cast<std::int32_t>(links_.size() * sizeof(LinkSymbolRecord))};
}
