// Type-replace lists: building the mapping of type parameters and applying it to types.

#include "type_replace_lists.h"

#include <cstdint>
#include <cstring>

#include "generic_instances.h"
#include "generic_param_lists.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

// Depth of generic types nested in generic types that a full argument list may cover.
constexpr int kMaxGenericNesting = 16;

bool HasTypeParams(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeParams; }

// The generic type whose parameters a type can name: the owner of a type parameter, else the
// type or the nearest enclosing type with parameters.
TypeRecord* DeclaringGenericType(TypeRecord* type) {
    if (type->form == kFormTypeParam) return type->param.owner;
    for (TypeRecord* t = type; t; t = t->outerType)
        if (HasTypeParams(t)) return t;
    return nullptr;
}

TypeRecord* CopyOf(const TypeRecord* source) {
    TypeRecord* copy = NewGenericRecord();
    std::memcpy(static_cast<void*>(copy), source, static_cast<std::size_t>(typeSizeOfForm[source->form]));
    copy->typeSym = nullptr;
    copy->sectionIndex = 0;
    if (possibleGenericType[copy->form]) copy->gen.typeParams = nullptr;
    return copy;
}

// A static array over a replaced element: the same element count; an open array stays open.
TypeRecord* ReplacedArray(TypeReplaceList** list, TypeRecord* type) {
    TypeRecord* element = ApplyTypeReplaceInType(list, type->arr.elementType);
    if (element == type->arr.elementType) return type;
    if (type->size < 0) {
        // An open array stays open over the same index type.
        TypeRecord* copy = CopyOf(type);
        copy->arr.elementType = element;
        return copy;
    }
    std::int32_t oldSize = type->arr.elementType ? type->arr.elementType->size : 0;
    std::int32_t count = oldSize > 0 ? type->size / oldSize : 1;
    TypeRecord* copy = NewArrayType(type->arr.indexType, element, count);
    copy->align = type->align;
    return copy;
}

TypeRecord* ReplacedRoutine(TypeReplaceList** list, TypeRecord* type) {
    bool changed = false;
    TypeRecord* result = type->proc.resultType ? ApplyTypeReplaceInType(list, type->proc.resultType) : nullptr;
    changed = result != type->proc.resultType;
    for (Symbol* p = type->proc.params; p && !changed; p = p->next)
        changed = p->type && ApplyTypeReplaceInType(list, p->type) != p->type;
    if (!changed) return type;
    TypeRecord* copy = CopyOf(type);
    copy->proc.resultType = result;
    Symbol** tail = &copy->proc.params;
    for (Symbol* p = type->proc.params; p; p = p->next) {
        Symbol* q = CloneSymbol(p);
        if (q->type) q->type = ApplyTypeReplaceInType(list, q->type);
        q->next = nullptr;
        *tail = q;
        tail = &q->next;
    }
    return copy;
}

TypeList* ReplacedArgs(TypeReplaceList** list, TypeList* args, bool* changed) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (TypeList* a = args; a; a = a->next) {
        TypeRecord* t = ApplyTypeReplaceInType(list, a->type);
        if (t != a->type) *changed = true;
        *tail = NewTypeList(t);
        tail = &(*tail)->next;
    }
    return head;
}

}  // namespace

TypeRecord* TypeReplacement(const TypeReplaceList* list, const TypeRecord* param) {
    for (const TypeReplaceList* pair = list; pair; pair = pair->next)
        if (pair->from == param) return pair->to;
    // A copy of a parameter (the parameters in force given to a type written in generic code)
    // stands for the parameter it was copied from.
    for (const TypeReplaceList* pair = list; pair; pair = pair->next)
        if (SameTypeParam(pair->from, param)) return pair->to;
    return nullptr;
}

void EnterTypeSymbolsToTypeReplaceList(TypeReplaceList** list, TypeRecord* from, TypeRecord* to) {
    auto* pair = static_cast<TypeReplaceList*>(NewAlloc(static_cast<std::int32_t>(sizeof(TypeReplaceList))));
    pair->from = from;
    pair->to = to;
    pair->next = *list;
    *list = pair;
}

void EnterTypeArgsToTypeReplaceList(TypeReplaceList** list, TypeRecord* genericType, TypeList* args) {
    if (!genericType || !possibleGenericType[genericType->form]) return;
    // A full argument list holds the arguments of the generic enclosing types first.
    TypeRecord* levels[kMaxGenericNesting];
    int count = 0;
    for (TypeRecord* t = genericType; t && count < kMaxGenericNesting; t = t->outerType)
        if (HasTypeParams(t)) levels[count++] = t;
    std::int32_t total = 0;
    for (int i = 0; i < count; ++i) total += CountGenericParamList(levels[i]->gen.typeParams);
    if (CountTypeList(args) < total) count = count ? 1 : 0;  // the type's own arguments only
    if (count == 1 && IdenticalGenericTypeArgsAndParams(args, genericType->gen.typeParams)) return;
    for (int i = count - 1; i >= 0; --i)
        for (Symbol* p = levels[i]->gen.typeParams; p && args; p = p->next, args = args->next)
            if (p->type != args->type) EnterTypeSymbolsToTypeReplaceList(list, p->type, args->type);
}

void EnterGenInstToTypeReplaceList(TypeReplaceList** list, TypeRecord* instance) {
    if (!instance || instance->form != kFormInstantiated) return;
    EnterTypeArgsToTypeReplaceList(list, instance->gen.genericType, instance->gen.typeArgs);
}

TypeReplaceList* BuildTypeReplaceList(Symbol* paramsInForce, TypeRecord* type) {
    if (!paramsInForce || !type) return nullptr;
    TypeRecord* generic = DeclaringGenericType(type);
    if (!generic) return nullptr;
    TypeReplaceList* list = nullptr;
    Symbol* to = paramsInForce;
    for (Symbol* from = generic->gen.typeParams; from && to; from = from->next, to = to->next)
        if (from->type != to->type) EnterTypeSymbolsToTypeReplaceList(&list, from->type, to->type);
    return list;
}

TypeRecord* ApplyTypeReplaceInType(TypeReplaceList** list, TypeRecord* type) {
    if (!list || !*list || !type) return type;
    switch (type->form) {
        case kFormTypeParam: {
            TypeRecord* to = TypeReplacement(*list, type);
            return to ? to : type;
        }
        case kFormInstantiated: {
            bool changed = false;
            TypeList* args = ReplacedArgs(list, type->gen.typeArgs, &changed);
            return changed ? MakeGenericInstType(type->gen.genericType, args, 0) : type;
        }
        case kFormPointer: {
            TypeRecord* base = ApplyTypeReplaceInType(list, type->ptr.baseType);
            if (base == type->ptr.baseType) return type;
            TypeRecord* copy = CopyOf(type);
            copy->ptr.baseType = base;
            return copy;
        }
        case kFormDynArray: {
            TypeRecord* inner = type->dyn.arrayType;
            TypeRecord* element = inner ? ApplyTypeReplaceInType(list, inner->arr.elementType) : nullptr;
            if (!inner || element == inner->arr.elementType) return type;
            return NewDynamicArrayType(element);
        }
        case kFormArray: return ReplacedArray(list, type);
        case kFormSet: {
            TypeRecord* element = ApplyTypeReplaceInType(list, type->set.elementType);
            if (element == type->set.elementType) return type;
            TypeRecord* copy = CopyOf(type);
            copy->set.elementType = element;
            return copy;
        }
        case kFormProcedure: return ReplacedRoutine(list, type);
        default: return type;
    }
}

TypeReplaceList* CloneTypeReplaceList(const TypeReplaceList* list) {
    TypeReplaceList* head = nullptr;
    TypeReplaceList** tail = &head;
    for (; list; list = list->next) {
        auto* pair = static_cast<TypeReplaceList*>(NewAlloc(static_cast<std::int32_t>(sizeof(TypeReplaceList))));
        pair->from = list->from;
        pair->to = list->to;
        *tail = pair;
        tail = &pair->next;
    }
    return head;
}
