// Inference of a generic routine's type arguments from the types of its call's arguments.

#include "type_argument_inference.h"

#include "assignment_compatibility.h"
#include "call_hooks.h"
#include "generic_instances.h"
#include "generic_type_args.h"
#include "instance_components.h"
#include "memory.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "reference_constraints.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporary_type_lists.h"
#include "tree_nodes.h"
#include "type_imports.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

// Matches a generic routine's formal parameter types against the types of a call's arguments and
// turns the matches into type arguments. MakeTypeArgsFromExprArgs walks formals and argument cells
// together and sends each pair to MTAScanType, or to MTAScanTypeForOpenArrayOfT for an open array
// of a type parameter. The matching recurses through both types in parallel until it reaches a
// type parameter, where TaiScanTypeParam adjusts the actual type and TaiRecord files it under the
// parameter's position. All steps share one TypeArgInference, whose candidate lists are judged
// only after the last argument was scanned.
bool TaiVoidPointer(const TypeRecord* t) {
    return t && t->form == kFormPointer && (!t->ptr.baseType || t->ptr.baseType->form == kFormUntyped);
}

// A negative size marks an array as open; the size test has no meaning for other forms, so the
// form is checked first.
bool TaiIsOpenArray(const TypeRecord* t) { return t && t->form == kFormArray && t->size < 0; }

bool TaiIsAddressOf(const Node* e) { return e && !IsSymbolLeaf(e) && e->kind == kNodeAddressOf; }

// The generic type an instance was made from, for either way of recording one.
TypeRecord* TaiGenericOf(const TypeRecord* t) {
    if (t->form == kFormInstantiated || possibleGenericType[t->form]) return t->gen.genericType;
    return nullptr;
}

// A type parameter declared by a generic routine: a routine type that is no method pointer, is a
// method or class method, and is not a named procedural type.
bool TaiOwnedByGenericRoutine(const TypeRecord* param) {
    if (!param || param->form != kFormTypeParam) return false;
    const TypeRecord* owner = param->param.owner;
    if (!owner || owner->form != kFormProcedure) return false;
    // Each test here rules out a routine type that merely looks like a generic method; a type
    // symbol of kind kSymType means the routine type was declared under a name.
    if (owner->proc.routineFlags & kProcFlagOfObject) return false;
    if (!(owner->proc.routineFlags & (kProcFlagClassMethod | kProcFlagMethod))) return false;
    return !owner->typeSym || owner->typeSym->kind != kSymType;
}

// Gives -1 for a parameter without a symbol, which the range check in TaiRecord then drops.
std::int32_t TaiPosition(const TypeRecord* param) { return param->typeSym ? GetGenericParamIndex(param->typeSym) : -1; }

// Inside the generic routine itself its own parameter stands for the argument being inferred.
bool TaiInsideRoutine(const TypeRecord* routineType) {
    // The walk goes outward through the enclosing scopes, so a call in a routine nested in the
    // generic one counts as inside too.
    for (const Scope* s = symtabState.curScope; s; s = s->outer)
        if (s->owner && s->owner->type == routineType) return true;
    return false;
}

// May give null; the caller then keeps the type it had.
TypeRecord* TaiTObject() {
    Symbol* s = ImportFromSystem(HashName("TObject"), "TObject");
    return s ? s->type : nullptr;
}

// Files a type under a parameter's position unless an identical one is there already. Two
// arguments of the same type therefore leave one candidate, and a second candidate in the list
// means a real conflict.
void TaiRecord(TypeArgInference* state, std::int32_t position, TypeRecord* type) {
    if (position < 0 || position >= state->count || !type) return;
    // The import comes before the comparison, so candidates are compared in the form in which they
    // are kept.
    type = ImportTypeArg(type);
    TypeList** slot = &state->candidates[position];
    for (TypeList* c = *slot; c; c = c->next)
        if (IdenticalTypes(c->type, type)) return;
    TypeList* node = HeapNewTypeList(type);
    node->next = *slot;
    *slot = node;
}

// An argument already in error was reported: its parameter fails without a further message.
bool TaiHoldsErrorType(const TypeList* c) {
    for (; c; c = c->next)
        if (c->type == errorType) return true;
    return false;
}

// Reached from MTAScanType when the formal side is a type parameter; it settles which actual type
// the parameter met before that type is recorded.
void TaiScanTypeParam(TypeArgInference* state, Symbol* formal, TypeRecord* p, Node* argExpr, TypeRecord* a) {
    // Only the called routine's own parameters are inferred. For a method with parameter U in a
    // class with parameter T, a formal of type T adds nothing here.
    if (p->param.owner != state->routineType) return;
    // A var argument arrives as its address.
    if (formal && formal->kind == kSymVarParam && argExpr && a->form == kFormPointer) {
        // One pointer level is taken off to get back to the variable's type. An untyped address
        // says nothing about it, so the type is then read from the operand of the address-of node.
        // Nested matches pass no formal and no expression, so a genuine pointer inside a type is
        // not stripped.
        a = a->ptr.baseType;
        if ((!a || a->form == kFormUntyped) && TaiIsAddressOf(argExpr)) a = NodeTypeOf(argExpr->op1);
        if (!a) return;
    }
    // A nil argument has only an untyped pointer type, which could not meet a class constraint, so
    // TObject is taken for it.
    if ((p->param.flags & kTypeParamClassFlag) && TaiVoidPointer(a) && argExpr && IsNil(argExpr)) {
        TypeRecord* tobject = TaiTObject();
        if (tobject) a = tobject;
    }
    // Outside the routine, a parameter matched with itself carries no information and is skipped.
    // Inside it, as in a recursive call passing a value of type T, T is a proper answer and gets
    // recorded.
    if (a->form == kFormTypeParam && a->param.owner == p->param.owner && TaiPosition(a) == TaiPosition(p) &&
        !TaiInsideRoutine(state->routineType))
        return;
    TaiRecord(state, TaiPosition(p), a);
}

}  // namespace

// Applied to the newest candidate of each parameter; a null type is refused as well.
bool IsValidTypeArg(const TypeRecord* type) {
    if (!type || type->form == kFormUntyped) return false;
    return !TaiIsOpenArray(type);
}

void MTAScanType(TypeArgInference* state, Symbol* formalParam, TypeRecord* paramType, Node* argExpr,
                 TypeRecord* argType) {
    TypeRecord* p = paramType;
    TypeRecord* a = argType;
    // An argument without a type ends the match quietly; a parameter that gets no candidate
    // anywhere is reported at the end by MakeTypeArgsFromExprArgs.
    if (!p || !a) return;
    switch (p->form) {
        case kFormPointer:
            // A formal ^T against an actual ^Integer recurses with T and Integer, and so records
            // Integer for T. The other structural cases work the same way, and differing forms
            // simply record nothing.
            if (a->form == kFormPointer) MTAScanType(state, nullptr, p->ptr.baseType, nullptr, a->ptr.baseType);
            break;
        case kFormDynArray: {
            // A dynamic array reaches its element through an inner array type, so both inner types
            // must be there before the elements are compared.
            TypeRecord* pa = p->dyn.arrayType;
            TypeRecord* aa = a->form == kFormDynArray ? a->dyn.arrayType : nullptr;
            if (pa && pa->form == kFormArray && aa && aa->form == kFormArray)
                MTAScanType(state, nullptr, pa->arr.elementType, nullptr, aa->arr.elementType);
            break;
        }
        case kFormClassRef:
            if (a->form == kFormClassRef) MTAScanType(state, nullptr, p->ref.classType, nullptr, a->ref.classType);
            break;
        case kFormProcedure:
            if (a->form != kFormProcedure) break;
            // Parameters are paired by order. A symbol whose kind lies outside the span from
            // kSymValParam to kSymResult ends the walk on either side, as does the shorter list.
            for (Symbol *fp = p->proc.params, *fa = a->proc.params;
                 fp && fa && fp->kind >= kSymValParam && fp->kind <= kSymResult && fa->kind >= kSymValParam &&
                 fa->kind <= kSymResult;
                 fp = fp->next, fa = fa->next)
                MTAScanType(state, nullptr, fp->type, nullptr, fa->type);
            break;
        case kFormArray:
            if (a->form == kFormArray) MTAScanType(state, nullptr, p->arr.elementType, nullptr, a->arr.elementType);
            break;
        case kFormFile:
            if (a->form == kFormFile) MTAScanType(state, nullptr, p->file.elementType, nullptr, a->file.elementType);
            break;
        case kFormTypeParam: TaiScanTypeParam(state, formalParam, p, argExpr, a); break;
        default:
            // Forms without a case of their own hold nothing to match in the switch; only a form
            // number out of range is an internal error.
            if (p->form >= kFormCount) InternalError("G", kGInferUnknownForm);
            break;
    }
    // Instances of generic types of one form: argument against argument.
    TypeRecord* pg = TaiGenericOf(p);
    TypeRecord* ag = TaiGenericOf(a);
    if (!pg || !ag || pg->form != ag->form) return;
    for (TypeList *x = p->gen.typeArgs, *y = a->gen.typeArgs; x && y; x = x->next, y = y->next)
        MTAScanType(state, nullptr, x->type, nullptr, y->type);
}

void MTAScanTypeForOpenArrayOfT(TypeArgInference* state, Symbol* formalParam, TypeRecord* paramType, Node* argExpr) {
    if (!argExpr) return;
    // The caller has already established that paramType is an open array, so its element type can
    // be read without a test.
    TypeRecord* element = paramType->arr.elementType;
    // An open-array argument arrives as the address of what is passed.
    Node* x = TaiIsAddressOf(argExpr) && argExpr->op1 ? argExpr->op1 : argExpr;
    TypeRecord* xt = NodeTypeOf(x);
    if (!IsSymbolLeaf(x) && x->kind == kNodeListLiteral && xt && xt->form == kFormArray &&
        xt->arr.elementType == element) {
        // Each element of the literal is matched separately, the cells being linked through op2.
        // Elements of types Integer and string leave two candidates, which ends as an ambiguity.
        for (Node* cell = x->op1; cell; cell = cell->op2)
            if (cell->op1) MTAScanType(state, nullptr, element, cell->op1, NodeTypeOf(cell->op1));
        return;
    }
    if (xt && (xt->form == kFormArray || xt->form == kFormShortString || xt->form == kFormDynArray)) {
        // An array or string passed whole offers its element type, so an array of Integer given to
        // an array of T records Integer.
        MTAScanType(state, nullptr, element, x, GetElementType(xt));
        return;
    }
    // One value for the whole open array.
    MTAScanType(state, formalParam, paramType, x, xt);
    // A lone value is matched with the element type, so passing one Integer to an array of T
    // records Integer for T.
    MTAScanType(state, nullptr, element, x, xt);
}

TypeList* MakeTypeArgsFromExprArgs(Symbol* routineSymbol, Node* arguments) {
    TypeRecord* rt = routineSymbol ? routineSymbol->type : nullptr;
    if (!rt || rt->form != kFormProcedure) return nullptr;
    // Taken before the first heap zone allocation of this inference, so that the shrink at the end
    // drops the candidate lists and nothing older.
    std::int32_t mark = HZSize(heapZone);
    TypeArgInference state{};
    state.routineType = rt;
    state.routineTypes = HeapNewTypeList(rt);
    state.count = CountGenericParamList(rt->gen.typeParams);
    // The zeroed block makes every candidate list start empty, which TaiRecord relies on when it
    // prepends.
    if (state.count > 0)
        state.candidates =
            static_cast<TypeList**>(HZAllocZ(heapZone, static_cast<std::int32_t>(sizeof(TypeList*)) * state.count));
    Node* cell = arguments;
    // The walk ends with the shorter list, so a formal without an argument contributes no
    // candidate.
    for (Symbol* f = FirstFormalArg(rt); f && cell; f = NextFormalArg(f)) {
        TypeRecord* pt = f->type;
        Node* e = cell->op1;
        if (TaiIsOpenArray(pt) && TaiOwnedByGenericRoutine(pt->arr.elementType))
            MTAScanTypeForOpenArrayOfT(&state, f, pt, e);
        else
            MTAScanType(&state, f, pt, e, e ? NodeTypeOf(e) : nullptr);
        // Formals and cells must stay in step. For parameters (A: array of T; B: T) the cells are
        // A, the high bound of A, then B, so two cells are passed after A.
        cell = cell->op2;
        // A passed open array is followed by the cell of its hidden high bound.
        if (TaiIsOpenArray(pt) && f->next && f->next->name[0] == '.' && cell) cell = cell->op2;
    }
    TypeList* result = nullptr;
    TypeList** tail = &result;
    bool failed = false;
    // Every position is judged even after a failure, so one call can report several parameters.
    for (std::int32_t i = 0; i < state.count; ++i) {
        TypeList* c = state.candidates[i];
        TypeRecord* element = errorType;
        // This test has to come first: an error type beside another candidate would otherwise be
        // reported as an ambiguity.
        if (TaiHoldsErrorType(c)) {
            failed = true;
        } else if (!c || !IsValidTypeArg(c->type)) {
            Error(kMsgNeedsExplicitTypeArgs, routineSymbol->name);
            failed = true;
        } else if (c->next) {
            Error(kMsgAmbiguousTypeArgs, routineSymbol->name);
            failed = true;
        } else {
            element = ImportTypeArg(c->type);
        }
        *tail = NewTypeList(element);
        // The tail pointer keeps the list in parameter order; failed positions hold errorType, and
        // such a list is never handed out.
        tail = &(*tail)->next;
    }
    // The candidates are gone after this, so the result list had to be built in separate nodes
    // before it.
    HZShrink(heapZone, mark);
    return failed ? nullptr : result;
}

void InstallTypeArgumentInference() { callHooks.inferTypeArgs = MakeTypeArgsFromExprArgs; }
