// Concrete types of instances.

#include "type_resolution.h"

#include "instantiation_entry_points.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

TypeRecord* MakeTypeConcrete(TypeRecord* type) {
    if (type && type->form == kFormInstantiated) return InstantiateGenericType(type);
    return type;
}

TypeRecord* ConcreteType(TypeRecord* type) {
    if (type && type->form == kFormInstantiated) return GetInstantiatedType(type);
    return type;
}

TypeRecord* MakeElemTypesConcrete(TypeRecord* arrayType) {
    TypeRecord* t = arrayType;
    while (t && t->form == kFormArray) {
        t->arr.elementType = MakeTypeConcrete(t->arr.elementType);
        t = t->arr.elementType;
    }
    return t;
}

Symbol* ConcreteTypeSym(Node* node) {
    TypeRecord* t = ConcreteType(NodeTypeOf(node));
    return t ? t->typeSym : nullptr;
}

Symbol* ConcreteSymbolOf(Symbol* symbol) {
    if (!symbol || (symbol->kind != kSymType && symbol->kind != kSymClassVmt)) return symbol;
    if (!symbol->type || symbol->type->form != kFormInstantiated) return symbol;
    TypeRecord* t = ConcreteType(symbol->type);
    return t && t->typeSym ? t->typeSym : symbol;
}
