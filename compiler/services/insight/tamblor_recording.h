#pragma once
// The code-insight result the parse fills when it reaches the insight point, and the recorders
// the parsers call there: each starts from a zeroed record, captures the parse context and ends
// the compilation by unwinding with the record.

#include <cstdint>

#include "tamblor_result.h"

struct Symbol;
struct TypeRecord;

// The one result record; every recorder overwrites it whole.
extern TamblorResult res;

// Installs the recorders into the parsers' hooks for the length of an insight compile, and takes
// them out again (the previous hooks back).
void InstallTamblorRecorders();
void RemoveTamblorRecorders();

// The symbol whose scope lists a type's members: the type's own symbol for enumerations,
// classes, interfaces, records, objects and helpers; a class reference's VMT symbol (class-level
// members only); another type's symbol when a helper is attached to it; else none.
Symbol* ScopeSymbol(TypeRecord* type);

// The recorders, as the parsers reach them.
void TamblorArgument();
void TamblorStatement();
void TamblorStdArg();
void TamblorScopeIdentSymbol(Symbol* scope, const char* ident, Symbol* sym);
void TamblorFieldRecord(TypeRecord* type, const char* ident, Symbol* sym);
void TamblorRecordTypeFieldRecord(TypeRecord* type);
void TamblorUnitRecord(Symbol* unit, const char* ident, Symbol* sym);
void TamblorTypeRecord(int filter, const char* ident, Symbol* sym);
void TamblorTokenRecord(std::uint8_t code);
void TamblorTokensRecord(std::uint32_t mask);
void TamblorExprRecord(const char* ident);
void TamblorExprSymbolRecord(Symbol* item);
void TamblorInvalidExprRecord();
void TamblorConstExprRecord();
void TamblorProcDeclRecord(std::uint8_t routineKind, std::uint32_t methodFlags, Symbol* scope, const char* ident,
                           Symbol* sym);
void TamblorNamespaceIdent(const char* ident, Symbol* ns);
void TamblorSymbol(Symbol* sym);

// Ends the parse at the insight point: the unit's pending work finished, then the unwind to the
// job's trap carrying the record.
[[noreturn]] void TamblorReturn();
