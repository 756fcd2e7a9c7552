#pragma once
// What compiling a whole unit needs of the unit manager, the package code, the code generator
// and code insight: symbol versions, package tables and bodies, imported libraries, generic
// instances, storage for the unit's hidden counter and the end of the unit's emission. Every
// hook may be null; the comment of each says what happens then.

#include <cstdint>

struct OptionsRecord;
struct Symbol;
struct TypeRecord;
struct UnitRecord;
struct UnitRoutine;

struct UnitCompileServices {
    // Unit manager. Null: nothing is checked, recorded or re-read.
    void (*checkUnitNameCase)(const char* sourceFileName, const char* unitName);
    void (*setUnitFileName)(const char* unitName, const char* fileName);
    void (*reImportSymbolVersions)();
    // Computes the versions of the unit's interface symbols from the chain of routines given.
    void (*calcSymbolVersions)(UnitRecord* unit, UnitRoutine* routines);
    // Links the imports of a used unit (compiling it when needed); non-zero when linked.
    int (*linkImports)(UnitRecord* unit);
    // Uses a unit no uses clause names. Null: System.Variants is not used implicitly.
    UnitRecord* (*implicitlyUnitUse)(const char* name, UnitRecord* user);
    // The package-control bits the compile started with. Null: those of the default options.
    std::uint8_t (*startingPackageControl)();
    // Adds a namespace to the namespace search list (directory kind 7).
    void (*addNamespaceSearch)(const char* ns);
    // Copies the per-unit part of an options record into another. Null: nothing is copied.
    void (*copyVolatileOptions)(OptionsRecord* to, const OptionsRecord* from);
    // Predefined names and standard routines of System while System itself is compiled.
    void (*enterStdNames)();
    void (*initStdProc)();
    // Whether a unit was compiled for the current target (else it is not walked for Variant).
    // Null: every unit is.
    int (*isCurrentTargetUnit)(UnitRecord* unit);

    // Packages. Null: nothing is loaded, declared, prepared or reported.
    Symbol* (*usePackage)(const char* name);
    void (*makeDllSym)(const char* name);
    void (*multiPackageUnitError)(Symbol* unitSym);
    void (*prepareToFinalizePackage)();
    void (*finalizePackage)();
    void (*genPackageBody)();
    // The record of a package this compile has loaded, by name; none when it has not. Null: every
    // package named counts as loaded.
    void* (*findPackage)(const char* name);
    // Whether the unit has initialised global data, and its bytes of uninitialised global data.
    int (*hasInitialisedData)(UnitRecord* unit);
    std::int32_t (*uninitialisedDataSize)(UnitRecord* unit);

    // Generics. Null: nothing pending; generateInstantiatedProcs answers 0 (nothing generated).
    int (*flushPendingGenInstTypes)();
    int (*generateInstantiatedProcs)();

    // Code generator. Null: nothing emitted.
    // Storage of the unit's initialisation counter in the uninitialised-data section.
    void (*reserveCounterStorage)(Symbol* counter, std::int32_t size, std::uint8_t alignCode);
    // The x86 build's code-coverage module record of the unit.
    void (*emitCoverageModuleInfo)(UnitRecord* unit);
    // At the unit's end (also after errors) its coverage probe table moves into the unit record
    // and is freed. Null: the unit keeps no probes.
    void (*keepCoverageProbes)(UnitRecord* unit);
    void (*setDisassemblyStream)();
    // A definition entry for the reference information at a line.
    void (*genDefEntryAt)(Symbol* sym, std::int32_t line);
    // Finishes the unit's emission from its first routine on.
    void (*endUnit)(UnitRecord* unit, UnitRoutine* routines);
    // Custom attributes of the unit symbol checked once the unit is complete.
    void (*verifyUnitAttributes)(Symbol* unitSym);
    // Browse-information scope of a generated routine. Null: none.
    void (*openBrowseScope)(Symbol* routine);
    void (*closeBrowseScope)();

    // Code insight: a namespace prefix typed so far, a unit symbol at the insight point. Both end
    // the parse. Null: nothing reported.
    void (*tamblorNamespaceIdent)(const char* prefix);
    void (*tamblorSymbol)(Symbol* sym);
};
extern UnitCompileServices unitCompileServices;
