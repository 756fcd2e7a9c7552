// The unit record, as far as the symbol tables use it: the unit's own zone, its 256-bucket
// symbol table, its scope and its list of inline versions of imported symbols.
#pragma once

#include <cstdint>

struct Symbol;
struct Scope;
struct TypeRecord;
struct HZDesc;

struct ImportInlineVersion {
    ImportInlineVersion* next;
    Symbol* symbol;
    std::uint32_t version;
};

struct SpecialSymInfo;
struct HppEmitEntry;
struct ExportEntry;

// An entry of the unit-level routine list: a routine, run-time table or unit symbol the unit
// generates, in the order they were appended.
struct UnitRoutine {
    UnitRoutine* next;
    Symbol* symbol;
};

// Bits of the unit record's flag word.
enum : std::uint32_t {
    kUnitMain = 0x01,
    kUnitPackage = 0x02,
    kUnitLibrary = 0x04,
    kUnitInPackage = 0x10,
    kUnitVisited = 0x40,
    kUnitWeakPackage = 0x80,
};

struct UnitRecord {
    std::uint32_t magic;  // the unit file's magic word: string mode and target architecture
    Symbol* unitSym;
    std::uint8_t phase;
    std::uint8_t state;
    std::uint32_t flags;
    Symbol* symTab[256];  // newest first in each bucket
    Symbol* unitSyms;
    Scope* unitScope;
    TypeRecord* stdTypes;
    ImportInlineVersion* inlineVersions;
    HZDesc* zone;                 // the unit zone the record heads
    HZDesc* tmpZone;              // the unit's temporary zone
    SpecialSymInfo* specialSyms;  // symbols the C++ header treats specially
    HppEmitEntry* hppEmits;       // header lines, newest first until reversed
    TypeRecord* helpers;          // helpers declared in the unit, newest first through nextHelper
    Symbol* libraries;            // libraries imported from at start-up, newest first through next
    Symbol* delayedLibraries;     // libraries loaded on first call, newest first through next
    const char* nsName;           // the unit's namespace: a unit's dotted name less its last part
    std::uint8_t nsHash;
    std::uint8_t symHash;       // of the unit symbol's name
    Symbol* interfaceUses;      // head of unitSyms when the interface ended
    UnitRoutine* routines;      // the unit-level routine list, in order
    UnitRoutine** routineTail;  // its last link (null while the list is empty)
    Symbol* initCounter;        // the unit's hidden initialisation counter
    ExportEntry* exports;       // what the unit exports, newest first
    char name[1];
};

// Opens a unit: a new zone becomes unitZone with the zeroed record as its first allocation
// (also kept in the zone's user word) and a fresh utmpZone.
UnitRecord* NewUnit(const char* name);
// Disposes the unit's two zones (and clears unitZone/utmpZone when they were the unit's).
void UnitFree(UnitRecord* unit);
// Told of a unit about to be freed, so that nothing outside keeps pointers into its zones.
extern void (*unitFreeHook)(UnitRecord* unit);
