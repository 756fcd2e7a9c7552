// Control flow as standard routines: Break and Continue on the innermost loop, Exit with its
// result, Halt, RunError and Assert; Slice outside an open-array argument is refused.

#include <cstdint>
#include <cstring>

#include "constant_values.h"
#include "diagnostics.h"
#include "expression_state.h"
#include "message_ids.h"
#include "options.h"
#include "ordinal_lowering.h"
#include "runtime_calls.h"
#include "scanner.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

// Turns the control-flow routines into statement nodes. LowerControlFlowRoutine chooses by routine
// id. Break and Continue read the current loop group and mark it, Exit reads the current scope's
// result variable, and Assert takes its position from the scanner, so these calls must be lowered
// while the parser is still at that place. Halt, RunError and a failing Assert become run-time
// calls typed as void. A null result means that the id is not handled here, so refused calls
// return an empty statement or an error node instead.
constexpr std::uint8_t kCfBreak = 191;
constexpr std::uint8_t kCfContinue = 192;
constexpr std::uint8_t kCfExit = 193;
constexpr std::uint8_t kCfBooleanNot = 113;
constexpr std::int32_t kCfMsgOutsideLoop = ErrId(179);      // E2097
constexpr std::int32_t kCfMsgNoResult = ErrId(107);         // E2025
constexpr std::int32_t kCfMsgSliceOnlyOpen = ErrId(275);    // E2193
constexpr std::int32_t kCfAssertionFailure = MsgId(0, 69);  // "Assertion failure"

TypeRecord* CfType(Node* e) {
    TypeRecord* t = NodeTypeOf(e);
    return t ? t : StdType(kStdUntyped);
}

Node* CfBreakContinue(bool isBreak) {
    // Null outside any loop, where there is no target to jump to.
    auto* group = static_cast<LoopGroup*>(curLoopGroup);
    if (!group) {
        Error(kCfMsgOutsideLoop);
        return EmptyStatement();
    }
    std::uint8_t mark = isBreak ? kNodeHasBreak : kNodeHasContinue;
    Node* n =
        MakeStatement(isBreak ? kCfBreak : kCfContinue, isBreak ? group->breakTarget : group->continueTarget, nullptr);
    n->type = VoidType();
    n->nodeFlags |= mark;
    // The same mark goes on the statement and on the loop's group, so the use is recorded for the
    // loop as a whole.
    group->flags |= mark;
    return n;
}

Node* CfExit(StdProcCall* call) {
    Node* assignment = nullptr;
    if (Node* value = OrdArg(call, 0)) {
        Scope* scope = symtabState.curScope;
        Symbol* result = scope ? scope->resultVar : nullptr;
        // A routine without a result variable gets the report but still yields a plain exit. A
        // value that is already an error node is dropped without a second report.
        if (!result)
            Error(kCfMsgNoResult);
        else if (value != ErrorNode())
            assignment = MakeAssign(SymNode(result), value);
    }
    Node* exit = MakeStatement(kCfExit, nullptr, nullptr);
    exit->type = VoidType();
    exit->nodeFlags |= kNodeCarried;
    // The assignment must come first, since nothing after the exit would run.
    return assignment ? StmtConcat(assignment, exit) : exit;
}

// Halt's and RunError's code in the range the run-time routine takes.
Node* CfCode(Node* code, int slot, std::uint16_t fits) {
    TypeRecord* target = StdType(slot);
    TypeRecord* t = CfType(code);
    // A type whose whole range fits needs no check; only a one-byte value is cast to the target,
    // as when a Byte is passed to Halt, which takes a Word. Anything else goes through
    // CheckBounds, and the code is used as it is if that returns null.
    if (t->form == kFormInteger && (t->ord.rangeMask & fits)) return t->size == 1 ? Cast(code, target) : code;
    Node* checked = CheckBounds(code, target);
    return checked ? checked : code;
}

Node* CfHalt(StdProcCall* call) {
    Node* code = OrdArg(call, 0);
    Node* n = code ? CallStd("@Halt", ArgList1(CfCode(code, kStdWord, kRangeWord))) : CallStd("@halt0", nullptr);
    n->type = VoidType();
    return n;
}

Node* CfRunError(StdProcCall* call) {
    Node* code = OrdArg(call, 0);
    Node* n =
        code ? CallStd("@RunError", ArgList1(CfCode(code, kStdByte, kRangeByte))) : CallStd("@run0error", nullptr);
    n->type = VoidType();
    return n;
}

Node* CfAssert(StdProcCall* call) {
    // Read once, so the failure call and the if statement carry the same line.
    std::int32_t line = scannerState.line;
    Node* condition = OrdArg(call, 0);
    if (!condition) return EmptyStatement();
    Node* message = OrdArg(call, 1);
    if (!message) {
        char text[256];
        LoadStrUTF8(kCfAssertionFailure, text);
        auto length = static_cast<std::int32_t>(std::strlen(text));
        message = (compOptions.featureFlags & kFeatureAnsiMode) ? MakeAnsiStringConst(text, length)
                                                                : MakeUnicodeStringConstFromUTF8(text, length);
    }
    Node* fail = CallStd("@Assert", ArgList3(message, MakeStringConstFromFilename(scannerState.fileName),
                                             MakeIntConst(StdType(kStdInteger), line)));
    fail->type = VoidType();
    // The condition is negated so that the call sits in the then branch: Assert(x > 0) becomes "if
    // not (x > 0) then" a call of @Assert with message, file name and line.
    Node* test = MakeOp(kCfBooleanNot, StdType(kStdBoolean), condition, nullptr);
    Node* n = MakeIfStmt(test, fail, nullptr, line);
    // With the C switch off the tree is still built, and only then is its root turned into an
    // empty node, so neither the condition nor the message is evaluated at run time.
    if (!compOptions.switches['C' - 'A']) n->kind = kNodeEmpty;
    return n;
}

}  // namespace

Node* LowerControlFlowRoutine(StdProcCall* call) {
    switch (call->id) {
        case kStdRoutineBreak:
        case kStdRoutineContinue: return CfBreakContinue(call->id == kStdRoutineBreak);
        case kStdRoutineExit: return CfExit(call);
        case kStdRoutineHalt: return CfHalt(call);
        case kStdRoutineRunError: return CfRunError(call);
        case kStdRoutineAssert: return CfAssert(call);
        case kStdRoutineSlice: Error(kCfMsgSliceOnlyOpen, call->name); return ErrorNode();
        default: return nullptr;
    }
}
