#pragma once
// What the steps of one object module share: the unit's blocks in code order with their placement,
// the per-module sizes and counters, and the debug information when it is written.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "debug_object_form.h"

struct Symbol;
struct UnitRecord;

namespace omf {

// A piece of the unit's code table that one symbol starts, or a symbol of the uninitialised data.
struct ModuleBlock {
    Symbol* symbol;
    std::uint32_t codeOffset;  // in the unit's code table
    std::uint32_t size;
    std::uint8_t alignCode;
    bool hasBytes;  // placed in the code table (not BSS or TLS)
};

struct ModuleState {
    UnitRecord* unit;
    std::vector<ModuleBlock> list;       // the unit's symbol list
    std::vector<std::size_t> codeOrder;  // positions in list of the blocks with bytes, by code offset
    std::uint32_t codeSize, dataSize, bssSize, tlsSize;
    std::int32_t classPairs;
    std::vector<Symbol*> classInits;  // first and second routine of each pair
    std::int32_t initOffset, exitOffset;
    std::uint32_t communalCount;
    std::uint32_t externalCount;
    std::vector<Symbol*> fixupTargets;
    // Each resource string with the constant that follows it in the unit's routine list.
    std::vector<std::pair<const Symbol*, const Symbol*>>
        resStringTexts;  // of the code and data and of the debug symbols
    bool debug;
    // The unit's own initialization and finalization entries are written: the unit asks for them
    // and both routines have code in the module.
    bool unitEntries;
    DebugObjectInfo debugInfo;
};
extern ModuleState moduleState;

// The unit whose module is being written (link names read it).
extern UnitRecord* genObjUnit;

// Whether the library writers are running: a module then names itself by its unit.
extern bool libraryMode;
// In library mode, told each public name a module writes (for the library's dictionary).
extern void (*libraryPublicSink)(const char* name);

// The link name as object-file names are made (cut to 255 by the writers).
const char* LinkName(Symbol* symbol, std::int8_t kind);
// The flags byte bit while a module is written: placed here or referenced by a fixup.
constexpr std::uint8_t kNeeded = 0x10;
constexpr std::uint8_t kPublic = 0x40;
// Data another run-time package holds, reached through its import cell.
constexpr std::uint8_t kPackageData = 0x08;
// The name the unit's export list gives the symbol, or null.
const char* ExportNameOf(const Symbol* symbol);

bool IsNeeded(const Symbol* s);
// The routines that run the unit's initialization (its entry) and finalization, among the
// module's blocks; null when the unit has none with code.
Symbol* UnitInitRoutine(const UnitRecord* unit);
Symbol* UnitFinalizationRoutine();
// A resource string's text in UTF-8 (without its terminating zero): the constant that follows it.
std::string ResourceStringText(const Symbol* resString);
// The length a communal of the symbol covers.
std::uint32_t CommunalLength(const ModuleBlock& block);

std::int32_t WriteObjHeader(std::FILE* stream);
std::int32_t WriteObjExternals(std::FILE* stream);
std::int32_t WriteObjPublics(std::FILE* stream);
std::int32_t WriteObjSegmentData(std::FILE* stream, std::uint32_t segment);
std::int32_t WriteObjLineNumbers(std::FILE* stream, const ModuleBlock& block, std::uint32_t segment,
                                 std::uint32_t segmentOffset);
std::int32_t WriteObjInitTables(std::FILE* stream);
// The 0xFB lists of the debug types other units define (by their link names) and of the unit's
// own (with their type indexes); the name buffer must be allocated.
std::int32_t WriteExternalDebugTypes(std::FILE* stream, const DebugObjectInfo& info);
std::int32_t WritePublicDebugTypes(std::FILE* stream, const DebugObjectInfo& info);
std::int32_t WriteObjModEnd(std::FILE* stream);

// Internal errors (tag "W").
enum : int {
    kWUnitFormat = 397,
    kWCodeKind = 3507,
    kWLinkKind = 3637,
    kWPublicKind = 2954,
    kWDataKind = 5666,
    kWInitNotCommunal = 5976,
    kWFinalizationNotCommunal = 5958,
    kWLineRoutine = 6118,
    kWResStringFixup = 5557,
    kWResStringText = 5585,
    kWResStringTextKind = 5631,
    kWGenericWithoutSymbol = 1913,
};

}  // namespace omf
