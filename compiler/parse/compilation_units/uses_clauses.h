#pragma once
// Uses clauses: dotted unit names, the uses clauses of programs, libraries and units, the
// requires and contains clauses of packages, loading System and SysInit for every unit, and
// whether System.Variants is used without being named.

#include <cstdint>

struct Symbol;
struct UnitRecord;

// Size of the buffer a dotted unit name is scanned into.
constexpr int kDottedNameSize = 775;

// Forms of UsesClause and MainUsesClause.
enum : int {
    kUsesOfUnit = 0,
    kUsesContains = 1,
    kUsesRequires = 2,
    kMainUsesOfProgram = 0,
    kMainUsesContains = 1,
};

// Scans a dotted name from the current identifier into buffer; the first token after the name is
// current. A "*" is never a part of the name. Returns 0.
int ScanNamespaceName(char* buffer, int bufferSize, int wildcard);
// The steps of every clause: at a name (false when the clause must end), past the separator to
// the next name (false at the end), and the file name after IN in UTF-8 in the token's buffer.
bool AtUsesClauseName();
bool NextUsesClauseName(const char* nameSoFar, int form);
const char* UsesInFileName();
// After a name of a program's uses or a contains clause: the file named after IN recorded for
// it, then true when another name follows (its comma passed).
void ReadUsesInFileName(const char* name);
bool NextMainUsesName();
// A package's unit symbol (its name starts with a dot).
bool IsPackageUnitSymbol(const Symbol* unitSym);
void UsesClause(int form);
void MainUsesClause(int form);
void LoadSystemInSymtab(Symbol* unitSym);
Symbol* FindFundamentalTypeSymInSystem(std::uint8_t hash, const char* name);
int IsSystemUnit(const char* name);
int IsSymFromSysInit(Symbol* sym);
int ImplicitlyUseVariants(UnitRecord* unit);
void UseSysCode(int flag);

// Internal-error numbers (tag "D").
enum : int {
    kDNameNotIdent = 4520,
    kDNameLevel = 4521,
    kDNameTooLong = 4522,
    kDUsesSeparator = 4523,
    kDNoSysInitUnit = 4524,
    kDVariantsUnitMissing = 4525,
};
