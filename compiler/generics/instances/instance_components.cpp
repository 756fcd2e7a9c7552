// Container, element and index types, through generic instances.

#include "instance_components.h"

#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_type_args.h"

#include "diagnostics.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"

namespace {

TypeRecord* ElementOfForm(TypeRecord* t) {
    switch (t->form) {
        case kFormPointer: return t->ptr.baseType;
        case kFormClassRef: return t->ref.classType;
        case kFormDynArray: return t->dyn.arrayType ? t->dyn.arrayType->arr.elementType : nullptr;
        case kFormClass:
        case kFormInterface: return t->st.ancestor;
        case kFormSet: return t->set.elementType;
        case kFormShortString:
        case kFormArray: return t->arr.elementType;
        default: InternalError("G", kGElementOfUnexpectedForm);
    }
    return nullptr;
}

// The generic's component with the instance's arguments in place of the parameters.
TypeRecord* ThroughInstance(TypeRecord* instance, TypeRecord* component) {
    if (!component) return component;
    TypeReplaceList* list = nullptr;
    EnterTypeArgsToTypeReplaceList(&list, instance->gen.genericType, instance->gen.typeArgs);
    return ApplyTypeReplaceInType(&list, component);
}

bool IsInstance(const TypeRecord* t) { return t->form == kFormInstantiated && t->gen.genericType; }

}  // namespace

TypeRecord* GetContainerOf(TypeRecord* type) {
    if (!type) return type;
    if (!IsInstance(type)) return type->outerType;
    TypeRecord* container = type->gen.genericType->outerType;
    // A generic container stands for its instance over the leading arguments, which are its own.
    if (container && possibleGenericType[container->form] && container->gen.typeParams) {
        std::int32_t n = CountTotalGenericParams(container);
        TypeList* head = nullptr;
        TypeList** tail = &head;
        for (TypeList* a = type->gen.typeArgs; a && n > 0; a = a->next, --n) {
            *tail = NewTypeList(a->type);
            tail = &(*tail)->next;
        }
        return MakeGenericInstTypeImported(container, head, kGenInstMade);
    }
    return ThroughInstance(type, container);
}

TypeRecord* GetElementType(TypeRecord* type) {
    if (!IsInstance(type)) return ElementOfForm(type);
    return ThroughInstance(type, ElementOfForm(type->gen.genericType));
}

TypeRecord* GetArrayIndexType(TypeRecord* type) {
    TypeRecord* t = IsInstance(type) ? type->gen.genericType : type;
    if (t->form != kFormShortString && t->form != kFormArray) InternalError("G", kGIndexOfUnexpectedForm);
    return t->arr.indexType;
}
