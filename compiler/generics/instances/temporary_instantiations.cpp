// Marking the instances of an implementation heading's temporary type parameters.

#include "temporary_instantiations.h"

#include "generic_instance_registry.h"

#include "block_services.h"
#include "diagnostics.h"
#include "symbol.h"
#include "type_records.h"

// Visits the type before its parts; the first non-zero result of visit stops the walk and is
// returned. Members of classes and records are not entered, only their generic origin and type
// arguments.
int IterateTypeElements(TypeRecord* type, int (*visit)(TypeRecord* element, void* data), void* data) {
    if (!type) return 0;
    if (int r = visit(type, data)) return r;
    // The form indexes possibleGenericType next, so an out-of-range value must stop here.
    if (type->form >= kFormCount) InternalError("G", kGIterateUnexpectedForm);
    if (possibleGenericType[type->form] && type->gen.typeArgs) {
        if (int r = IterateTypeElements(type->gen.genericType, visit, data)) return r;
        for (TypeList* a = type->gen.typeArgs; a; a = a->next)
            if (int r = IterateTypeElements(a->type, visit, data)) return r;
    }
    switch (type->form) {
        case kFormPointer: return IterateTypeElements(type->ptr.baseType, visit, data);
        case kFormFile:
        case kFormText: return IterateTypeElements(type->file.elementType, visit, data);
        case kFormDynArray: return IterateTypeElements(type->dyn.arrayType, visit, data);
        case kFormProcedure: {
            if (int r = IterateTypeElements(type->proc.resultType, visit, data)) return r;
            for (Symbol* p = type->proc.params; p; p = p->next)
                if (int r = IterateTypeElements(p->type, visit, data)) return r;
            return 0;
        }
        case kFormSet: return IterateTypeElements(type->set.elementType, visit, data);
        case kFormArray: return IterateTypeElements(type->arr.elementType, visit, data);
        case kFormInstantiated: {
            if (int r = IterateTypeElements(type->gen.genericType, visit, data)) return r;
            for (TypeList* a = type->gen.typeArgs; a; a = a->next)
                if (int r = IterateTypeElements(a->type, visit, data)) return r;
            return 0;
        }
        default: return 0;
    }
}

// Looks for any of the given parameters inside the type. With T in the list, an instance over T,
// or a pointer to one, gives 1; an instance over Integer gives 0. Only arguments are searched, not
// the generic they are applied to.
int TypeUsesTempTypeParam(TypeRecord* type, Symbol* typeParams) {
    if (!type) return 0;
    if (possibleGenericType[type->form] && type->gen.typeArgs)
        for (TypeList* a = type->gen.typeArgs; a; a = a->next)
            if (TypeUsesTempTypeParam(a->type, typeParams)) return 1;
    switch (type->form) {
        case kFormPointer: return TypeUsesTempTypeParam(type->ptr.baseType, typeParams);
        case kFormFile:
        case kFormText: return TypeUsesTempTypeParam(type->file.elementType, typeParams);
        case kFormSet: return TypeUsesTempTypeParam(type->set.elementType, typeParams);
        case kFormDynArray: return TypeUsesTempTypeParam(type->dyn.arrayType, typeParams);
        case kFormProcedure: {
            if (TypeUsesTempTypeParam(type->proc.resultType, typeParams)) return 1;
            for (Symbol* p = type->proc.params; p; p = p->next)
                if (TypeUsesTempTypeParam(p->type, typeParams)) return 1;
            return 0;
        }
        case kFormArray: return TypeUsesTempTypeParam(type->arr.elementType, typeParams);
        case kFormTypeParam:
            // Parameters are compared by type record, not by name, so another routine's T does not
            // match.
            for (Symbol* p = typeParams; p; p = p->next)
                if (p->type == type) return 1;
            return 0;
        case kFormInstantiated:
            for (TypeList* a = type->gen.typeArgs; a; a = a->next)
                if (TypeUsesTempTypeParam(a->type, typeParams)) return 1;
            return 0;
        default: return 0;
    }
}

// The visitor returns 0 in every case, so that IterateTypeElements goes on and marks the other
// instances in the same heading too.
int MarkTemporaryInstantedParamType(TypeRecord* type, void* data) {
    if (type->form != kFormInstantiated || !TypeUsesTempTypeParam(type, static_cast<Symbol*>(data))) return 0;
    GenInstRec* rec = FindGenInstRec(type);
    // An instance without a registry record has no state to change.
    if (!rec) return 0;
    if (rec->instance != type) InternalError("G", kGTemporaryForeignRecord);
    // FlushPendingGenInstTypes instantiates only records in the state "to instantiate", so this
    // one is now passed over.
    rec->state = kGenInstTemporary;
    // A concrete type made already must not have its type information emitted.
    TypeRecord* concrete = type->inst.resolved;
    if (concrete && concrete->typeSym && (concrete->typeSym->extraFlags & kSymExRttiPending))
        concrete->typeSym->extraFlags = static_cast<std::uint8_t>(concrete->typeSym->extraFlags & ~kSymExRttiPending);
    return 0;
}

// The parameter list travels as the visitor's data. For a heading with a parameter of type pointer
// to an instance over T, the walk goes from the routine type through the pointer to the instance,
// which is marked.
void MarkTemporaryInstantiation(TypeRecord* routineType, Symbol* typeParams) {
    IterateTypeElements(routineType, MarkTemporaryInstantedParamType, typeParams);
}

void InstallTemporaryInstantiations() { blockServices.markTemporaryInstantiation = MarkTemporaryInstantiation; }
