#pragma once
// The unit-use stack: an explicit stack of work items (start a compile, re-use captured units,
// compile a unit's next phase, walk a uses clause, link a unit's imports, use a unit) that the
// compile engine runs from the top instead of recursing in the parser.

#include <cstdint>

#include "diagnostics.h"
#include "volatile_options.h"

struct CompileContext;
struct Symbol;
struct UnitRecord;

// Kinds of an entry.
enum : std::uint8_t {
    kCXStartCompile = 0,
    kCXReuseUnits = 1,
    kCXCompileUnit = 2,
    kCXUsesClause = 3,
    kCXLinkImports = 4,
    kCXUseForReuse = 5,
    kCXUseForUsesClause = 6,
    kCXUseForLinkImports = 7,
};

// A unit about to be used: its name, who uses it from where, how far it must get, where the
// result goes, and what the steps of the use have found so far.
struct UnitUseRecord {
    char name[260];  // as written; the alias target once resolved
    UnitRecord* client;
    SourceLoc location;  // its file name points at locationFile
    char locationFile[260];
    Symbol* importEntry;  // the client's import entry for this unit, or null
    std::uint8_t flags;   // kUnitUse* bits
    std::uint8_t noStatus;
    std::uint8_t requiredState;
    std::uint8_t step;
    char properName[260];
    char sourceName[260];  // empty: no source found
    char sourcePath[260];
    char compiledPath[260];
    char compiledName[260];
    std::uint32_t sourceStamp;
    std::uint32_t compiledStamp;
    std::int32_t retries;
    void* package;
    UnitRecord* unit;
    UnitRecord* linkedUnit;  // cleared at each link
    std::int32_t byNamespace;
    std::uint8_t linkStatus;  // written by the import link: 1 linked, 0 mismatch, 2 pending, 255 unit freed
    UnitRecord* aggregate;
    std::int32_t aggregatePass;
    CompileContext* started;  // the compile this use started or resumed
    std::uint8_t* status;     // 1 the unit would need compiling, 2 not available
    UnitRecord** result;
};

// A node of a captured list: an import entry cut off a unit's import list.
struct CapturedImport {
    CapturedImport* next;
    Symbol* entry;
};

// One name of a uses clause still to be used: shaped like a unit symbol, with where it was
// written and the options in force there.
struct PendingUnitName {
    PendingUnitName* next;
    std::uint8_t kind;  // 22, a unit
    std::uint8_t hash;
    std::int32_t line;
    std::int32_t startCol;
    std::int32_t endCol;
    bool marked;  // a code-insight point follows the name
    VolatileOptions options;
    char name[776];
};

struct CXStack {
    CXStack* next;
    std::uint8_t kind;
    UnitRecord* unit;
    std::int32_t suspended;  // copied to the top by a resumption; only waits to be popped
    CXStack* copies;         // entries copied from this one, through nextCopy
    CXStack* nextCopy;
    UnitUseRecord* uuRec;
    struct {
        CompileContext* context;
    } start;
    struct {
        CapturedImport* list;
        bool reEnter;  // each re-used entry goes back into the unit's import list
        std::uint8_t requiredState;
        Symbol* entry;  // being processed
        UnitRecord* found;
    } reuse;
    struct {
        std::uint8_t headingPhase;
        std::int32_t finalizeRounds;      // finalisations that had to wait
        VolatileOptions savedDefOptions;  // while a package's contains clause is walked
    } phase;
    struct {
        std::uint8_t clauseKind;  // 0 ordinary, 1 requires, 2 program or library, 3 contains
        bool continuation;
        PendingUnitName* names;
        PendingUnitName* current;
        char* scanPos;
        UnitRecord* found;
        char lastName[64];
        std::int32_t namesSeen;
        void* tokens;  // the tokens at and after the name being used
        Symbol* insightSym;
        std::int32_t insightCount;
        VolatileOptions options;
    } uses;
    struct {
        std::uint8_t subState;
        std::uint8_t flags;  // bit 0 a version mismatch is fatal, bit 1 a mismatching unit may be recompiled
        bool mayCompile;
        UnitUseRecord* parent;
        bool systemUnit;
        std::uint8_t stateToRestore;
        std::uint8_t pass;  // 1 the interface's imports, 2 the others (the unit then counts as linked)
        Symbol* entry;
        Symbol* passEnd;
        UnitRecord* found;
        std::uint8_t status;
        std::uint8_t* reportTo;  // 1 linked, 0 failed, 2 pending, 255 unit gone
    } link;
};

extern CXStack* g_cxStack;

// Uses clause kinds.
enum : std::uint8_t {
    kClauseUses = 0,
    kClauseRequires = 1,
    kClauseProgram = 2,
    kClauseContains = 3,
};

CXStack* NewCXStack(CXStack* entry, std::uint8_t kind, UnitRecord* unit);
CXStack* NewCXStackStartCompile(CompileContext* context, UnitRecord* unit);
CXStack* NewCXStackLinkImports(UnitRecord* unit, std::uint8_t flags, bool mayCompile, UnitUseRecord* parent,
                               std::uint8_t* status);
void PushCXStack(CXStack* entry);
void PopCXStack();
void ClearCXStack();
void ClearImportStack();
// Frees the entry's unit-use record and, unless it is suspended, the lists it owns.
void FreeCXStackEntry(CXStack* entry);

void UpdateStateToCompileUnit(CXStack* entry);
void ShiftToUsesClause(CXStack* entry, std::uint8_t clauseKind);
void ReturnToCompileUnit(CXStack* entry);
void ShiftToUnitUse(CXStack* entry, std::uint8_t kind);
void ReturnFromUnitUse(CXStack* entry, std::uint8_t kind);
void UpdateStateToNextUnitUse(CXStack* entry, CapturedImport* list, bool reEnter, std::uint8_t requiredState);

UnitUseRecord* AllocUURec(CXStack* entry);
void ClearUURec(CXStack* entry);
void CopyUURec(CXStack* to, const CXStack* from);

// The kind a unit-use entry (5, 6 or 7) goes back to when the use is done: 1, 3 or 4.
std::uint8_t OwnerKindOfUnitUse(std::uint8_t kind);
// Drops every reference the stack holds to the unit.
void ForgetUnitInCXStack(UnitRecord* unit);
