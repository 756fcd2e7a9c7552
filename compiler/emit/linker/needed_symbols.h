// Which symbols of the loaded units go into an image: each unit's fixup table read as blocks (one
// per defined symbol, with the fixups inside it), and the marking that follows the fixups from the
// symbols the image needs to everything they refer to.
#pragma once

#include <cstdint>

struct FixupRecord;
struct Symbol;
struct UnitRecord;

// Symbol bits the linker reads and sets.
enum : std::uint8_t {
    kLinkSymEndsRun = 0x02,      // flags: a variable after which the next run of variables starts
    kLinkSymReadOnly = 0x04,     // flags: a typed constant the program cannot change
    kLinkSymPreferred = 0x40,    // flags: the copy of a shared symbol to prefer
    kLinkSymNoPrimary = 0x10,    // extraFlags: this copy never becomes the primary
    kLinkSymExported = 0x80,     // extraFlags: taken into the package being linked
    kLinkSymImportStub = 0x40,   // memberFlags: a routine that jumps through an import cell
    kLinkSymPackageData = 0x80,  // memberFlags: refers to data a package holds
};

// Internal errors of the linker's preparation (tag "L").
enum : int {
    kLNoDefinition = 1302,
    kLImportEntryOwn = 1303,
    kLMateBeforeDefinition = 1304,
    kLTargetNameMismatch = 1305,
    kLDelayStubWithoutImport = 1306,
    kLPackageDataTarget = 1307,
    kLNoUnit = 1308,
    kLSystemNotFirst = 1309,
    kLExportWithoutType = 1310,
    kLNoDelayThunk = 1314,
    kLUnresolvedImport = 1315,
};

// The unit's own symbols in declaration order.
Symbol* UnitSymbolList(const UnitRecord* unit);
// Whether the unit's code goes into the image (it does not live in a run-time package).
bool UnitLinkedIntoImage(const UnitRecord* unit);
// The unit's fixup table and its number of entries.
FixupRecord* UnitFixupTable(const UnitRecord* unit, std::int32_t* count);
// The definition entry a symbol's value points to after the blocks were read, or null.
FixupRecord* DefinitionOf(const Symbol* sym);
// The bytes of the block a definition entry opens.
std::uint32_t BlockSize(const FixupRecord* definition);

// Clears the unit's used flags and values and points each defined symbol (and the routines,
// typed constants and string pools that follow it in the symbol list) at its definition entry.
void InitUnitBlocks(UnitRecord* unit);
// The thunk a delay-imported routine's entry runs on its first call (found as the blocks were
// read), or null.
Symbol* DelayThunkOf(const Symbol* entry);
// Forgets the blocks read so far (as each link starts).
void ResetLinkBlocks();
// Resolves every unit reference, checks that each imported symbol is still the one it was linked
// to, and prepares every unit's blocks.
void InitUnits();
void PutSystemUnitFirst();
// Fatal F2092 when another unit bears the main unit's name or lists a reference to it.
void CheckMainUnitCollision(UnitRecord* main);
// A symbol of a unit the linker requires; E2158 and null when it is missing.
Symbol* GetSymbol(UnitRecord* unit, const char* name);

// Set while a package is being linked: every used symbol is then exported.
extern bool linkingPackage;

void MarkSymUsed(Symbol* sym);
void MarkNeeded(Symbol* sym);
// The symbols the units export.
void MarkExports();
// Function-table entries whose code is in the image, until nothing more is added.
void MarkUnwindSections();
// Every member of a continuous run of link symbols when any of them is used.
void MarkContinuousSectionItems();
// Every variable of a run when one of them is used.
void TouchObjBSS(Symbol* first);
