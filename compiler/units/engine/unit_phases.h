#pragma once
// The phases of a unit compiled from source, each run from an entry of the unit-use stack: the
// heading and interface with their uses clauses walked one name per step, the implementation,
// the finalisation once the units it waits for are ready, and the completion of a finished unit
// (checked against its expected name, given its internal names and written).

#include <cstdint>

struct CapturedImport;
struct CompileContext;
struct CXStack;
struct Symbol;
struct UnitRecord;

// Runs the next phase of the entry's unit; 1 stops the engine.
int ProtectedCompilationUnit(CXStack* entry, bool mayContinue);
void CXSCompileUnitHeader(CXStack* entry);
void CXSCompileUnitInterface(CXStack* entry);
void CXSUsesClause(CXStack* entry);
void CXSMainUsesClause(CXStack* entry);
// Makes a used unit visible in the unit being compiled; its unit symbol.
Symbol* CXSUseUnit1(UnitRecord* unit, const char* name);
void CXSCheckUnitAccess(UnitRecord* unit, const char* name);
// Cuts the import entries added since mark was the head of the unit's import list; returns them
// in the order they were added.
CapturedImport* CXSCaptureUsedUnitsList(CXStack* entry, UnitRecord* unit, Symbol* mark);
// The units owning the pending forward routines, each once, the unit itself excluded.
CapturedImport* CXSBuildInFinishedUsedUnitsList(CXStack* entry, UnitRecord* unit);

// A new unit record of the current context.
UnitRecord* UnitStart(const char* name);
UnitRecord* UnitFinish(UnitRecord* unit);
UnitRecord* CompileUnitFinish(CompileContext* context);
void FinalizeSymtab(UnitRecord* unit);
void MakeInternalNames(UnitRecord* unit);
void MakeInternalImportNames(UnitRecord* unit);
void MakeReadOnly(UnitRecord* unit, const char* name);
// The size of a block of thread variables (chained through next): each at the alignment its
// type asks, the total rounded up to an even size.
std::int32_t ThreadVarBlockSize(const Symbol* threadVars);

// Internal-error numbers.
enum : int {
    kUHeadingPhase = 12629,
    kUInterfacePhase = 12736,
    kUClauseKind = 12991,
    kUHeadingWithoutContext = 13455,
    kUInterfaceWithoutContext = 13476,
    kUImplementationWithoutContext = 13498,
    kUFinalizationStuck = 13607,
    kUUnitNotCompiled = 13713,
    kDHeadingFileKind = 12711,
};
