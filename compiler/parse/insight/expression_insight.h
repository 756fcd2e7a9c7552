#pragma once
// Code insight inside expressions: the requests recorded when a parse of a value reaches the
// insight point, and the context of a value of an expected type.

#include <cstdint>

#include "tamblor_context.h"

struct Symbol;
struct TypeRecord;

// Requests in expressions are recorded with kind 6; the value tells which of them.
enum : std::uint32_t {
    kTamblorAtExpr = 0,        // an expression is being typed
    kTamblorAtExprSymbol = 1,  // a symbol is followed by the point (its members are wanted)
    kTamblorAtExprIdent = 2,   // a word is followed by the point (names that begin with it)
    // After a qualifier and a dot: the members of a type, of a record or helped type (record
    // field context), of a unit; the word or member found before the point.
    kTamblorAtField = 3,
    kTamblorAtRecordTypeField = 4,
    kTamblorAtFieldIdent = 5,
    kTamblorAtFieldSymbol = 6,
    kTamblorAtUnit = 7,
    kTamblorAtUnitIdentSymbol = 8,
    kTamblorAtInvalidExpr = 9,  // nothing can stand here (a bound that failed to convert)
    kTamblorAtConstExpr = 10,   // a constant of the context's type is being typed
};

// Whether the compilation runs for code insight.
bool CodeInsightMode();

// Like the other requests they end the parse in code-insight mode and return otherwise.
void TamblorExpr();
void TamblorExprSymbol(Symbol* symbol);
void TamblorExprIdent(const char* text);
void TamblorInvalidExpr();
void TamblorConstExpr();
// The symbol recorded is the type's (or the unit's) symbol, or the member found.
void TamblorField(TypeRecord* type);
void TamblorRecordTypeField(TypeRecord* type);
void TamblorFieldIdent(TypeRecord* type, const char* text);
void TamblorFieldSymbol(TypeRecord* type, Symbol* member);
void TamblorUnit(Symbol* unit);
void TamblorUnitIdentSymbol(Symbol* unit, const char* text, Symbol* member);

// A context of kind 6 for as long as it lives: a value of the expected type is parsed. Installed
// only in code-insight mode, where alone a request reads it.
class TamblorValueContext {
public:
    explicit TamblorValueContext(TypeRecord* expected);

private:
    TamblorContextFrame frame_;
};
