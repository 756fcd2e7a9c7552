#pragma once
// Compile contexts and engine levels. A context holds everything of one unit compiled from
// source while another unit is current: its scanner, symbol-table and emission state records,
// its zones, its source and who asked for it. The global state records belong to the current
// context and are swapped in and out whole. An engine level (every context, the current one and
// the zone they live in) is saved and restored so that a compile can run inside another one.

#include <cstdint>

#include "diagnostics.h"
#include "emission_state.h"
#include "scanner_state.h"
#include "symbol_table.h"
#include "volatile_options.h"

struct HZDesc;
struct ProcBlock;
struct UnitRecord;

// The global state records a context owns while current.
struct SavedStateRecords {
    ScannerState scanner;
    SymtabState symtab;
    ObjOutState objOut;
    LoadObjState loadObj;
    ProcBlock* currBlock;
    ProcBlock* rootBlock;
    std::int32_t errors;  // errCnt: a unit is judged by its own errors, not by the job's
};

// What a saved engine level keeps of the globals when no context was current.
struct EngineStateRecords {
    VolatileOptions options;
    SavedStateRecords records;
    HZDesc* unitZone;
    HZDesc* utmpZone;
};

struct CompileContext {
    CompileContext* next;
    const char* displayName;  // the source name, or the unit's name for an existing unit
    UnitRecord* unit;
    VolatileOptions options;
    std::uint8_t startingPackageControl;
    std::uint32_t sourceTimeStamp;
    const char* sourcePath;  // the full name of the file opened
    const char* sourceName;  // the name in messages and in the already-compiling test
    const char* expectedUnitName;
    std::int32_t isMain;
    UnitRecord* clientUnit;  // whose uses clause asked for this compile
    const char* clientUnitName;
    const char* clientFileName;  // where the client named this unit
    std::int32_t clientLine;
    std::int32_t clientStartCol;
    std::int32_t clientEndCol;
    HZDesc* unitZone;
    HZDesc* utmpZone;
    std::int32_t hasOwnState;  // the saved records are valid
    SavedStateRecords saved;
};

struct CompileEngineLevel {
    CompileEngineLevel* next;
    CompileContext* contextList;
    CompileContext** contextLink;
    CompileContext* currentContext;  // switched out by the save, or null
    HZDesc* zone;
    EngineStateRecords* globalState;  // only when no context was current
    std::int32_t heapMark;            // of the heap zone before the level was allocated
};

extern CompileContext* compileContextList;
extern CompileContext** compileContextLink;
extern CompileContext* currentCompileContext;
extern HZDesc* compZone;
extern CompileEngineLevel* compileEngineStack;

// The standard units that count as present: bit 0 System, bit 1 SysInit, bit 2 System.Variants.
constexpr std::uint8_t kAllSpecialUnits = 7;

// Engine levels.
void InitializeCompileEngine();
void DisposeCompileEngine();
void SaveCompileEngine(CompileEngineLevel* level);
void RestoreCompileEngine(CompileEngineLevel* level, bool keepOptions);
void PushCompileEngine();
void PopCompileEngine(bool keepOptions);
void SetupCompileEngine();
void CleanupCompileEngine();

// Contexts.
CompileContext* NewCompileContext(UnitRecord* clientUnit, bool init);
// Makes the context current with fresh state records, its options those of defOptions.
void InitStateSets(CompileContext* context);
void CCSetSourceFileName(CompileContext* context, std::uint32_t timeStamp, const char* path, const char* name);
void CCSetClientSourceLoc(CompileContext* context, const SourceLoc* location, bool copy);
bool CCClientSrcLocAvail(const CompileContext* context);
void SetCompileContextUnit(CompileContext* context, UnitRecord* unit);
// A context without own state for a unit that exists already, named where the current source
// stands; the current context stays current.
CompileContext* EnterCompileContext(UnitRecord* unit, UnitRecord* clientUnit);
// Makes the context current without swapping any state.
void SetCurrentCompileContextForce(CompileContext* context);
// Returns the context that was current.
CompileContext* SwitchCompileContext(CompileContext* context);
CompileContext* FindCompileContext(UnitRecord* unit);
CompileContext* DetatchCompileContextByUnit(UnitRecord* unit);
// The emitted code freed and the scanner cleaned up (its source files closed).
void FinalizeCompileContext(CompileContext* context);
// The state of the context's unit, 9 when it has none.
std::uint8_t CCGetCompState(const CompileContext* context);
void CCSaveStartingPkgControl();
std::uint8_t CCGetStartingPkgControl();
ObjOutState* GetObjOutStateOfUnit(UnitRecord* unit);
// Fatal F2092 (E2214 for a package) when a context of any level still compiles the source.
void CheckAlreadyCompiling(const char* sourceName, bool package);
// Calls fn for every context of the current list and of every saved level.
void ForEachCompileContext(void (*fn)(CompileContext* context, void* arg), void* arg);

// Library reset: no contexts, no levels (their zones go with every other zone).
void ResetCompileContexts();
// Installs the engine's contexts into unit freeing.
void InstallCompileContextServices();
