#pragma once
// Units for the linker's preparation, made by hand: their own symbols in declaration order, a
// code table of blocks with the fixups inside them, link symbols and sections.

#include <cstdint>
#include <utility>
#include <vector>

#include "symbol.h"
#include "unit.h"

struct TypeRecord;

class FixtureUnit {
public:
    // A new unit in the unit list, its zone current.
    explicit FixtureUnit(const char* name, std::uint32_t flags = 0);
    // A type of the unit with a size and an alignment code.
    TypeRecord* Type(std::int32_t size, std::uint8_t alignCode, std::uint8_t form = 1);
    // An own symbol, appended to the declaration list and found by name from other units.
    Symbol* Add(std::uint8_t kind, const char* name, TypeRecord* type = nullptr);
    // A symbol found by name only (an import entry that stands for another unit's symbol).
    Symbol* Entry(std::uint8_t kind, const char* name);
    // The entry of a routine imported from the library on its first call (the library's record
    // made on first use, its descriptor entry last).
    Symbol* DelayedImport(const char* library, const char* routine);
    // The next block: the symbol's code of size bytes, with fixups (kind, target) at the offsets.
    struct Fix {
        std::uint32_t offset;
        std::uint8_t kind;
        Symbol* target;
    };
    void Block(Symbol* sym, std::uint32_t size, const std::vector<Fix>& fixups = {});
    // A link symbol in a section with the flags; continued: it forms a run with the next one.
    void Link(Symbol* sym, std::uint32_t sectionFlags, bool continued = false);
    // Ends the code table and hands the tables to the unit.
    void Finish();

    UnitRecord* unit;

private:
    struct RawFix {
        std::uint32_t delta;
        std::uint8_t kind;
        Symbol* target;
    };
    std::vector<RawFix> fixes_;
    std::uint32_t rest_ = 0;  // bytes of the last block after its last entry
    std::vector<std::pair<Symbol*, std::uint32_t>> links_;
    std::vector<std::uint32_t> sectionFlags_;
    std::uint32_t codeSize_ = 0;
};
