#pragma once
// The code browser's reading of a unit's emitted reference and scope tables.

#include <cstdint>

struct ReferenceRecord;
struct ScopeRecord;
struct Symbol;
struct UnitRecord;

// The unit's first reference entry, or null; entries are packed, each followed by its positions.
const ReferenceRecord* FirstReference(const UnitRecord* unit);
// The entry after r, or null past the table's end (or when an entry would run past it).
const ReferenceRecord* NextReference(const UnitRecord* unit, const ReferenceRecord* r);
// The i-th flat line of the entry.
std::uint32_t ReferencePosition(const ReferenceRecord* r, std::uint32_t i);
// Whether the entry stands for the symbol: the symbol itself (member number 0), or, for a field,
// method, constructor, destructor or property, an entry of its member number whose symbol is a
// type holding that very member.
bool ReferenceMatches(const ReferenceRecord* r, const Symbol* sym);

// The scope entries that cover a flat line, innermost first: from the last entry covering the
// line, each next one is the nearest earlier entry ending no earlier than the current one.
// Answers how many there are, at most max stored in scopes.
std::int32_t ScopesAtLine(const UnitRecord* unit, std::uint32_t line, const ScopeRecord** scopes, std::int32_t max);
