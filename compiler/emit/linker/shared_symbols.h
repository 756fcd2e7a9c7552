// Symbols several units carry a copy of (instances of generics, for example): the copies are
// gathered by name, kind and declaring type, one copy of each becomes the primary that goes into
// the image, and the others take its address.
#pragma once

#include <cstdint>

struct Symbol;
struct UnitRecord;

struct SharedOccurrence {
    SharedOccurrence* next;
    Symbol* symbol;
    UnitRecord* unit;
};

struct SharedSymbolRecord {
    SharedSymbolRecord* next;  // with the same hash
    SharedOccurrence* occurrences;
    std::uint32_t hash;
    Symbol* primary;
    UnitRecord* primaryUnit;
};

// Internal errors of the shared symbols (tag "L").
enum : int {
    kLSharedCopyPlaced = 1312,
};

// Forgets every record.
void InitSharedSymbolTable();
// Every shared symbol of the main unit first, then of the other units (a package's unit named
// like its package left out).
void GatherSharedSymbols();
// The record whose primary is the same member as the symbol, or null.
SharedSymbolRecord* FindSharedSymbol(const Symbol* sym);
void EnterSharedSymbol(Symbol* sym, UnitRecord* unit);
// The primary of the symbol's record (the symbol itself when it has none).
Symbol* SharedPrimaryOf(Symbol* sym);
// Every record without a primary takes its first occurrence.
void SharedSymbolSetPrimarySymbols();
// Every copy that is not the primary takes the primary's address.
void SharedSymbolSetSymbolAddrs();
// The same member of two units: kind, name and type or parameters.
bool IdenticalMember(Symbol* a, Symbol* b);
