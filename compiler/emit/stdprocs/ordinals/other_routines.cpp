// The rest of the family: Fail in an object's constructor, the Variant procedures of
// System.Variants, the atomic operations, the variable-argument-list routines, MemoryBarrier,
// ReturnAddress and AddressOfReturnAddress.

#include <cstdint>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "expression_state.h"
#include "message_ids.h"
#include "ordinal_lowering.h"
#include "routine_flags.h"
#include "runtime_calls.h"
#include "scanner.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kOrMsgFailOutsideConstructor = ErrId(160);  // E2078
constexpr std::int32_t kOrMsgVarArgType = ErrId(674);              // E2592
constexpr int kStFailHiddenParameter = 4344;

TypeRecord* OrType(Node* e) {
    TypeRecord* t = NodeTypeOf(e);
    return t ? t : StdType(kStdUntyped);
}

Node* OrVoid(Node* n) {
    n->type = VoidType();
    return n;
}

Node* OrFail() {
    Symbol* method = symtabState.curMethod;
    TypeRecord* owner = symtabState.bodyType;
    Symbol* params =
        method && method->type && method->type->form == kFormProcedure ? method->type->proc.params : nullptr;
    Symbol* hidden = params ? params->next : nullptr;
    Scope* scope = symtabState.curScope;
    bool constructor = method && (method->kind == kSymConstructor ||
                                  (params && (method->type->proc.routineFlags & kProcFlagConstructor)));
    if (!constructor || !owner || owner->form != kFormObject || !hidden || !symtabState.selfParam || !scope) {
        Error(kOrMsgFailOutsideConstructor);
        return ErrorNode();
    }
    // The body of a constructor declared apart from its object has no failure target yet.
    if (!scope->failureLabel) scope->failureLabel = MakeFailureLabel();
    if (hidden->name[0] != '.') InternalError("ST", kStFailHiddenParameter);
    // Self's own slot, which holds the object's address, read and written as a Pointer.
    Symbol* slot = CloneSymbol(symtabState.selfParam);
    slot->kind = kSymValParam;
    slot->type = StdType(kStdPointer);
    Node* fail = CallStd("@Fail", ArgList2(SymNode(slot), Cast(SymNode(hidden), StdType(kStdNativeInt))));
    fail->type = StdType(kStdPointer);
    Node* assignment = MakeAssignStmt(SymNode(slot), fail);
    return StmtConcat(assignment, MakeGotoStmt(scope->failureLabel, scannerState.line));
}

bool OrOleVariant(const TypeRecord* t) { return t->form == kFormVariant && (t->variant.variantKind & 1); }

Node* OrVariantProcedure(StdProcCall* call) {
    Node* target = OrdArg(call, 0);
    if (!target) return ErrorNode();
    Node* address = TakeDestAddress(target);
    TypeRecord* tt = OrType(target);
    switch (call->id) {
        case kStdRoutineVarClear: return OrVoid(CallVarProc("@VarClear", ArgList1(address)));
        case kStdRoutineVarCopy: {
            Node* source = OrdArg(call, 1);
            if (OrOleVariant(tt) && !OrOleVariant(OrType(source))) source = Cast(source, tt);
            return OrVoid(CallVarProc("@VarCopy", ArgList2(address, source)));
        }
        case kStdRoutineVarCast:
            return OrVoid(CallVarProc(OrOleVariant(tt) ? "@VarCastOle" : "@VarCast",
                                      ArgList3(address, OrdArg(call, 1), OrdArg(call, 2))));
        default: return OrVoid(CallVarProc("@VarArrayRedim", ArgList2(address, OrdArg(call, 1))));
    }
}

Node* OrAtomic(StdProcCall* call) {
    Node* target = OrdArg(call, 0);
    if (!target) return ErrorNode();
    TypeRecord* tt = OrType(target);
    Node* address = TakeVarAddress(target);
    Symbol* routine = call->routine;
    auto intrinsic = [&](Node* args) { return MakeOp(kNodeIntrinsicCall, tt, SymNode(routine), args); };
    switch (call->id) {
        case kStdRoutineAtomicCmpExchange: {
            Node* args = ArgList3(address, AssCompat(tt, OrdArg(call, 1)), AssCompat(tt, OrdArg(call, 2)));
            if (Node* flag = OrdArg(call, 3)) args->op2->op2->op2 = MakeArgNode(TakeVarAddress(flag), nullptr);
            return intrinsic(args);
        }
        case kStdRoutineAtomicExchange: return intrinsic(ArgList2(address, AssCompat(tt, OrdArg(call, 1))));
        default: {
            bool decrement = call->id == kStdRoutineAtomicDecrement;
            bool wide = tt->form == kFormInt64;
            Node* amount = OrdArg(call, 1);
            if (!amount) {
                std::int64_t one = decrement ? -1 : 1;
                amount = wide ? MakeLongConst(tt, one) : MakeIntConst(tt, static_cast<std::int32_t>(one));
            } else {
                TypeRecord* at = OrType(amount);
                if (at->form != tt->form || at->size != tt->size) amount = Cast(amount, tt);
                if (decrement)
                    amount = OrdFolded(MakeOp(wide ? kNodeNeg64 : kNodeNeg, OrType(amount), amount, nullptr),
                                       NodeValueFlags(amount));
            }
            return intrinsic(ArgList2(address, amount));
        }
    }
}

#ifndef QX_TARGET_X86
bool OrUntypedPointer(Node* e) {
    TypeRecord* t = OrType(e);
    return t->form == kFormPointer && (!t->ptr.baseType || t->ptr.baseType->form == kFormUntyped);
}

Node* OrVarArgs(StdProcCall* call) {
    Node* list = OrdArg(call, 0);
    if (!list) return ErrorNode();
    if (!OrUntypedPointer(list)) {
        Error(kMsgNotApplicable);
        return ErrorNode();
    }
    Symbol* routine = call->routine;
    switch (call->id) {
        case kStdRoutineVarArgGetValue: {
            Node* type = OrdArg(call, 1);
            if (!type || !IsSymbolLeaf(type) || NodeSym(type)->kind != kSymType) {
                Error(kOrMsgVarArgType);
                return ErrorNode();
            }
            return MakeOp(kNodeIntrinsicCall, NodeSym(type)->type, SymNode(routine), ArgList2(list, type));
        }
        case kStdRoutineVarArgCopy: {
            Node* source = OrdArg(call, 1);
            if (!source || !OrUntypedPointer(source)) {
                Error(kMsgNotApplicable);
                return ErrorNode();
            }
            return MakeOp(kNodeIntrinsicCall, VoidType(), SymNode(routine), ArgList2(list, source));
        }
        default: return MakeOp(kNodeIntrinsicCall, VoidType(), SymNode(routine), ArgList1(list));
    }
}
#endif

}  // namespace

Node* LowerOtherRoutine(StdProcCall* call) {
    switch (call->id) {
        case kStdRoutineFail: return OrFail();
        case kStdRoutineVarClear:
        case kStdRoutineVarCopy:
        case kStdRoutineVarCast:
        case kStdRoutineVarArrayRedim: return OrVariantProcedure(call);
        case kStdRoutineAtomicCmpExchange:
        case kStdRoutineAtomicExchange:
        case kStdRoutineAtomicIncrement:
        case kStdRoutineAtomicDecrement: return OrAtomic(call);
        case kStdRoutineReturnAddress:
        case kStdRoutineAddressOfReturnAddress:
            return MakeOp(kNodeIntrinsicCall, StdType(kStdPointer), SymNode(call->routine), nullptr);
        case kStdRoutineMemoryBarrier: return MakeOp(kNodeIntrinsicCall, VoidType(), SymNode(call->routine), nullptr);
#ifndef QX_TARGET_X86
        case kStdRoutineVarArgStart:
        case kStdRoutineVarArgEnd:
        case kStdRoutineVarArgGetValue:
        case kStdRoutineVarArgCopy: return OrVarArgs(call);
#endif
        default: return nullptr;
    }
}
