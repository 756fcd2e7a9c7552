// Position walks over parallel member lists and the instance test along ancestor chains.

#include "member_correspondence.h"

#include "attributes.h"
#include "expression_hooks.h"
#include "generic_type_args.h"
#include "generic_constraints.h"
#include "helpers.h"
#include "lookup_services.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "unit_symbols.h"

// The match is by identity and the answer by position: the third symbol of listA gives the third
// of listB. The lists must have been built in the same order, as one additional element in either
// shifts every later answer. A null member gives null.
Symbol* FindCorrespondingMemberSymLevel(Symbol* member, Symbol* listA, Symbol* listB) {
    for (Symbol *a = listA, *b = listB; a && b; a = a->next, b = b->next)
        if (a == member) return b;
    return nullptr;
}

// The pairs keep their order, and those given are left unchanged.
DefaultParam* CorrespondingDefaultParams(const DefaultParam* pairs, Symbol* listA, Symbol* listB, bool keepUnmatched) {
    DefaultParam* copies = nullptr;
    DefaultParam** tail = &copies;
    for (const DefaultParam* d = pairs; d; d = d->next) {
        auto* c = static_cast<DefaultParam*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(DefaultParam))));
        c->param = FindCorrespondingMemberSymLevel(d->param, listA, listB);
        c->constant = FindCorrespondingMemberSymLevel(d->constant, listA, listB);
        // A constant or parameter that is not on listA has no position to map. Keeping the
        // original lets the copy go on naming a symbol from outside the list.
        if (keepUnmatched && !c->param) c->param = d->param;
        if (keepUnmatched && !c->constant) c->constant = d->constant;
        *tail = c;
        tail = &c->next;
    }
    return copies;
}

// The type symbol must not be null. Besides identity, a shared type record counts as a match,
// which finds a type under another of its symbols. Elements that are no types are passed over but
// still count as positions.
Symbol* FindCorrespondingMemberTypeSymLevel(Symbol* typeSymbol, Symbol* listA, Symbol* listB) {
    for (Symbol *a = listA, *b = listB; a && b; a = a->next, b = b->next) {
        if (a->kind != kSymType) continue;
        if (a == typeSymbol) return b;
        if (a->type && a->type == typeSymbol->type) return b->type && b->type->typeSym ? b->type->typeSym : b;
    }
    return nullptr;
}

namespace {

bool IsStructuredForCorrespondence(const TypeRecord* t) { return t && (typeDesc[t->form] & kTdStructured); }

bool IsRoutineMember(const Symbol* s) {
    return s->kind == kSymMethod || s->kind == kSymConstructor || s->kind == kSymDestructor;
}

// Valid only for symbols whose value holds a symbol's address, such as a method's routine or a
// class variable's storage; for other kinds the value is no pointer.
Symbol* ValueSymbol(const Symbol* s) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value)); }

// The helper in scope of unit for a type, asked with an instance's generic type and arguments.
TypeRecord* HelperForCorrespondence(UnitRecord* unit, TypeRecord* type) {
    // Helpers of an instance are searched by its generic type together with its arguments, not by
    // the instance record.
    if (type && possibleGenericType[type->form] && type->gen.typeArgs && type->gen.genericType)
        return FindHelperInUnitScope(unit, type->gen.genericType, type->gen.typeArgs);
    return FindHelperInUnitScope(unit, type, nullptr);
}

}  // namespace

// The walk compares each element of typeA with member and, when importing, also the symbol behind
// the element, since member may be a routine or storage that is itself on no member list. A null
// result means no match, or that one of the lists ended first.
Symbol* FindCorrespondingMemberSymList(Symbol* member, TypeRecord* typeA, TypeRecord* typeB, int importing) {
    if (!IsStructuredForCorrespondence(typeA) || !IsStructuredForCorrespondence(typeB)) return nullptr;
    for (Symbol *a = typeA->st.members, *b = typeB->st.members; a && b; a = a->next, b = b->next) {
        if (a == member) return b;
        if (!importing) continue;
        if ((a->kind == kSymThreadVar || a->kind == kSymClassVar) && ValueSymbol(a) == member)
            return ImportClassStaticField(typeB, b);
        // A counterpart that has no routine yet is returned as the member itself.
        if (IsRoutineMember(a) && ValueSymbol(a) == member) return b->value ? ImportMethodOrVMT(ValueSymbol(b)) : b;
        if (a->kind == kSymType && a->type && a->type->typeSym == member && b->type) return ImportTypeSymbol(b->type);
    }
    return nullptr;
}

Symbol* FindCorrespondingMemberSymCore(Symbol* member, TypeRecord* typeA, TypeRecord* typeB) {
    if (!member) return nullptr;
    TypeRecord* container = GetContainerType(member);
    if (!container) return nullptr;
    // Types are compared by address below, so both sides have to be brought to their canonical
    // record first.
    container = CanonicalReplaceType(container);
    // The unit whose helpers are in scope is that of the generic definition, not of the instance
    // record.
    TypeRecord* unitType = typeA && typeA->form == kFormInstantiated ? typeA->gen.genericType : typeA;
    UnitRecord* unit = GetUnitOfType(unitType);
    // Kinds outside the range from field to property are no members themselves but the storage,
    // routine or type behind one. They have to be matched through the members' values. The test
    // relies on the order of the symbol kinds.
    bool importing = member->kind < kSymField || member->kind > kSymProperty;
    // With a negative level the symbol only refers to another one through its value, and that
    // other one is what the member lists lead to. The container was taken from the symbol as
    // given, before this change.
    if (importing && member->level < 0) member = ValueSymbol(member);
    bool helperWalk = typeA && typeA->form == kFormHelper;
    while (typeA && typeB) {
        // Only the A side is replaced by its generic definition. The B side stays the instance,
        // whose members are the wanted answers.
        if (typeA->form == kFormInstantiated && typeA->gen.genericType)
            typeA = CanonicalReplaceType(typeA->gen.genericType);
        if (typeA == container)
            if (Symbol* s = FindCorrespondingMemberSymList(member, typeA, typeB, importing ? 1 : 0)) return s;
        // An instance with a record of its own is not the container, but its generic definition
        // may be, so that definition's list is walked in parallel with typeB's.
        if (possibleGenericType[typeA->form] && typeA->gen.typeArgs && typeA->gen.genericType &&
            CanonicalReplaceType(typeA->gen.genericType) == container)
            if (Symbol* s = FindCorrespondingMemberSymList(member, typeA->gen.genericType, typeB, importing ? 1 : 0))
                return s;
        TypeRecord* helperA = unit ? HelperForCorrespondence(unit, typeA) : nullptr;
        // If the member belongs to a helper for typeA, the search starts again on the two helpers,
        // found in the same unit. When that fails, the walk goes on with the ancestors.
        if (helperA && CanonicalReplaceType(helperA) == container)
            if (TypeRecord* helperB = HelperForCorrespondence(unit, typeB))
                if (Symbol* s = FindCorrespondingMemberSymCore(member, helperA, helperB)) return s;
        if (!IsStructuredForCorrespondence(typeA) || !IsStructuredForCorrespondence(typeB)) return nullptr;
        TypeRecord* nextA = typeA->st.ancestor;
        // A helper's walk stays among helpers.
        if (helperWalk && (!nextA || nextA->form != kFormHelper)) return nullptr;
        // Both sides climb one level at a time, so a member declared two levels above typeA is
        // answered from the type two levels above typeB. The walk ends as soon as either chain
        // does.
        typeA = nextA;
        typeB = typeB->st.ancestor;
    }
    return nullptr;
}

Symbol* FindCorrespondingMemberSym(Symbol* member, TypeRecord* typeA, TypeRecord* typeB) {
    return FindCorrespondingMemberSymCore(member, typeA, typeB);
}

// With one type on both sides, the mapping comes from the A side being replaced by its generic
// definition during the walk: a member of the definition leads to the instance's member at that
// position.
Symbol* ResolveGenericPropertySlot(TypeRecord* type, Symbol* member) {
    return FindCorrespondingMemberSymCore(member, type, type);
}

Symbol* FindGenericMember(Symbol* member) {
    if (!member) return nullptr;
    TypeRecord* declaring = nullptr;
    // For a routine member the declaring type is read from its procedure type; other members go
    // through GetContainerType.
    if (IsRoutineMember(member) && member->type && member->type->form == kFormProcedure)
        declaring = member->type->outerType;
    else
        declaring = GetContainerType(member);
    TypeRecord* generic = nullptr;
    if (declaring && (declaring->form == kFormInstantiated || possibleGenericType[declaring->form]))
        generic = declaring->gen.genericType;
    if (!generic) return nullptr;
    // A generic type that is itself recorded as an instance is followed one step further, to the
    // definition that has the members.
    if (generic->form == kFormInstantiated && generic->gen.genericType) generic = generic->gen.genericType;
    // The number is taken in the declaring type and looked up in the definition, so both must
    // number their members alike.
    return FldLookupByFldNum(generic, GetFldNum(declaring, member));
}

int IsInstantiatedAncestor(const TypeRecord* type) {
    for (const TypeRecord* t = type; t;) {
        // Tested before the structured check, because an instance counts even if its form has no
        // ancestor field to follow. Type arguments are read only for forms that can be generic.
        if (t->form == kFormInstantiated || (possibleGenericType[t->form] && t->gen.typeArgs)) return 1;
        if (!(typeDesc[t->form] & kTdStructured)) return 0;
        t = t->st.ancestor;
    }
    return 0;
}

Symbol* GenericFldLookup(TypeRecord* typeParam, std::uint8_t hash, const char* name, UnitRecord* unit,
                         TypeRecord* contextType, std::uint16_t flags, TypeRecord** foundInType) {
    if (foundInType) *foundInType = nullptr;
    TypeRecord* inConstraint = nullptr;
    // The constraint type that has the member is kept local, so foundInType stays null after a hit
    // here; it is set only when the member comes from TObject.
    if (Symbol* s = ObjListFldLookup(typeParam->param.constraints, hash, name, unit, contextType, flags, &inConstraint))
        return s;
    // Without the class constraint a value of the parameter need not be an object, so the members
    // of TObject are not offered.
    if (!(typeParam->param.flags & kConstraintClass)) return nullptr;
    Symbol* tobjectSym = ImportFromSystem(HashName("TObject"), "TObject");
    TypeRecord* tobject = tobjectSym ? tobjectSym->type : nullptr;
    if (!tobject) return nullptr;
    Symbol* s = ObjFldLookupEx2(tobject, hash, name, unit, contextType, flags);
    if (s && foundInType) *foundInType = tobject;
    return s;
}

// Has to run before either service is called through its pointer. Running it again stores the same
// two functions.
void InstallMemberCorrespondence() {
    lookupServices.findCorrespondingMemberSymLevel = FindCorrespondingMemberSymLevel;
    expressionHooks.genericFldLookup = GenericFldLookup;
}
