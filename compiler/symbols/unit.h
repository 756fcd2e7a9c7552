// The unit record: the first block of the unit's own zone, found from any pointer into that zone.
// Its 256-bucket symbol table, scope, imports (the unit symbols it uses), files it depends on,
// emitted tables and link information; the magic word that tells its format.
#pragma once

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;
struct Scope;
struct TypeRecord;
struct TypeList;
struct HZDesc;

struct ImportInlineVersion {
    ImportInlineVersion* next;
    Symbol* symbol;
    std::uint32_t version;
};

struct SpecialSymInfo;
struct SpecialSymIndex;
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
    kUnitPackageMember = 0x08,  // member of the package being written
    kUnitInPackage = 0x10,
    kUnitImportsRedirected = 0x20,
    kUnitVisited = 0x40,
    kUnitWeakPackage = 0x80,
    kUnitDenyPackage = 0x100,
    kUnitWeakUnpackaged = 0x200,
    kUnitAggregate = 0x2000,
    kUnitLoaded = 0x4000,  // together with kUnitAggregate: an aggregate set
    kUnitImageFlags = 0x2b87,
};

// Unit states of the compile engine.
enum : std::uint8_t {
    kUnitStateHeading = 0,
    kUnitStateLoaded = 4,
    kUnitStateNotNeeded = 5,
};

// An import entry (a unit symbol in the imports) whose link to its unit record must be made again.
constexpr std::uint8_t kUnitImportRelink = 0x01;

struct DepFile;

// One of the unit's saved emission tables.
struct EmittedTable {
    void* data;
    std::int32_t length;
};
constexpr int kEmittedTables = 9;

// Per-section link information; a package directory keeps the address.
struct SectionLinkInfo {
    std::uint32_t address;
    std::uint32_t size;
    std::uint32_t extra;
};
constexpr int kUnitSections = 11;

struct UnitRecord {
    std::uint32_t magic;  // the unit file's magic word: string mode and target architecture
    UnitRecord* next;     // the unit list, or a private list while detached
    Symbol* unitSym;
    std::uint8_t phase;
    std::uint8_t state;
    std::uint32_t flags;
    Symbol* symTab[256];  // newest first in each bucket
    Symbol* unitSyms;
    Scope* unitScope;
    TypeRecord* stdTypes;
    ImportInlineVersion* inlineVersions;
    HZDesc* zone;                   // the unit zone the record heads
    HZDesc* tmpZone;                // the unit's temporary zone
    SpecialSymInfo* specialSyms;    // symbols the C++ header treats specially
    SpecialSymIndex* specialIndex;  // by name beside specialSyms, in the unit zone; null until needed
    HppEmitEntry* hppEmits;         // header lines, newest first until reversed
    TypeRecord* helpers;            // helpers declared in the unit, newest first through nextHelper
    TypeList* fragmentTypes;        // classes, interfaces and records a read image marks as fragments, newest first
    Symbol* libraries;              // libraries imported from at start-up, newest first through next
    Symbol* delayedLibraries;       // libraries loaded on first call, newest first through next
    const char* nsName;             // the unit's namespace: a unit's dotted name less its last part
    std::uint8_t nsHash;
    std::uint8_t symHash;       // of the unit symbol's name
    Symbol* interfaceUses;      // head of unitSyms when the interface ended
    UnitRoutine* routines;      // the unit-level routine list, in order
    UnitRoutine** routineTail;  // its last link (null while the list is empty)
    Symbol* initCounter;        // the unit's hidden initialisation counter
    ExportEntry* exports;       // what the unit exports, newest first
    std::uint16_t flags2;       // stored in the unit image
    std::uint32_t timeStamp;    // when its compile started (finished, when without errors); all ones when new
    std::uint32_t optionsFingerprint;
    std::int32_t zoneMark;  // fill of the zone when the unit was finished or read
    EmittedTable emitted[kEmittedTables];
    std::int32_t dataSize;
    Symbol* packages;  // packages required (a package) or whose units are imported (a unit)
    DepFile* depFiles;
    SectionLinkInfo sectionInfo[kUnitSections];
    const char* unitDirectory;  // interned directory the unit was read from, or null
    const char* packageName;    // interned path of the compiled package holding it, or null
    std::int32_t storedValue;   // 30 in a new record; stored in the unit image
    void* ownerPackage;
    void* compileContext;
    void* codeGenState;
    char* listingName;
    FileHandle listingFile;  // -1 when none
    // The x86 build's coverage probes: the table filled while the unit is compiled, and its 8-byte
    // entries kept at the unit's end for the link (none in a unit read from its unit file). A
    // routine marker's word numbers its routine in coverageRoutines.
    void* coverageTable;
    std::int32_t coverageEntryCount;
    std::uint8_t* coverageEntries;
    Symbol** coverageRoutines;
    char name[1];
};

// Opens a unit: a new zone becomes unitZone with the zeroed record as its first allocation
// (also kept in the zone's user word) and a fresh utmpZone; the magic word of this build and
// string mode, state 0, time stamp all ones, stored value 30, no listing file. Not yet in the
// unit list.
UnitRecord* NewUnit(const char* name);
// The unit's name as its source declares it: a unit read from its file keeps it only on its unit
// symbol, its record's own name empty.
const char* DeclaredUnitName(const UnitRecord* unit);
// The zone that holds the pointer, or null.
HZDesc* GetUnitHZ(const void* p);
// A unit (or image) of this compiler's version, platform and string mode, of this build's
// architecture unless the options allow another one.
bool UnitMagicAcceptable(std::uint32_t magic);
// Frees a unit of the unit list: hooks told, its zones disposed, no reference left to it.
// Returns its former successor; a unit outside the list is not freed.
UnitRecord* UnitFree(UnitRecord* unit);
