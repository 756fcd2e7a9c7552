#pragma once
// The expression parser's process-wide state: the common-type tables of integer operands, the
// one-byte hashes of the names the expression code compares against, the array types that index
// character pointers, the default temporary maker, and the start and reset of that state; with
// the small queries several expression routines share.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// Indexed with the AND of two operands' range masks: the standard type number both are converted
// to before an arithmetic operation, and before a comparison.
extern std::uint8_t commonArithTypeTab[1024];
extern std::uint8_t commonRelopTypeTab[1024];

// Hashes of names compared against symbols, and the names.
extern std::uint8_t pcharHash, pwcharHash, defHdlrHash, variantHash, wordBoolHash, dispInvokeHash, iDispatchHash,
    intfDispHash, intfVarHash, longStringHash, intfGetHelperHash, tObjectHash, tFreeHash;
extern const char* const pcharName;
extern const char* const pwcharName;
extern const char* const defHdlrName;
extern const char* const variantName;
extern const char* const wordBoolName;
extern const char* const dispInvokeName;
extern const char* const iDispatchName;
extern const char* const intfDispName;
extern const char* const intfVarName;
extern const char* const longStringName;
extern const char* const intfGetHelperName;
extern const char* const tObjectName;
extern const char* const tFreeName;
extern const char* const getVarArrayName;
extern const char* const setVarArrayName;

// The memory a PAnsiChar or PWideChar points to, when it is indexed.
extern TypeRecord pcharArrayType;
extern TypeRecord pwcharArrayType;

// The temporaries an expression needs are made through a callback record.
struct ExprCallBack {
    void* context;
    Symbol* (*newTemp)(ExprCallBack* self, TypeRecord* type);
};
extern ExprCallBack defExprCallBack;
Symbol* DefNewTemp(ExprCallBack* self, TypeRecord* type);

// Set while the debugger's evaluator parses an expression.
extern std::uint8_t dbugExprFlag;

// The with-statement scopes and the innermost loop group (the statement parser fills them).
extern void* withScopeList;
extern void* curLoopGroup;

// The shared error node: a constant of the error type whose value is an empty string.
Node* ErrorNode();

// Once, when the compiler starts: hashes, tables, array types, the error node and the hooks of
// the node makers into this analyser.
void InitExpr();
// When a compilation is set up and before each debugger expression.
void ResetExpr();

// The result type of a procedure type (null without one); an instance's with its type arguments.
TypeRecord* ExprGetProcResultType(TypeRecord* procType);
// Whether parsing is inside a generic declaration, inside an anonymous method.
int InGenericParsePath();
int InAnonMethParsePath();
// The routine that owns the current scope, or the nearest enclosing block's routine.
Symbol* GetTopScopeProcSym();
// A constant member as a local constant node (a generic body's constant stays the symbol).
Node* MakeLocalConstFromConstMember(Symbol* member);

// Internal-error numbers (tag "E").
enum : int {
    kETopScopeProc = 1210,
    kEHelpedCloneForm = 1211,
    kEHelpedCloneHelper = 1212,
};

// The procedure type of a method-reference type (at the code-insight point an instance already
// made stands for its generic).
TypeRecord* ExprGetMethRefProcType(TypeRecord* type);
