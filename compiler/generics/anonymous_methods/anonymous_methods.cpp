// Anonymous methods written in expressions and the ones generated to forward to a routine: each
// opens a child routine block one declaration level deeper with a scope of its own, and stands in
// the tree as a constant whose value is its block until the tree is flushed.

#include "anonymous_methods.h"

#include "argument_ranks.h"
#include "call_hooks.h"
#include "capture_analysis.h"
#include "designators.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "formal_parameters.h"
#include "message_ids.h"
#include "method_type_clones.h"
#include "routine_bodies.h"
#include "routine_blocks.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_table.h"
#include "token_codes.h"
#include "tree_nodes.h"
#include "type_queries.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kAnonMethScopeKind = 10;

Node* (*amOtherKeyword)(TokenCode keyword) = nullptr;

// Step 3: a block one level deeper under the current one, and its scope.
ProcBlock* AmEnterBlock() {
    ProcBlock* block = EnterProcBlock(decLevel + 1, scannerState.line);
    EnterScope();
    if (!block) return nullptr;
    ProcBlock* enclosing = block->parent;
    if (enclosing) {
        enclosing->flags |= kBlockAnonChild;
        for (ProcBlock* b = enclosing; b && !(b->flags & kBlockAnonConverted); b = b->parent)
            b->flags |= kBlockAnonConverted;
    }
    block->flags |= kBlockAnonMethod;
    return block;
}

// Step 4: the scope of a method body without class; the parameters and the result.
void AmSetUpScope(TypeRecord* type) {
    SetupMethodScopeEx(symtabState.bodyType, symtabState.curMethod, nullptr, kAnonMethScopeKind, type, 0x01);
    EnterParamsAndResult(type);
}

// Step 7: the parse state saved, the body stored and the constant made.
Node* AmConstant(ProcBlock* block, TypeRecord* type, Node* body) {
    if (!block) return ErrorNode();
    SwapProcBlockState(block, nullptr);
    block->tree = body;
    Node* n = MakeConstNode(type, block);
    n->valueFlags = 0;
    n->nodeFlags = 0;
    return n;
}

void AmCloseScopeAndBlock(TypeRecord* type) {
    if (type && type->form == kFormProcedure) type->proc.params = symtabState.curScope->symList;
    ExitScope();
    LeaveProcBlock();
}

Node* AmKeywordStatement(TokenCode keyword) {
    if (keyword == tFunction || keyword == tProcedure) return ParseAnonMethExpr();
    if (amOtherKeyword) return amOtherKeyword(keyword);
    Error(kMsgUnsupportedFeature, GetTokenString(keyword));
    Scan();
    SkipTo(0, cSemicolon | cEnd | cDeclStart);
    return ErrorNode();
}

void AmShouldCapture(Node* designator) {
    if (!designator || !IsSymbolLeaf(designator) || !currBlock) return;
    AnonMethShouldCapture(currBlock, NodeSym(designator), 0);
}

Node* AmConvertToMethRef(TypeRecord* methRefType, Node* e) { return TryConvertToMethRef(methRefType, nullptr, e, 0); }

}  // namespace

Node* ParseAnonMethExpr() {
    std::uint32_t flags = kProcFlagAnonymous;
    if (token.code == tFunction)
        flags |= kProcFlagFunction;
    else if (token.code != tProcedure)
        InternalError("D", kDAnonMethToken);
    // Step 1: the enclosing routine will implement the method's interface in its activation record.
    if (currBlock) currBlock->flags |= kBlockNeedsActRec;
    // Step 2.
    Scan();
    TypeRecord* type = FormalParList(flags, nullptr);
    // Steps 3 and 4.
    ProcBlock* block = AmEnterBlock();
    AmSetUpScope(type);
    // Step 5: break and continue in the body do not reach loops around the expression.
    void* savedLoops = curLoopGroup;
    curLoopGroup = nullptr;
    ParseAnonMethBlock();
    // Step 6.
    Node* body;
    if (token.code == tBegin) {
        body = Expr(ctxStmt);
    } else {
        Skip(tBegin, cSemicolon | cEnd);
        body = ErrorNode();
    }
    // Step 7.
    Node* constant = AmConstant(block, type, body);
    // Step 8.
    curLoopGroup = savedLoops;
    AmCloseScopeAndBlock(type);
    return constant;
}

Node* BeginAnonMeth(TypeRecord* methRefType) {
    methRefType = HookInstantiate(methRefType);
    if (currBlock) currBlock->flags |= kBlockNeedsActRec;
    TypeRecord* invoke = GetMethRefProcType(methRefType);
    TypeRecord* type = CloneMethodType(nullptr, invoke, kClonePlainRoutine);
    type->proc.routineFlags |= kProcFlagAnonymous | (invoke->proc.routineFlags & kProcFlagFunction);
    ProcBlock* block = AmEnterBlock();
    AmSetUpScope(type);
    return AmConstant(block, type, nullptr);
}

ProcBlock* EndAnonMeth(Node* body, TypeRecord* procType) {
    ProcBlock* block = currBlock;
    if (block) block->tree = body;
    AmCloseScopeAndBlock(procType);
    return block;
}

Node** CopyMethRefParsToArgs(Node** tail, TypeRecord* invokeType) {
    (void)invokeType;  // the generated method's own parameters follow the Invoke's after Self
    for (Symbol* p = symtabState.curScope->symList; p; p = p->next) {
        if (p->kind != kSymValParam && p->kind != kSymVarParam) break;
        Node* argument = p->kind == kSymVarParam ? TakeVarAddress(SymNode(p)) : SymNode(p);
        Node* cell = MakeArgNode(argument, nullptr);
        *tail = cell;
        tail = &cell->op2;
    }
    return tail;
}

void InstallAnonymousMethods() {
    if (exprParserHooks.keywordStatement != &AmKeywordStatement) amOtherKeyword = exprParserHooks.keywordStatement;
    exprParserHooks.keywordStatement = &AmKeywordStatement;
    designatorHooks.anonMethShouldCapture = &AmShouldCapture;
    designatorHooks.constructClosure = &ConstructClosure;
    callHooks.constructClosure = &ConstructClosure;
    expressionHooks.isAnonMethodBlock = [](const ProcBlock* block) {
        return block && (block->flags & kBlockAnonMethod) ? 1 : 0;
    };
    expressionHooks.convertToMethRef = &AmConvertToMethRef;
    expressionServices.isMethodRefInterface = [](TypeRecord* type) { return IsMethodRefType(type) ? 1 : 0; };
    rankServices.tryConvertToMethRef = [](TypeRecord* p, TypeRecord* a, Node* e, int test) {
        return TryConvertToMethRef(p, a, e, test) ? 1 : 0;
    };
}
