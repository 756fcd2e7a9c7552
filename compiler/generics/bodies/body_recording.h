#pragma once
// Recording the bodies other code is rebuilt from: whether a routine may be inlined at all, the
// bodies of inline routines and generic methods taken at the end of their block, the constant
// expressions of generics, and how each parameter of an inline routine is used, so that the
// expander can substitute an argument for it or leave it out.

#include <cstdint>

struct EncodeContext;
struct Node;
struct PortableBody;
struct Scope;
struct Symbol;
struct SymbolAttr;

// Parameter flags of a recorded body.
enum : std::uint32_t {
    kParamSubstitutable = 0x1,
    kParamUnreferenced = 0x2,
};

// 1 when the routine may be inlined; with report set each reason is reported (E2442, E2425,
// E2439, in that order).
int PreCheckInlinable(Symbol* routine, int report);

// The body of a routine, or none when the body may not be recorded or errors were reported.
// generic: a generic method's body (never silent).
PortableBody* MakePortableBody(Symbol* routine, Scope* scope, Node* tree, std::int32_t firstLine, int generic);
// A constant expression's body; a bare symbol is the one-byte blob 0 with the symbol as root.
PortableBody* MakePortableExpr(std::uint8_t kind, Symbol* declaringSym, Symbol* constSym, Node* expression);

SymbolAttr* RecordInlineBody(Symbol* routine, Node* tree, std::int32_t firstLine);
SymbolAttr* RecordGenericMethodBody(Symbol* routine, Node* tree, std::int32_t firstLine);
// The body of a constant of a generic type (kind 1) or routine (kind 2), on the constant.
SymbolAttr* RecordGenericConstBody(Symbol* declaringSym, Symbol* constSym, Node* expression);

// Which parameters are substitutable or unreferenced.
void AnalyzeParams(EncodeContext* ctx, Node* tree);
void AnalyzeParamsStmt(EncodeContext* ctx, Node* node);
void AnalyzeParamsExpr(EncodeContext* ctx, Node* node, int use);
void AnalyzeParamsCond(EncodeContext* ctx, Node* node);
void AnalyzeParamsSym(EncodeContext* ctx, Symbol* symbol, int use);
// 1 for a call of a standard routine that changes state (Write, SetLength, Dispose, ...).
int IsSideEffectStdCall(Node* call);
void PBMakeParamFlagTable(EncodeContext* ctx, PortableBody* body);

// Makes the declaration parser's post-block step record bodies and its inline directive check.
void InstallBodyRecording();
