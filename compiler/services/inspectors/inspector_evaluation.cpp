// An inspector's expression evaluated as at the frame it was bound to: parsed with the debugger's
// lookups while that frame is current, computed under a trap of its own, and described by whether
// it can be assigned to and whether its value lies in storage that may be changed.

#include <cstring>

#include "call_frames.h"
#include "constant_folding.h"
#include "debug_symbol_services.h"
#include "debugger_symbol_lookup.h"
#include "debugger_expressions.h"
#include "debuggee_values_read.h"
#include "debugger_symbol_lookup.h"
#include "diagnostics.h"
#include "evaluator_operations.h"
#include "expression_evaluation.h"
#include "extended_real.h"
#include "host_callbacks.h"
#include "inspectors.h"
#include "memory.h"
#include "options.h"
#include "process_state.h"
#include "scanner_code_pages.h"
#include "scanner_state.h"
#include "source_reader.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"

namespace {

struct InspectorEvalRequest {
    InspectorBlock* insp;
    const char* text;
    ExprValue* value;
    std::uint32_t permission;
    std::uint8_t flags;
    std::int64_t errorPos;
    std::uint8_t result;
    std::int32_t valueError;
    bool hooksInstalled;
    HZDesc** ownZones;
};

// Without a compile's zones the parse makes its own, which the next parse anywhere frees while a
// value may still refer to what the lookups made there: a caller that keeps the value gets zones
// of its own for the parse instead.
void OpenOwnZones(HZDesc** own) {
    if (!unitZone) unitZone = own[0] = HZNew();
    if (!utmpZone) utmpZone = own[1] = HZNew();
}

void CloseOwnZones(HZDesc** own) {
    if (own[0] && unitZone == own[0]) unitZone = nullptr;
    if (own[1] && utmpZone == own[1]) utmpZone = nullptr;
}

// The parse left an error (a captured hint or warning is none).
bool InspectorParseFailed() { return !(errStatus == 0 || errStatus == 255 || (errStatus == 254 && errKind <= 1)); }

bool IsInspectorPropertyRead(Node* tree) {
    if (!tree || IsSymbolLeaf(tree) || tree->kind != kFoldCall || !tree->op1) return false;
    return IsSymbolLeaf(tree->op1) && NodeSym(tree->op1)->kind == kSymProperty;
}

// A value in debuggee stack reserved since the request's mark goes when the stack is cleared.
bool InReservedStack(const ExprValue& value) {
    std::uint64_t mark = processState.stackMark;
    if (!mark || value.location.kind != kLocDebuggee) return false;
    std::uint64_t low = ReserveStackSpace(0);
    return value.location.address >= low && value.location.address < mark;
}

void EvaluateInspectorTree(InspectorEvalRequest* r, const char* textStart) {
    Node* tree = processState.exprTree;
    r->flags = 0;
    if (!tree || InspectorParseFailed()) {
        processState.propertyNode = nullptr;
        r->errorPos = token.start && textStart ? token.start - textStart : 0;
        r->result = kInspExpression;
        return;
    }
    errStatus = 255;
    processState.propertyNode = IsInspectorPropertyRead(tree) ? tree : nullptr;
    GetValue(tree, r->value, (r->permission & IDF_CALL) != 0);
    if (!r->value->error) {
        bool assignable =
            processState.propertyNode ? CanEvaluatePropertyWrite(processState.propertyNode) != 0 : ModifiableExpr(tree);
        if (assignable) r->flags |= kInspAssignable;
        if (r->value->type && ModifiableValue(r->value) && !InReservedStack(*r->value))
            r->flags |= kInspModifiableStore;
    }
    r->errorPos = 0;
    r->result = InspectorErrorOfValue(r->value->error);
}

int EvaluateInspectorText(void* arg) {
    auto* r = static_cast<InspectorEvalRequest*>(arg);
    if (r->insp->frame.stackPointer) {
        CallFrame* frame = InspectorFindFrame(r->insp);
        if (!frame) {
            r->result = kInspOutOfScope;
            r->valueError = 1;
            processState.exprTree = nullptr;
            return 0;
        }
        processState.currentFrame = frame;
    }
    r->errorPos = 0;
    OpenString(r->text);
    const char* textStart = scannerState.cur;
    InitDbugSymtab(DbugLookupSymbol, DbugObjFldLookup, DbugFindExecutionUnit);
    r->hooksInstalled = true;
    // A routine named alone is its value, not a call.
    if (r->ownZones) OpenOwnZones(r->ownZones);
    processState.exprTree = DbugExprEx(kDbugProcValue);
    if (r->ownZones) CloseOwnZones(r->ownZones);
    EvaluateInspectorTree(r, textStart);
    if (r->result == kInspExpression) processState.exprTree = nullptr;
    r->valueError = ValueErrorOfInspector(r->result);
    return 0;
}

}  // namespace

std::uint8_t InspectorEvalText(InspectorBlock* insp, const char* text, ExprValue* value, std::uint8_t* evalFlags,
                               std::int64_t* errorPos, std::uint32_t permission, HZDesc** ownZones) {
    std::uint16_t controlWord = _fpuinit();
    std::uint8_t switches[sizeof compOptions.switches];
    std::memcpy(switches, compOptions.switches, sizeof switches);
    ScannerState savedScanner = scannerState;
    Token savedToken = token;
    std::uint8_t savedStatus = errStatus;
    SetScannerCodePageForUIEval();
    errMsg[0] = 0;
    errStatus = 255;
    InspectorEvalRequest request{insp, text, value, permission, 0, 0, kInspNone, 0, false, ownZones};
    bool failed = UnwindProtect(EvaluateInspectorText, &request) != 0;
    if (ownZones) CloseOwnZones(ownZones);
    if (failed) {
        request.result = kInspPrecondition;
        request.valueError = 1;
        request.flags = 0;
        processState.exprTree = nullptr;
    }
    if (request.hooksInstalled) DeinitDbugSymtab();
    scannerState = savedScanner;
    token = savedToken;
    ResetScannerCodePage();
    processState.currentFrame = nullptr;
    errStatus = savedStatus;
    std::memcpy(compOptions.switches, switches, sizeof switches);
    _fpufinit(controlWord);
    value->error = request.valueError;
    if (evalFlags) *evalFlags = request.flags;
    if (errorPos) *errorPos = request.errorPos;
    return request.result;
}

std::uint8_t InspectorEval(InspectorBlock* insp, std::uint32_t permission) {
    // Only an open evaluation state of a started process has a mark: without one there is no
    // stopped debuggee to evaluate in.
    if (!processState.stackMark) {
        InspectorSetError(insp, kInspPrecondition);
        return kInspPrecondition;
    }
    insp->flags &= ~IF_BLANK;
    if (IsLocalsInspector(insp)) {
        insp->flags |= IF_MODIFIABLE;
        InspectorSetError(insp, kInspNone);
        return kInspNone;
    }
    // The new value replaces the old, and nothing of the old may be read once its zones are gone.
    insp->value = ExprValue{};
    InspectorReleaseValueZones(insp);
    std::uint8_t result = InspectorEvalText(insp, insp->text, &insp->value, &insp->evalFlags, &insp->errorPos,
                                            permission, insp->valueZones);
    if (result != kInspNone || !processState.exprTree) {
        insp->flags |= IF_BLANK;
        insp->flags &= ~IF_MODIFIABLE;
    } else {
        if ((insp->evalFlags & (kInspAssignable | kInspModifiableStore)) == (kInspAssignable | kInspModifiableStore))
            insp->flags |= IF_MODIFIABLE;
        if (insp->value.node && insp->value.node->kind == kSymUnit) insp->flags |= IF_UNIT;
    }
    InspectorSetError(insp, result);
    return result;
}
