#pragma once
// Import linking: every import entry of a unit bound to the current record of the unit it names,
// and every imported symbol to the symbol it stands for, with the versions checked. Linking runs
// on the unit-use stack (compiling a unit whose imports no longer match) or directly without ever
// compiling; a unit that goes away is unlinked from every unit that imported it.

#include <cstdint>

struct CXStack;
struct PtrHashedContainer;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

// By unit state 0 to 9: 1 where the unit's interface counts as linked and usable (2, 3, 7, 8).
extern const std::uint8_t intfLinkedTable[10];

// Link flags.
enum : std::uint8_t {
    kLinkMismatchIsFatal = 0x01,
    kLinkPackagedMayRecompile = 0x02,
};

// What the linker needs of the unit files' post-read linking. Null: nothing to fix up.
struct ImportLinkServices {
    // The generic instances of a unit whose imports are now linked.
    void (*fixInstantiatedProcList)(UnitRecord* unit);
};
extern ImportLinkServices importLinkServices;

// Internal-error numbers (tag "U").
enum : int {
    kUOverloadChainNotRoutine = 5518,
    kULinkedUnitFormat = 11349,
    kUFoundUnitFormat = 11432,
};

// Binds the import entry to the used unit: the first imported symbol that does not match (the
// entry then unbound and marked for relinking), or null.
Symbol* LinkImportSymbols(UnitRecord* unit, Symbol* entry, UnitRecord* used);
// Refreshes the unit's own copy of an imported type from the type it copies.
void UpdateImportedTypeCopy(UnitRecord* unit, TypeRecord* copy, const TypeRecord* type);
// Marks the entry for relinking and forgets what its symbols were linked to.
void InitImpSymLink(Symbol* entry);

// Links the unit's imports on the unit-use stack at an engine level of its own; true when the
// engine ended normally. Flag kLinkMismatchIsFatal makes a version mismatch F2051.
bool LinkImports(UnitRecord* unit, int linkFlags);
// Links the unit's imports without ever compiling, under its own error trap; true when linked.
bool LinkImportsNoCompile(UnitRecord* unit);
// Every unit of the unit list in order (LinkImports with compile as flags when compile is
// non-zero); 1 when all linked, else the first failure's result.
int LinkImportsAllUnitsNoCompile(int compile);
// The unit loaded (state 4): each entry's used unit found without compiling and marked for relinking.
void InitImportedUnitSymbolsNoCompile(UnitRecord* unit);
// The engine's step of a kind 4 entry.
void CXSLinkImports(CXStack* entry);
// A packaged unit may only use packaged units and SysInit: else E2411 (fatal).
void CheckPackagedUnit(UnitRecord* unit, UnitRecord* used);

// The unit going away: every unit of the list without a compile context, and the unit of every
// compile context of every engine level, unlinked from it.
void UnlinkImports(UnitRecord* gone);
void UnlinkImportsFromUnit(UnitRecord* unit, UnitRecord* gone);
// Unlinks every entry whose used unit the predicate selects; the unit goes into the set when it
// dropped back to state 4 and is not selected itself.
void UnlinkImportsFromUnitAll(UnitRecord* unit, int (*predicate)(UnitRecord* unit, void* data), void* data,
                              PtrHashedContainer* set);
// Before a main compile: links to records of another format, to a unit whose symbol no longer has
// the entry's name, or to a unit in no valid state are dropped, to be looked up again.
void PrepareLinkImports();

// The library import that a routine's code reaches through the unit's fixups, or null.
Symbol* GetActualImport(UnitRecord* unit, Symbol* sym);
// The versions of the unit's imported symbols read again from the symbols they stand for; with
// relink their values become those symbols. A symbol no longer there is F2051.
void ReImportSymbolVersions(UnitRecord* unit, bool relink);

// Installs the linker into the compile engine, unit freeing, the compilation units and the unit
// image's version fields.
void InstallImportLinking();
