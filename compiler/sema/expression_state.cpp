// The expression parser's process-wide state and the small queries shared by its routines.

#include "expression_state.h"

#include "assignment_compatibility.h"
#include "class_casts.h"
#include "explicit_type_casts.h"
#include "expression_parser.h"
#include "string_pointer_operators.h"
#include "attributes.h"
#include "designators.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_services.h"
#include "generic_type_look_ahead.h"
#include "helped_types.h"
#include "list_literals.h"
#include "lookup_services.h"
#include "member_selection.h"
#include "host_callbacks.h"
#include "name_hash.h"
#include "overload_resolution.h"
#include "routine_blocks.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit_symbols.h"

// Holds the state the expression code shares and sets it up. InitExpr fills the hashes, both
// common-type tables, the character array types and the error node, and stores this analyser's
// functions in the service and hook records through which they are called. ResetExpr clears the
// with scopes, the loop group and the overload state and reverts the fixed helper types, leaving
// the tables and hashes alone. The queries that read the current scope or block answer for the
// present parse position only.
std::uint8_t commonArithTypeTab[1024];
std::uint8_t commonRelopTypeTab[1024];

std::uint8_t pcharHash, pwcharHash, defHdlrHash, variantHash, wordBoolHash, dispInvokeHash, iDispatchHash, intfDispHash,
    intfVarHash, longStringHash, intfGetHelperHash, tObjectHash, tFreeHash;
const char* const pcharName = "PAnsiChar";
const char* const pwcharName = "PWideChar";
const char* const defHdlrName = "DefaultHandler";
const char* const variantName = "Variant";
const char* const wordBoolName = "WordBool";
const char* const dispInvokeName = "@DispInvoke";
const char* const iDispatchName = "IDispatch";
const char* const intfDispName = "@IntfDispCall";
const char* const intfVarName = "@IntfVarCall";
const char* const longStringName = "String";
const char* const intfGetHelperName = "@GetHelperIntf";
const char* const tObjectName = "TObject";
const char* const tFreeName = "Free";
const char* const getVarArrayName = "@VarArrayGet";
const char* const setVarArrayName = "@VarArrayPut";

TypeRecord pcharArrayType;
TypeRecord pwcharArrayType;
ExprCallBack defExprCallBack;
std::uint8_t dbugExprFlag;
void* withScopeList;
void* curLoopGroup;

namespace {

Node* ExprStaticIsAs(TokenCode op, Node* left, Node* right) {
    return op == tIs ? MakeStaticIsExpr(left, right, 1) : MakeStaticAsExpr(left, right, 1);
}

Node expressionErrorNode;
const char kEmptyErrorText[4] = {};

// The entry of both tables for one range mask; a comparison may work in 8 or 16 bits.
std::uint8_t CommonIntTypeOfMask(std::uint32_t i, bool relational) {
    auto bit = [i](int n) { return (i >> n) & 1u; };
    // A bit survives the AND only when both operands have it. Bits 8 and 9 are tested first, so a
    // native type wins whatever lower bits are set.
    if (bit(8)) return bit(9) ? kStdNativeUInt : kStdNativeInt;
    if (bit(9)) return kStdNativeUInt;
    // Bits 0 to 3 count for comparisons only. With mask 0x3C, bits 2 to 5, a comparison gets
    // kStdPosSmallInt, while arithmetic passes over bits 2 and 3 and gets kStdPosInteger from bits
    // 4 and 5.
    if (relational) {
        if (bit(0)) return kStdShortInt;
        if (bit(1)) return kStdByte;
        if (bit(2)) return bit(3) ? kStdPosSmallInt : kStdSmallInt;
        if (bit(3)) return kStdWord;
    }
    if (bit(4)) return bit(5) ? kStdPosInteger : kStdInteger;
    if (bit(5)) return kStdCardinal;
    if (bit(6)) return bit(7) ? kStdUInt64 : kStdInt64;
    if (bit(7)) return kStdUInt64;
    // None of bits 4 to 9 is set: arithmetic ends here for a mask such as 0x0C, and both tables do
    // for 0.
    return kStdUInt64NoMask;
}

// The standard records the fixed array types point to outlive every unit.
TypeRecord* ExprMasterStdType(int slot) {
    // The pointer slot's form shows whether the master table has been filled. It is filled here on
    // first need, so the array types do not depend on an earlier initialisation.
    if (stdTypTab[kStdPointer].form != kFormPointer) InitStdTypeTab(stdTypTab);
    return &stdTypTab[slot];
}

void InitCharPointerArrayType(TypeRecord* t, int elementSlot, std::uint8_t alignCode) {
    *t = TypeRecord{};
    t->form = kFormArray;
    t->arr.indexType = ExprMasterStdType(kStdNativeInt);
    t->arr.elementType = ExprMasterStdType(elementSlot);
    // A character pointer carries no length, so the array takes the largest signed 32-bit size.
    SetTypeSizeAndAlignCode(t, 2147483647, alignCode);
}

struct HashedName {
    std::uint8_t* hash;
    const char* const& name;
};
const HashedName kHashedNames[] = {
    {&pcharHash, pcharName},
    {&pwcharHash, pwcharName},
    {&defHdlrHash, defHdlrName},
    {&variantHash, variantName},
    {&wordBoolHash, wordBoolName},
    {&dispInvokeHash, dispInvokeName},
    {&iDispatchHash, iDispatchName},
    {&intfDispHash, intfDispName},
    {&intfVarHash, intfVarName},
    {&longStringHash, longStringName},
    {&intfGetHelperHash, intfGetHelperName},
    {&tObjectHash, tObjectName},
    {&tFreeHash, tFreeName},
};

// The form is checked first because gen is meaningful only for forms that can be generic.
bool ExprHasTypeParams(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeParams; }

// The node makers reach this analyser's conversion through their hook.
Node* ExprServiceCast(Node* expression, TypeRecord* type) { return Cast(expression, type); }

}  // namespace

Symbol* DefNewTemp(ExprCallBack*, TypeRecord* type) { return NewTemp(type); }

Node* ErrorNode() { return &expressionErrorNode; }

void InitExpr() {
    withScopeList = nullptr;
    // ErrorNode hands out this one node by address, so it is rebuilt in place. Its type is copied
    // from errorType, which must be set before InitExpr runs.
    expressionErrorNode = Node{};
    expressionErrorNode.kind = kNodeConst;
    expressionErrorNode.type = errorType;
    expressionErrorNode.value = const_cast<char*>(kEmptyErrorText);
    for (const HashedName& n : kHashedNames) *n.hash = HashName(n.name);
    InitCharPointerArrayType(&pcharArrayType, kStdAnsiChar, 0);
    InitCharPointerArrayType(&pwcharArrayType, kStdWideChar, 1);
    curLoopGroup = nullptr;
    // Overload resolution is this analyser's own unless a user installed another.
    if (!expressionHooks.initOverload) expressionHooks.initOverload = InitOverload;
    if (!expressionHooks.resetOverload) expressionHooks.resetOverload = ResetOverload;
    // Both defaults are in place by now, so this call needs no null check.
    expressionHooks.initOverload();
    defExprCallBack = ExprCallBack{nullptr, DefNewTemp};
    for (std::uint32_t i = 0; i < 1024; ++i) {
        commonArithTypeTab[i] = CommonIntTypeOfMask(i, false);
        commonRelopTypeTab[i] = CommonIntTypeOfMask(i, true);
    }
    expressionServices.errorNode = &expressionErrorNode;
    expressionServices.cast = ExprServiceCast;
    lookupServices.isDerived = IsDerived;
    lookupServices.identicalTypes = IdenticalTypes;
    typeFixups = nullptr;
    firstHelpedFixupOffset = -1;
    firstHelpedScopeOffset = -1;
    InstallHelpedTypeHooks();
    // The operators, casts and comparison warnings the parser hands over.
    exprParserHooks.handleOp = HandleOp;
    exprParserHooks.typeCast = TypeCast;
    exprParserHooks.checkConstCompare = CheckConstCompare;
    exprParserHooks.staticIsAs = ExprStaticIsAs;
    exprParserHooks.notAssignable = NotAssignable;
    InstallListLiteralHooks();
    InstallMemberSelection();
    // Name< read ahead: type arguments or a comparison.
    InstallGenericTypeLookAhead();
}

void ResetExpr() {
    typeNamesAsArguments = 0;
    curLoopGroup = nullptr;
    withScopeList = nullptr;
    if (expressionHooks.resetOverload) expressionHooks.resetOverload();
    RevertFixedHelperTypes();
}

TypeRecord* ExprGetProcResultType(TypeRecord* procType) {
    if (!procType) return nullptr;
    if (procType->form == kFormInstantiated) {
        if (expressionHooks.instanceResultType) return expressionHooks.instanceResultType(procType);
        // Without the hook an instance falls back to its generic's declared result, in which type
        // parameters are still unreplaced.
        procType = procType->gen.genericType;
        if (!procType) return nullptr;
    }
    return procType->form == kFormProcedure ? procType->proc.resultType : nullptr;
}

TypeRecord* ExprGetMethRefProcType(TypeRecord* type) {
    if (tamblorFlag && type && type->form == kFormInstantiated && type->inst.resolved) type = type->inst.resolved;
    return GetMethRefProcType(type);
}

// Under tamblorFlag the hook alone decides, and the scope state is not looked at. Otherwise the
// tests run from the type being declared, through a heading being parsed, to the owners of the
// enclosing scopes.
int InGenericParsePath() {
    if (tamblorFlag) return expressionHooks.codeInsightInGeneric ? expressionHooks.codeInsightInGeneric() : 0;
    if (ExprHasTypeParams(symtabState.declType)) return 1;
    // A generic heading has its parameters in force before its type record carries them.
    Scope* current = symtabState.curScope;
    if (symtabState.typeParams && !(current && current->inGeneric)) return 1;
    for (Scope* s = symtabState.curScope; s; s = s->outer) {
        Symbol* owner = s->owner;
        // A scope without a typed owner is passed over, not taken as the end of the chain.
        if (!owner || !owner->type) continue;
        TypeRecord* t = owner->type;
        // The enclosing type is checked too: a type nested in a generic one counts even without
        // parameters of its own.
        if (ExprHasTypeParams(t) || ExprHasTypeParams(t->outerType)) return 1;
    }
    return 0;
}

int InAnonMethParsePath() {
    return currBlock && expressionHooks.isAnonMethodBlock && expressionHooks.isAnonMethodBlock(currBlock) ? 1 : 0;
}

Symbol* GetTopScopeProcSym() {
    // The scope's owner wins over the block chain, which is walked outward to the first block with
    // a routine. Finding neither is an internal error, not a null answer.
    if (symtabState.curScope && symtabState.curScope->owner) return symtabState.curScope->owner;
    for (ProcBlock* b = currBlock; b; b = b->parent)
        if (b->routine) return b->routine;
    InternalError("E", kETopScopeProc);
}

Node* MakeLocalConstFromConstMember(Symbol* member) {
    constexpr std::uint32_t kGenericBodyFlag = 0x400000;
    if (TestSymFlagsEx(member, kGenericBodyFlag)) return SymNode(member);
    TypeRecord* type = member->type;
    if (type && type->typeSym) {
        // The imported symbol's type replaces the member's own; if the import gives no symbol, the
        // member's type stays.
        if (Symbol* imported = ImportTypeSymbol(type)) type = imported->type;
    }
    Node* n = MakeConstNode(type, reinterpret_cast<void*>(static_cast<std::uintptr_t>(member->value)));
    n->valueFlags |= kValYields | kValConstant;
    return n;
}
