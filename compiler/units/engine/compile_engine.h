#pragma once
// The compile engine: starting and aborting unit compiles, the driver loop that runs the top
// entry of the unit-use stack until the stack is back where it began, and the clean-up of a job.

#include <cstdint>

#include "compile_context.h"
#include "cx_stack.h"

struct Symbol;
struct UnitRecord;

// The decisions of other parts of the unit manager the engine calls. Every hook may be null; the
// comment of each says what happens then.
struct CompileEngineServices {
    // One step of a unit use (entry kinds 5 to 7). Null: the entry goes back to its owner's kind
    // with no unit found.
    void (*unitUse)(CXStack* entry);
    // One step of linking a unit's imports (kind 4). Null: the imports count as linked.
    void (*linkImports)(CXStack* entry);
    // Resumes the suspended compile of the unit for client; its context or null.
    CompileContext* (*resumeCompile)(UnitRecord* unit, UnitRecord* client, const char* name);
    // Starts compiling the named unit from its source for client; its context or null (no source).
    CompileContext* (*startRecompile)(UnitRecord* client, const char* name);
    // Binds an import entry to the unit it names; 0 on a version mismatch (the symbol that
    // differs through mismatch). Null: every entry binds.
    int (*linkImportSymbols)(Symbol* entry, Symbol** mismatch);
    // The code generator's end of a unit compiled without errors, its code already in the unit
    // record; outputName is the source path (or the source name). Null: nothing more to do.
    void (*finishUnitCode)(UnitRecord* unit, const char* outputName);
    // Reads the imported symbols of the finished unit's import entries again, relinking them.
    // Null: they stay as the compile linked them.
    void (*relinkImportVersions)(UnitRecord* unit);
    // The unit's interface fingerprints once it is complete. Null: none.
    void (*calcFingerprints)(UnitRecord* unit);
    // Writers of a finished package. Null: nothing written.
    void (*exportPackageToDll)(UnitRecord* unit);
    void (*writePackageHeaders)(UnitRecord* unit);
    // After the package's exports: the import library that declares what the run-time package holds.
    void (*writeImportLibrary)(UnitRecord* unit);
    void (*writeXmlDoc)(UnitRecord* unit, const char* sourcePath);
    // The object file of a finished unit that is not a package; outputName is the source path
    // (or the source name). Null: none written.
    void (*writeObjectFile)(UnitRecord* unit, const char* outputName);
};
extern CompileEngineServices compileEngineServices;

// Source lines compiled by this job: each unit's last line, counted when it is finalised.
extern std::uint32_t totalLines;

// A unit's flag while it is complete in the current build: set when its compile finishes, cleared
// when a compile of it starts.
constexpr std::uint32_t kUnitCompletedThisBuild = 0x80000000u;

// Progress kinds the engine reports.
enum : std::uint8_t { kProgressCompiling = 1 };

// Internal-error numbers (tag "U").
enum : int {
    kUUnknownStackEntry = 14825,
    kUCompileWithoutSource = 15001,
};

// A unit compile set up (context, unit record, already-compiling test) without parsing.
CompileContext* StartCompile(CompileContext* context, UnitRecord* client, const SourceLoc* clientLoc,
                             std::uint32_t timeStamp, const char* sourcePath, const char* sourceName,
                             const char* unitName, bool isMain);
// Opens the source and parses the heading; the unit ends in state 0.
void StartCompileCore(CompileContext* context);
void AbortCompile(CompileContext* context);
// Runs the stack from an entry for the context (or for linking the unit's imports); 0, or the
// trap result of the phase that failed.
int CompileEngine(CompileContext* context, UnitRecord* unit, int linkFlags, bool mayContinue);
int CompileUnit(UnitRecord* unit);
void PrepareCodeForTamblor(UnitRecord* unit);

void UnitCleanup(bool freeUnits);
void CleanupCompStack();
void UnitInit();
