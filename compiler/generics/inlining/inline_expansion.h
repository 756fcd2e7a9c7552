#pragma once
// Inline expansion of calls: a call of a routine whose body was recorded is replaced by that body,
// decoded at the call site. Each parameter is bound to its argument, by substituting the argument
// where that cannot change the meaning or through a temporary that set-up statements fill; the
// callee's locals and result become temporaries of the caller; the set-up and the body run before
// the statement that held the call, and the call itself becomes the callee's result. Which calls
// may be expanded is decided by the inlining mode, the inline marks of callee and caller, and the
// units they come from.

#include <cstdint>

struct DecodeContext;
struct Node;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

// Inlining modes of the option record.
enum : std::uint8_t { kInlineOn = 0, kInlineOff = 1, kInlineAuto = 2 };

// First name byte of a temporary made for an expanded body while the expansion of its routine runs.
constexpr char kTempInline = 3;

// The expansion of one statement and of the statements nested in it.
struct ExpandContext {
    ExpandContext* parent;
    Node* stmt;
    std::int32_t changed;
    Symbol* tempHead;
    Symbol** tempTail;
    Node* before;
    Node* after;  // cleanups, the latest first
};

// ---- binding of parameters and temporaries ---------------------------------------------------

// Fills the body's local symbol slots from the arguments (in parameter order) and gives the set-up
// statements and the result variable's initialisation; 0 when the arguments do not fit.
int DecodeBuildLocalSym(DecodeContext* ctx, Node* arguments, Node** setup, Node** resultInit);

struct ParamExprContext {
    Node* arguments;
    Node* current;
    DecodeContext* decode;
};
// 0 constant, 1 an unaliased variable, 2 a fixed value, 3 side-effect-free over such operands, 4
// anything else (evaluated once into a temporary).
int GetParamExprKind(ParamExprContext* ctx, Node* e);
int ParamExprCheckAlias(ParamExprContext* ctx, Node* e);
// Usage bits of a symbol in a tree.
enum : int { kUsedOccurs = 1, kUsedStorage = 2, kUsedAddress = 4, kUsedUnknown = 8 };
int CheckSymUsedInExprTree(Node* tree, Symbol* symbol);
// The expression reinterpreted as the type.
Node* DCMakeFieldCastNode(Node* e, TypeRecord* type);
int GetConstParamTempKind(TypeRecord* type);
TypeRecord* ConstParamTempVarType(int kind, TypeRecord* type);
Symbol* CreateConstParamTempVar(DecodeContext* ctx, int kind, TypeRecord* type);
Node* CreateConstParamInitStmt(int kind, Symbol* temp, TypeRecord* type, Node* argument);
Node* CreateConstParamAccessExpr(int kind, Symbol* temp, TypeRecord* type);
Node* ConvertAsgGenericConstParamExpr(Node* node);
Node* ConvertGenericConstParamAccessExpr(Node* node);
// Hoists calls out of an argument into temporaries (their assignments appended to setup).
Node* DCSplitCallTemp(DecodeContext* ctx, Node* e, Node** setup, int* split);
TypeRecord* DCImportTypeForTempVar(TypeRecord* type);
Symbol* MakeInlineTempVar(TypeRecord* type);
void FreeInlineTempVars();
void MarkAllTempVarsUsed();

// ---- the expansion context --------------------------------------------------------------------

ExpandContext* NewExpandContext(ExpandContext* parent);
void ECSetStmt(ExpandContext* ctx, Node* stmt);
Symbol* ECNewTempVar(ExpandContext* ctx, TypeRecord* type);
void ECInsertStmtBefore(ExpandContext* ctx, Node* stmt);
void ECInsertStmtAfter(ExpandContext* ctx, Node* stmt);
Node* ECMergePrevStmtList(ExpandContext* ctx, Node* stmt);
void ECFlushNextStmtList(ExpandContext* ctx);
Node* AttachCleanupStmt(Node* stmt, Node* cleanup);
void ECAcceptExpanding(ExpandContext* child);

int IsSideEffectExpr(Node* e);
int IsSideEffectExprCore(Node* e);
Node* ExpandAlwaysPromoteToStmtAndMakeTemp(ExpandContext* ctx, Node* e);
void ExpandPromoteToStmtAndMakeTempCore(ExpandContext* ctx, Node* e);
void ExpandPromoteToStmtAndMakeTempCoreAdr(ExpandContext* ctx, Node* e);
Node* ExpandPromoteToStmtAndMakeTemp(ExpandContext* ctx, Node* e);
Node* ExpandPromoteToStmtAndMakeTempForCond(ExpandContext* ctx, Node* e);
Node* ExpandPromoteToStmtAndMakeTempForCase(ExpandContext* ctx, Node* e);

// ---- expansion --------------------------------------------------------------------------------

// A routine body's tree with its calls expanded.
Node* ExpandInline(Node* body);
// The replacement of the call, or the call itself.
Node* ExpandInlineCall(ExpandContext* ctx, Node* call);
// Drops the recorded body of a routine of mode "auto" that came out too large.
void FinalizeAutoInline(Symbol* routine);
// Walks a statement of every kind (inline_statements.h): the statement to keep.
Node* ExpandInlineStmt(ExpandContext* ctx, Node* stmt);

int UnitIsUsedInInterfaceSection(UnitRecord* unit);
// Whether the unit uses the unit being compiled; depth 0 when directly, -1 when not at all.
int InlineUnitIsUsingThisUnit(UnitRecord* unit, int* depth);
int ECIsSimpleAsgStmt(Symbol* result, Node* stmt, Node** value);
void ECRemoveVar(Symbol* symbol, Symbol** head, Symbol*** tail);
Node* ECRemoveStmt(Node* stmt, Node* list);
Symbol* FindImportSymbol(Symbol* symbol);
// The member of the generic type at the place member has in the instance's members, or none.
Symbol* FindMemberInGenericType(TypeRecord* generic, TypeRecord* instance, Symbol* member);

// Fills blockServices.expandInline and finalizeAutoInline.
void InstallInlineExpansion();

// Internal-error numbers (tag "I").
enum : int {
    kIInlineSlotKind = 3601,       // a local slot of a kind no body may bind
    kIInlineConstForm = 3602,      // a const parameter of a form above the type parameter
    kIInlineSplitClass = 3603,     // a node class no argument may hold met while hoisting
    kIInlinePending = 3604,        // a statement made current while statements are pending
    kIInlineNoStmt = 3605,         // an insertion without a current statement
    kIInlineLinked = 3606,         // an insertion of a statement still linked to neighbours
    kIInlineSideEffect = 3607,     // a node class the side-effect test does not expect
    kIInlineTempWithValue = 3608,  // an unnamed variable with a value while temporaries are marked
};
