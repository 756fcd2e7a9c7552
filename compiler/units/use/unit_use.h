#pragma once
// Using a unit: given a name from a uses clause, an import list or the IDE, the unit record that
// is complete enough for its user, taken from memory, loaded from its compiled file or compiled
// from its source first. The decisions run as a step machine on the unit-use stack (compiles from
// source) and as a direct function (the IDE and declarations outside a uses clause).

#include <cstdint>

#include "diagnostics.h"

struct CompileContext;
struct CXStack;
struct Symbol;
struct UnitRecord;
struct UnitUseRecord;

// Flag bits of a unit use.
enum : std::uint8_t {
    kUnitUseMissingFatal = 0x01,
    kUnitUseFailedCompileFatal = 0x02,
    kUnitUseMustBeComplete = 0x04,
    kUnitUseProperNameIsFinal = 0x08,
};

// Steps of a unit-use record.
enum : std::uint8_t {
    kUseStepNew = 0,
    kUseStepFoundLinked = 2,
    kUseStepResumed = 3,
    kUseStepLoadedLinked = 5,
    kUseStepAggregates = 6,
    kUseStepStarted = 7,
    kUseStepFailed = 8,
    kUseStepRestart = 10,
};

// What CXSUnitUseCore answers.
enum : int { kUseDone = 0, kUseWait = 1, kUseFailed = 2 };

// Internal-error numbers (tag "U").
enum : int {
    kUPackageUnitNotPackaged = 7837,
    kULoadedUnitHasContext = 8039,
    kUCircularWithoutName = 10847,
    kUResumedWithoutRecord = 11692,
    kUResumePackagedUnit = 12097,
    kUMismatchPastCompile = 12150,
    kUUnitUseResult = 12559,
    kUUnitUseEntryKind = 12567,
};

// The flags of a use in a uses clause or from the parser: every failure fatal and the unit
// complete, except in code insight (compile mode 3), where nothing is fatal.
std::uint8_t DefaultUnitUseFlags();

void SetupCXSUnitUse(UnitUseRecord* record, const char* name, UnitRecord* client, const SourceLoc* location,
                     std::uint8_t requiredState, std::uint8_t* status, Symbol* importEntry, std::uint8_t flags,
                     UnitRecord** result);
// One step of the record of a kind 5, 6 or 7 entry: kUseDone (the unit stored in the result
// slot), kUseWait (something was pushed) or kUseFailed (null stored).
int CXSUnitUseCore(CXStack* entry);
// The engine's step of a kind 5, 6 or 7 entry: a finished use returns the entry to its owner's kind.
void CXSUnitUse(CXStack* entry);

// Resumes the compile of the unit already on the stack: a copy of its entry on top; its context.
CompileContext* ResumeCompile(UnitRecord* unit, UnitRecord* client, const char* name);
[[noreturn]] void CircularReferenceError(UnitRecord* unit);
// 0 when a link of an aggregate was pushed, 1 when none is left.
int UnitLoadAggregates(CXStack* entry, const char* name);
// The compile of the named unit's source for the client, started; null without a source.
CompileContext* StartRecompile(UnitRecord* client, const char* name);
// Who asked for the unit: its compile's client, else the client of a use waiting for it.
UnitRecord* FindClientUnit(UnitRecord* unit);
// Reports the missing unit with the chain of its users and ends the compile.
[[noreturn]] void UnitNotFoundFatalError(const char* name, UnitRecord* client);

// The direct use: never waits; a unit that needs compiling is started (state 0) or, with a
// status byte, answered as none with status 1.
UnitRecord* UnitUseEx(const char* name, UnitRecord* client, std::uint8_t* status, Symbol* importEntry,
                      std::uint8_t flags);
// A use from the parser: a unit that needs compiling is compiled at once; a unit found is linked.
UnitRecord* UnitUse(const char* name, UnitRecord* client, std::uint8_t* status);
UnitRecord* QualifiedUnitUse(const char* name, UnitRecord* client, std::uint8_t* status);
// Uses and links a unit no uses clause names; with relink the client's imports are linked again.
// The unit symbol, or null.
Symbol* ImplicitlyUnitUse(const char* name, UnitRecord* client, bool relink);
// Finds or loads a unit without ever compiling it; null when there is none.
UnitRecord* FindUnitAsUnitUseEx(const char* name, Symbol* importEntry);

// Serves the engine's, the lookups' and the declarations' unit uses and the directives' file
// search with the functions above.
void InstallUnitUses();
