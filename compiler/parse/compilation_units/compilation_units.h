#pragma once
// Compilation units: the heading of a program, library, unit or package, and the phases the
// compile engine runs one after the other (header, interface, implementation, finalisation),
// each restarting at the token where the previous one stopped; the end of the unit after its
// final END and ".", symbol versions and the generation of code still pending.

#include <cstdint>

#include "token_codes.h"

struct GenFwdPayload;
struct Symbol;
struct UnitRecord;

// The unit kind the driver keeps in the scanner state, from the first token of the file: an
// identifier spelled "package" gives a package, LIBRARY, PROGRAM and UNIT give themselves,
// anything else a program without heading.
TokenCode UnitKindOfFirstToken();

void ParseHeader();
void ParseProgramParameters();
Symbol* ProgSymbol(TokenCode unitKind);
void setDefaultNamespace(const char* dottedName);

void CompileUnitHeader();
void CompileUnitInterface1();
int CompileUnitInterface2();
void CompileUnitInterface3(int clauseParsed);
void CompileUnitInterface();
void CompileUnitImplementation();
bool CompileUnitFinalize();

void Program(Symbol* unitSym, UnitRecord* unit, int inInterface);
void PackageUnit1(Symbol* unitSym, UnitRecord* unit);
void PackageUnit2(Symbol* unitSym, UnitRecord* unit);
void EndCompilationUnit1(UnitRecord* unit, Symbol* unitSym);
int EndCompilationUnit2();
void EndCompilationUnit3(UnitRecord* unit, Symbol* unitSym);
int GeneratePendingCodeBlocks();
int GenerateGenFwdSymProcs();
void GenerateGenFwdSymProc(GenFwdPayload* entry);
void DoSymVersions();
void CheckPackageControl(UnitRecord* unit, std::uint8_t startingPackageControl);
void CheckWeakPackage(UnitRecord* unit);
void CheckGlobalDataInWeakPackagedUnit(UnitRecord* unit);
void MakeRefCntSymbol();
void UseAllPkgUnits(UnitRecord* unit);
int IsContainsDirective();
int IsRequiresDirective();

// Appends a symbol to the current unit's unit-level routine list.
void AppendUnitRoutine(Symbol* sym);

// Every phase ends here: the next one scans the current token again.
void ResetToTokenStart();

// Bits of the result of GenerateInstantiatedProcs.
enum : int {
    kGenInstGenerated = 1,
    kGenInstStop = 2,
    kGenInstComplete = 4,
};

// The most passes GeneratePendingCodeBlocks makes.
constexpr int kMaxPendingPasses = 65536;

// Internal-error numbers (tag "D").
enum : int {
    kDHeaderUnitKind = 4510,
    kDInterfaceImportLevel = 4511,
};
