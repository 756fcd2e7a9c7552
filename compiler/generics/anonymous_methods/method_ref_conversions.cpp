// Conversion of routines, method values and method pointers to method-reference types: an
// anonymous method is only retyped, a method reference goes through the ordinary conversion, and
// anything else callable is wrapped in a generated anonymous method that forwards its own
// parameters to it.

#include "anonymous_methods.h"
#include "assignment_compatibility.h"
#include "designators.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "routine_flags.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

std::uint32_t MrFlags(TypeRecord* t) {
    TypeRecord* base = GenericOfInstance(t);
    return base && base->form == kFormProcedure ? base->proc.routineFlags : 0;
}

bool MrIsVoid(TypeRecord* t) { return !t || t->form == kFormUntyped || t == VoidType(); }

// The generated anonymous method: the call of callee with the instance (when given) and then the
// method's own parameters, its result assigned to Result for a function.
Node* MrForward(TypeRecord* methRefType, TypeRecord* invoke, Node* callee, Node* instance) {
    Node* constant = BeginAnonMeth(methRefType);
    TypeRecord* resultType =
        invoke->form == kFormInstantiated ? ExprGetProcResultType(invoke) : invoke->proc.resultType;
    Node* call = MakeOp(kNodeCall, resultType, callee, nullptr);
    call->line = StatementLine();
    Node** tail = &call->op2;
    if (instance) {
        Node* cell = MakeArgNode(instance, nullptr);
        *tail = cell;
        tail = &cell->op2;
    }
    CopyMethRefParsToArgs(tail, invoke);
    Node* body;
    TypeRecord* procType = constant != ErrorNode() ? constant->type : nullptr;
    if (MrFlags(invoke) & kProcFlagFunction) {
        Symbol* result = symtabState.curScope ? symtabState.curScope->resultVar : nullptr;
        if (!result) InternalError("D", kDForwardedCallResult);
        body = MakeAssignStmt(SymNode(result), AssCompat(result->type, call));
    } else {
        if (!MrIsVoid(resultType)) InternalError("D", kDForwardedCallResult);
        body = call;
    }
    EndAnonMeth(body, procType);
    return constant;
}

}  // namespace

Node* TryConvertToMethRef(TypeRecord* methRefType, TypeRecord* sourceType, Node* e, int test) {
    TypeRecord* invoke = ExprGetMethRefProcType(methRefType);
    if (!e) e = ErrorNode();
    TypeRecord* t = sourceType ? sourceType : NodeTypeOf(e);
    // A method reference stands for its Invoke, whose flag word shares the anonymous-method bit.
    bool methodReference = t && (IsMethodRefType(t) || IsMethodRefType(GenericOfInstance(t)));
    if (methodReference) t = ExprGetMethRefProcType(t);
    TypeRecord* base = GenericOfInstance(t);
    bool procedural = base && base->form == kFormProcedure;
    if (procedural && IsAssCompat(invoke, t, nullptr)) {
        std::uint32_t flags = MrFlags(t);
        // 1a: an anonymous method is only retyped.
        if ((flags & kProcFlagAnonymous) && !methodReference) return test ? e : MakeFieldCast(e, methRefType);
        if (flags & kProcFlagOfObject) {
            // 1b: a method value forwards to the method with its instance first.
            if (!IsSymbolLeaf(e) && e->kind == kNodeArg && e->op1 && IsSymbolLeaf(e->op1)) {
                std::uint8_t k = NodeSym(e->op1)->kind;
                if (k == kSymProc || k == kSymForwardProc || k == kSymMethod) {
                    if (test) return e;
                    return MrForward(methRefType, invoke, e->op1, e->op2);
                }
            }
            // 1c: a method pointer is called through its value.
            return test ? e : MrForward(methRefType, invoke, e, nullptr);
        }
        // 1d: the Invoke of a method reference: the ordinary conversion.
        if (flags & kProcFlagHasSelf) return test ? nullptr : ImplicitConvert(methRefType, e);
        // 1e: any other routine or procedural value.
        return test ? e : MrForward(methRefType, invoke, e, nullptr);
    }
    // 2.
    return test ? nullptr : ImplicitConvert(methRefType, e);
}
