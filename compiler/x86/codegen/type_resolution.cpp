// Concrete types of instances.

#include "type_resolution.h"

#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_type_args.h"
#include "instantiation_entry_points.h"
#include "member_correspondence.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// The concrete type of an instance that another unit made stands for this unit's own instance of
// the same generic over the same arguments: the code refers to this unit's copy (its type
// information, its virtual method table), never to the other unit's.
TypeRecord* OwnInstanceOf(TypeRecord* type) {
    if (!type || type->form == kFormInstantiated || !possibleGenericType[type->form]) return type;
    if (!type->gen.genericType || !type->gen.typeArgs || !symtabState.curUnit) return type;
    if (TypeIsDefinedInThisUnit(type)) return type;
    return MakeGenericInstType(type->gen.genericType, type->gen.typeArgs, kGenInstMade);
}

}  // namespace

TypeRecord* MakeTypeConcrete(TypeRecord* type) {
    type = OwnInstanceOf(type);
    if (type && type->form == kFormInstantiated) return InstantiateGenericType(type);
    return type;
}

TypeRecord* ConcreteType(TypeRecord* type) {
    type = OwnInstanceOf(type);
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

Symbol* ConcreteMemberOf(Symbol* member) {
    if (!member || member->kind < kSymMethod || member->kind > kSymDestructor) return member;
    if (!member->type || member->type->form != kFormProcedure) return member;
    TypeRecord* owner = member->type->outerType;
    TypeRecord* own = MakeTypeConcrete(owner);
    if (!own || own == owner) return member;
    Symbol* counterpart = FindCorrespondingMemberSym(member, owner, own);
    return counterpart ? counterpart : member;
}
