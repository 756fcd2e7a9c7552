// A recorded body expanded at a call site: the units it needs checked, its tables filled, its
// parameters bound to the call's arguments, its nodes decoded with every statement at the call's
// line, its exits made breaks out of one loop that runs once, and its managed temporaries cleared
// in a try-finally around it.

#include "assignment_compatibility.h"
#include "body_decoder.h"
#include "body_expansion_services.h"
#include "diagnostics.h"
#include "inline_expansion.h"
#include "managed_types.h"
#include "portable_bodies.h"
#include "recall_fixup_services.h"
#include "variable_addresses.h"
#include "self_and_result.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Expands a recorded body into a tree for one call. DecodeBodyBlob fills a decode context step by
// step: types, then local symbols bound to the arguments, then the remaining symbols, then the
// nodes that refer to them. It then wraps the decoded statement, first in the exit loop and then
// in a try-finally built from BuildCleanupStmtList. A failure in the early steps frees the context
// and reports 0 before any output is written.
constexpr std::uint8_t kBdCleanupMark = 0x80;
constexpr std::uint8_t kBdFinalizeRoutine = 68;
constexpr std::uint8_t kBdTempVarFlag = 0x02;
constexpr std::uint8_t kBdNodeBreak = 191;
constexpr std::uint8_t kBdNodeIntrinsicCall = 172;

// Answers 0 for a break whose target is the given loop, which the caller reads from IterateNode as
// a hit; breaks out of other loops in the body do not count.
int BdFindLoopBreak(IterateNodeContext*, Node* node, void* data) {
    return node->kind == kBdNodeBreak && node->op1 == data ? 0 : 1;
}

// A statement that reaches an exit now reaches a break of the exit loop. The parser leaves a
// standard-routine Exit unmarked, so a statement whose parts hold such a break takes the mark too.
int BdExitMarksToBreakMarks(IterateNodeContext*, Node* node, void* data) {
    // A symbol leaf has to be turned away before its flags are read.
    if (node->kind == kNodeCall || IsSymbolLeaf(node)) return 1;
    bool reaches = (node->nodeFlags & kDecodeContainsExit) != 0;
    // A statement without the exit mark is searched for a break of the exit loop; the break node
    // itself is left out, since the mark belongs to the statements around it.
    if (!reaches && (gNodeInfo[node->kind].flags & kKindStatement) && node->kind != kBdNodeBreak)
        reaches = IterateNode(node, BdFindLoopBreak, data) == 0;
    if (reaches) {
        // Both bits are cleared and the break bit is set, with the rest kept: flags 0x05 become
        // 0x21.
        node->nodeFlags &= static_cast<std::uint8_t>(~(kDecodeContainsExit | kDecodeContainsBreak));
        node->nodeFlags |= kDecodeContainsBreak;
    }
    return 1;
}

// Looks through an instantiated type to its resolved form, where one exists.
TypeRecord* BdFormType(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->inst.resolved) return t->inst.resolved;
    return t;
}

// "@Finalize" of the variable; an unnamed static array is finalized as the element count of all its
// dimensions times its innermost element.
Node* BdFinalizeStmt(Symbol* variable, TypeRecord* type) {
    TypeRecord* element = type;
    Node* count = nullptr;
    // A named type is finalized as itself with no count; only an unnamed one is taken apart by
    // dimension.
    if (!type->typeSym) {
        std::int64_t elements = 1;
        TypeRecord* index = nullptr;
        while (element && element->form == kFormArray) {
            if (element->size < 0 || !element->arr.indexType) InternalError("I", kIDecodeCleanupArray);
            index = element->arr.indexType;
            // For an array [0..2, 1..4] of string the loop multiplies 3 by 4, ends on string as
            // the element, and the count becomes the constant 12, typed by the last index type.
            elements *= index->ord.high - index->ord.low + 1;
            element = element->arr.elementType;
        }
        // No index means the unnamed type was not an array at all, and there is no rule for that.
        if (!index || !element) InternalError("I", kIDecodeCleanupArray);
        count = MakeConst(index, static_cast<std::int32_t>(elements));
    }
    if (recallFixUpServices.initializeValue) {
        Node* made = recallFixUpServices.initializeValue(kBdFinalizeRoutine, TakeVarAddress(SymNode(variable)), element,
                                                         count, nullptr);
        // A leaf or call is an expression, so it is wrapped to give the cleanup list a statement;
        // the cleanup mark set by BuildCleanupVarStmt then has a node to sit on.
        if (made && (IsSymbolLeaf(made) || made->kind == kNodeCall || made->kind == kBdNodeIntrinsicCall))
            made = Nop(made, 0);
        return made;
    }
    if (!count && typeInitializerServices.makeInitializeValueNode)
        return typeInitializerServices.makeInitializeValueNode(kBdFinalizeRoutine, variable, type);
    Node* statement = MakeStatement(kBdFinalizeRoutine, SymNode(variable), nullptr);
    statement->type = element;
    return statement;
}

}  // namespace

Node* BuildCleanupVarStmt(Symbol* variable, std::int32_t line) {
    // Nodes made below take the scanner's current line, so it is switched to the requested one
    // while they are built.
    std::int32_t saved = SaveAndSetScannerLineNum(line);
    TypeRecord* type = variable->type;
    TypeRecord* shape = BdFormType(type);
    Node* target = SymNode(variable);
    Node* statement = nullptr;
    // The case is chosen by the resolved form, while the assignments below keep the variable's
    // declared type.
    switch (shape ? shape->form : 0) {
        case kFormDynArray:
        case kFormClass:
        case kFormInterface:
        // These forms are cleared by assigning nil, made compatible with the variable's type.
        case kFormProcedure: statement = MakeAssignStmt(target, AssCompat(type, MakeNil())); break;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            // Strings are cleared with a constant of their own type that has no value, in place of
            // nil.
            Node* empty = MakeConstNode(type, nullptr);
            empty->valueFlags = kValConstant | kValYields;
            statement = MakeAssignStmt(target, empty);
            break;
        }
        case kFormArray:
        case kFormRecord:
        case kFormObject:
        case kFormVariant:
        case kFormTypeParam: statement = BdFinalizeStmt(variable, type); break;
        // Only variables of a type that needs cleanup may come here; BuildCleanupStmtList ensures
        // that with MustDestroy.
        default: InternalError("I", kIDecodeCleanupForm);
    }
    if (saved) SaveAndSetScannerLineNum(saved);
    // A leaf has no flags to set, hence the test.
    if (statement && !IsSymbolLeaf(statement)) statement->nodeFlags |= kBdCleanupMark;
    return statement;
}

Node* BuildCleanupStmtList(DecodeContext* ctx, Symbol* resultVar) {
    Node* list = nullptr;
    for (Symbol* s = ctx->createdHead; s; s = s->next) {
        // The created list can also hold symbols that are not variables, or variables that are not
        // temporaries. The result variable is left out because the caller still reads it after the
        // statement, when the finally block has already run.
        if (s->kind != kSymVar || !(s->flags & kBdTempVarFlag) || s == resultVar) continue;
        if (!MustDestroy(s->type)) continue;
        list = StmtConcat(list, BuildCleanupVarStmt(s, ctx->callLine));
    }
    return list;
}

int DecodeBodyBlob(PortableBody* body, Node* arguments, std::int32_t callLine, CloneTypeContext* cloneContext,
                   DecodedBody* out) {
    DecodeContext* ctx = NewDecodeContext(body, callLine);
    // Fix-ups are switched on only with a clone context, that is, when the body is decoded for an
    // instance.
    ctx->flags = kDecodeInline | (cloneContext ? std::uint32_t{kDecodeFixUps} : 0u);
    ctx->cloneContext = cloneContext;
    Node* setup = nullptr;
    Node* resultInit = nullptr;
    bool ok = DecodeCheckUnitUsed(ctx);
    if (ok) {
        // Types come first, since the locals and parameters created next need them.
        DecodeTypes(ctx);
        ok = DecodeBuildLocalSym(ctx, arguments, &setup, &resultInit) != 0;
    }
    if (ok) {
        if (PBGetDeclUnit(body) == symtabState.curUnit) {
            // The recording unit: its own symbols, nothing imported.
            for (std::uint32_t i = body->localSymCount; i < body->symCount; ++i) {
                Symbol* s = body->symRefEntries[i].symbol;
                if (!s) InternalError("I", kIDecodeReference);
                ctx->symbolSlots[i] = SymNode(s);
            }
        } else {
            ok = DecodeImportedSymbols(ctx, 0);
        }
    }
    if (!ok) {
        FreeDecodeContext(ctx);
        return 0;
    }
    // All symbol slots must be filled by now, because nodes refer to them; the root and result
    // references below can be looked up only once the node slots are filled.
    DecodeAllNodes(ctx, 0);
    Node* statement = DecodeGetNode(ctx, static_cast<std::uint32_t>(body->rootRef));
    Node* result = DecodeGetNode(ctx, body->resultRef);
    // Only a result that is a plain symbol can be one of the created temporaries.
    Symbol* resultVar = result && IsSymbolLeaf(result) ? NodeSym(result) : nullptr;
    // Built after the nodes, so that temporaries created while decoding them are covered too.
    Node* cleanup = BuildCleanupStmtList(ctx, resultVar);
    // The loop exists only if the body needed it. Marks are turned over while the statement is
    // still on its own, then it becomes the loop's body.
    if (ctx->exitLoop) {
        if (statement) IterateNode(statement, BdExitMarksToBreakMarks, ctx->exitLoop);
        SetLoopStmtBody(ctx->exitLoop, statement);
        statement = ctx->exitLoop;
    }
    // The try-finally goes outside the loop, so an exit turned into a break leaves the loop and
    // still runs the cleanup once. Without managed temporaries there is no guard at all.
    if (cleanup) {
        Node* guarded = MakeTryFinallyStmt(statement ? statement->line : callLine, statement);
        SetTryFinallyStmtFinallyBlock(guarded, cleanup);
        statement = guarded;
    }
    out->setup = setup;
    out->resultInit = resultInit;
    out->statement = statement;
    out->result = result;
    out->createdHead = ctx->createdHead;
    out->createdTail = ctx->createdTail;
    // With nothing created there is no last symbol to append after, so the tail is null and the
    // caller must test for that.
    if (!ctx->createdHead) out->createdTail = nullptr;
    FreeDecodeContext(ctx);
    return 1;
}
