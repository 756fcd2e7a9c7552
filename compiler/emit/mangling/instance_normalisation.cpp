// Normalising generic instances: the generic type with a type-replace list of its parameters
// applied, copies made only where something changed.

#include "instance_normalisation.h"

#include <cstring>

#include "diagnostics.h"
#include "mangling_errors.h"
#include "memory.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "type_replace_lists.h"

namespace {

bool FormCarriesTypeArgs(const TypeRecord* type) {
    // The table is asked first, so gen is read only in records whose form may be generic.
    return possibleGenericType[type->form] && type->form != kFormInstantiated && type->gen.typeArgs;
}

// Rewrites a type tree through a replace list. The rule that holds it together is that an
// unchanged type comes back as the same pointer, so a caller detects change by comparing pointers.
// Source records are never written to; changes go into copies made in the context's zone.
class Normaliser {
public:
    explicit Normaliser(MNGIContext* context) : context_(context) {}

    // The list is passed by address because finished copies are entered in it during the walk. The
    // order of the tests matters: open arrays first, then the list, then instances, and only then
    // the structure of the form.
    TypeRecord* Apply(TypeReplaceList** list, TypeRecord* type) {
        if (!*list || !type || type == errorType) return type;
        if (IsOpenArrayType(type)) {
            // An open array is copied even when its element stays the same, so a routine type with
            // such a parameter counts as changed.
            TypeRecord* copy = Copy(type);
            copy->arr.elementType = Apply(list, type->arr.elementType);
            return copy;
        }
        // The list answers both for type parameters and for types already rewritten in this walk,
        // so a type met twice through this path yields one shared copy.
        if (TypeReplaceRec* rec = FindTypeReplaceRec(*list, type)) return TypeReplaceRecType(rec);
        if (type->form == kFormTypeParam) return type;
        // An instance inside the generic, such as TList<T>, stays an instance with new arguments;
        // its form is not taken apart below.
        if (IsGenericInstance(type)) return NewInstance(list, type);
        TypeRecord* copy = nullptr;
        switch (type->form) {
            case kFormPointer: {
                // A pointer whose base is itself would recurse without end, so it counts as
                // unchanged.
                TypeRecord* target = type->ptr.baseType == type ? type : Apply(list, type->ptr.baseType);
                if (target == type->ptr.baseType) return type;
                copy = Copy(type);
                copy->ptr.baseType = target;
                break;
            }
            case kFormClassRef: {
                TypeRecord* target = Apply(list, type->ref.classType);
                if (target == type->ref.classType) return type;
                copy = Copy(type);
                copy->ref.classType = target;
                break;
            }
            case kFormDynArray: {
                // The element type sits in a separate array record. Both records are copied on a
                // change, since writing to the shared holder would alter the generic's own type.
                TypeRecord* holder = type->dyn.arrayType;
                TypeRecord* element = holder ? Apply(list, holder->arr.elementType) : nullptr;
                if (!holder || element == holder->arr.elementType) return type;
                copy = Copy(type);
                copy->dyn.arrayType = Copy(holder);
                copy->dyn.arrayType->arr.elementType = element;
                break;
            }
            case kFormArray: {
                TypeRecord* element = Apply(list, type->arr.elementType);
                if (element == type->arr.elementType) return type;
                copy = Copy(type);
                copy->arr.elementType = element;
                break;
            }
            case kFormProcedure: copy = ApplyToRoutineType(list, type); break;
            default: return type;
        }
        // Entered only once the copy is complete. A null copy comes from a routine type in which
        // nothing changed.
        if (copy) EnterTypeReplaceList(list, type, copy);
        return copy ? copy : type;
    }

private:
    // A copy of the record in the context's zone, no longer named and no longer generic.
    TypeRecord* Copy(const TypeRecord* type) {
        // Records differ in length by form, so just the bytes belonging to this form are allocated
        // and copied.
        std::int32_t size = typeSizeOfForm[type->form];
        auto* copy = static_cast<TypeRecord*>(HZAllocAlignedZ(context_->zone, size));
        std::memcpy(static_cast<void*>(copy), type, static_cast<std::size_t>(size));
        copy->typeSym = nullptr;
        // With its type arguments gone, the copy no longer passes IsGenericInstance and is treated
        // as a plain structure.
        if (possibleGenericType[copy->form]) copy->gen = {};
        return copy;
    }

    // Builds a new instance of the same generic type with each argument rewritten, in the same
    // order. With T replaced by Integer, TList<T> gives TList<Integer>. A new record is made even
    // if no argument changes.
    TypeRecord* NewInstance(TypeReplaceList** list, TypeRecord* type) {
        auto* instance = static_cast<TypeRecord*>(HZAllocAlignedZ(context_->zone, typeSizeOfForm[kFormInstantiated]));
        instance->form = kFormInstantiated;
        instance->size = type->size;
        instance->align = type->align;
        instance->gen.genericType = type->gen.genericType;
        TypeList** tail = &instance->gen.typeArgs;
        for (TypeList* arg = type->gen.typeArgs; arg; arg = arg->next) {
            // Nothing here writes the last entry's next, so the end of the list depends on
            // HZAllocAlignedZ returning zeroed memory.
            auto* entry = static_cast<TypeList*>(HZAllocAlignedZ(context_->zone, sizeof(TypeList)));
            entry->type = Apply(list, arg->type);
            *tail = entry;
            tail = &entry->next;
        }
        return instance;
    }

    // Null when neither a parameter's type nor the result changed.
    TypeRecord* ApplyToRoutineType(TypeReplaceList** list, TypeRecord* type) {
        bool changed = false;
        Symbol* params = nullptr;
        Symbol** tail = &params;
        for (Symbol* p = type->proc.params; p; p = p->next) {
            // The name's characters lie at the end of the symbol record, so the size is the fixed
            // part plus the name and its NUL.
            auto size = static_cast<std::int32_t>(kSymFixedSize + std::strlen(p->name) + 1);
            auto* copy = static_cast<Symbol*>(HZAllocAligned(context_->zone, size));
            std::memcpy(static_cast<void*>(copy), p, static_cast<std::size_t>(size));
            // The copied bytes include the link to the next source parameter, which must not leak
            // into the new list.
            copy->next = nullptr;
            copy->type = Apply(list, p->type);
            if (copy->type != p->type) {
                changed = true;
                bool constParam = copy->kind == kSymValParam && !(copy->flags & 0x02);
                // Whether a parameter is passed by reference can depend on its type, so the
                // question is asked again once a type argument has taken the parameter's place.
                if (constParam && NeedToUpdateConstParToVarPar(copy->type, nullptr)) copy->kind = kSymVarParam;
            }
            *tail = copy;
            tail = &copy->next;
        }
        TypeRecord* result = Apply(list, type->proc.resultType);
        // The parameter copies made so far are simply abandoned in the zone.
        if (!changed && result == type->proc.resultType) return nullptr;
        TypeRecord* copy = Copy(type);
        copy->proc.params = params;
        copy->proc.resultType = result;
        return copy;
    }

    MNGIContext* context_;
};

}  // namespace

bool IsGenericInstance(const TypeRecord* type) {
    return type && (type->form == kFormInstantiated || FormCarriesTypeArgs(type));
}

void InitMNGIContext(MNGIContext* context, HZDesc* zone, UnitRecord* unit) {
    context->zone = zone;
    context->unit = unit;
}

void FinalizeMNGIContext(MNGIContext*) {}

// For a generic alias P<T> = ^T, the instance P<Integer> yields a new pointer record whose base
// type is Integer. For a generic class the structure comes back untouched, and the instance itself
// is the answer.
TypeRecord* MANormalizeInstantiatedType(TypeRecord* type, UnitRecord* unit) {
    if (!IsGenericInstance(type)) return type;
    MNGIContext context;
    InitMNGIContext(&context, heapZone, unit);
    TypeRecord* generic = type->gen.genericType;
    if (!generic) return type;
    // The list's records are made where the normalised types are, and go with them.
    HZDesc* savedTemp = utmpZone;
    utmpZone = heapZone;
    TypeReplaceList* list = nullptr;
    EnterGenInstToTypeReplaceList(&list, type);
    TypeRecord* result = Normaliser(&context).Apply(&list, generic);
    utmpZone = savedTemp;
    FinalizeMNGIContext(&context);
    if (!result) InternalError("MA", kMaNoNormalisedType);
    if (result != generic) {
        // The copy took its size and alignment from the generic; those of the instance replace
        // them.
        result->size = type->size;
        result->align = type->align;
        return result;
    }
    // The generic came back unchanged. If it is an alias form that does not use its parameter,
    // such as A<T> = array of Integer, the generic already is the wanted structure. Other forms
    // fall through and keep the instance.
    if (type->form == kFormInstantiated) {
        switch (generic->form) {
            case kFormPointer:
            case kFormDynArray:
            case kFormClassRef:
            case kFormProcedure:
            case kFormArray: return generic;
            default: break;
        }
    }
    return type;
}
