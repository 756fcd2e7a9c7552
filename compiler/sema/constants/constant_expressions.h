#pragma once
// Constant expressions as the declaration parser reads them: parsed at the current token,
// folded at once into a constant node (type and value) that lives in the expression arena.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// Flags byte of enumeration elements.
constexpr std::uint8_t kEnumElementFlags = 5;

// A folded constant; a non-constant expression reports E2026 and gives a constant 0 of the error
// type.
Node* ConstExpr();

// Where constant sections and typed constants read their values: the expression analyser's entries
// (analyser::ConstExpr and its kin), which know casts, calls and standard functions, once the
// library installs them. Null: the folder of this header.
struct SectionConstantEntries {
    Node* (*constExpr)();
    Node* (*constExprOfType)(TypeRecord* type);
    Node* (*constExprWithSym)(Symbol* sym);
};
extern SectionConstantEntries sectionConstants;
Node* SectionConstExpr();
Node* SectionConstExprOfType(TypeRecord* type);
Node* SectionConstExprWithSym(Symbol* sym);
// The constant converted to the type; incompatibility is reported and the error type given.
Node* ConstExprOfType(TypeRecord* type);
// A constant whose first operand is the constant or standard-routine symbol the caller has just
// scanned (the current token is the one after its name).
Node* ConstExprWithSym(Symbol* sym);
// The constant node of a constant symbol's type and value.
Node* ConstOfConstSymbol(Symbol* constant);
// As ConstExprOfType, read where a subrange's high bound stands: "=" ends the expression there,
// since an initial value may follow the type.
Node* HighBoundExprOfType(TypeRecord* type);
// The value of an ordinal constant as a signed 64-bit integer.
std::int64_t GetInt64Value(const Node* constant);
// True for the integer forms (Integer and Int64).
bool IsIntegerForm(const TypeRecord* type);
// The standard integer type of a value: Integer, else Cardinal, else Int64.
TypeRecord* IntegerTypeOfValue(std::int64_t value);
// A constant of an ordinal type holding the value (a cell for Int64).
Node* MakeOrdinalConst(TypeRecord* type, std::int64_t value);
