// Generic parameters in force for types written inside generic code: copies of the parameters
// of the type being declared (with its containers), of the generic method around and of a
// declaration still in progress; the pseudo generic record of a generic method's body; and the
// constraint check of type arguments, which routine headings outside type sections skip.

#include "generic_parameters_in_force.h"

#include "generic_constraint_checks.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "member_name_index.h"
#include "name_hash.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_declarations.h"
#include "type_records.h"
#include "type_section_items.h"

namespace {

// Set while the parameters of a routine heading are read.
bool inRoutineHeading = false;

bool HasOwnParams(const TypeRecord* t) {
    return t && possibleGenericType[t->form] && t->form != kFormInstantiated && t->gen.typeParams;
}

// The innermost scope that belongs to a routine (not the unit), or null.
Scope* RoutineScope() {
    for (Scope* scope = symtabState.curScope; scope; scope = scope->outer) {
        Symbol* owner = scope->owner;
        if (owner && owner->kind != kSymUnit) return scope;
    }
    return nullptr;
}

bool SameName(const Symbol* a, const Symbol* b) { return a->hash == b->hash && NameCmp(a->name, b->name) == 0; }

// The parameters of a list that the container's list does not hold: a list that starts with the
// container's parameters (the same list, or by name and in order) continues after them; any
// other list stands whole.
Symbol* BeyondContainer(Symbol* list, const Symbol* container) {
    if (list == container) return nullptr;
    Symbol* p = list;
    const Symbol* c = container;
    for (; p && c; p = p->next, c = c->next)
        if (!SameName(p, c)) return list;
    return c ? list : p;
}

// The type context when its form can be generic and it declares parameters.
TypeRecord* GenericContext() {
    TypeRecord* t = symtabState.contextType;
    return t && possibleGenericType[t->form] && t->form != kFormInstantiated ? t : nullptr;
}

// The own type parameters of the generic method the scope belongs to, or null (a method of a
// generic type whose routine type carries only the type's parameters is no generic method).
Symbol* MethodParams(const Scope* scope, const TypeRecord* container) {
    const TypeRecord* t = scope ? scope->owner->type : nullptr;
    if (!t || t->form != kFormProcedure || !t->gen.typeParams) return nullptr;
    if (!container) container = t->outerType;
    const Symbol* inherited = container && possibleGenericType[container->form] ? container->gen.typeParams : nullptr;
    return BeyondContainer(t->gen.typeParams, inherited);
}

}  // namespace

RoutineHeadingParams::RoutineHeadingParams(bool heading) : saved_(inRoutineHeading) {
    if (heading) inRoutineHeading = true;
}

RoutineHeadingParams::~RoutineHeadingParams() { inRoutineHeading = saved_; }

Symbol* MakeTypeParamListCore() {
    TypeRecord* around = symtabState.contextType ? symtabState.contextType : symtabState.declType;
    Scope* routineScope = RoutineScope();
    Symbol* method = MethodParams(routineScope, HasOwnParams(around) ? around : nullptr);
    Symbol* list = nullptr;
    Symbol* container = nullptr;
    if (HasOwnParams(around)) {
        container = around->gen.typeParams;
        list = CopyGenericParamsInForce(container, 0);
    }
    // The pseudo record of the method's body already holds the method's parameters.
    if (method && !(routineScope && around && routineScope->genericType == around))
        LinkGenericParamsAtEnd(&list, CopyGenericParamsInForce(method, 0));
    Symbol* pending = symtabState.typeParams;
    if (pending && pending != container && pending != method) {
        Symbol* beyond = BeyondContainer(pending, container);
        if (beyond && beyond != method) LinkGenericParamsAtEnd(&list, CopyGenericParamsInForce(beyond, 0));
    }
    RenumberGenericParams(list);
    return list;
}

int DeclVerifyGenericConstraint(Symbol* genericSym, TypeList* args) {
    if (inRoutineHeading && !symtabState.typeSectionState) return 1;
    return VerifyGenericConstraint(genericSym, args);
}

void OwnTypeParamsByRoutine(Symbol* params, TypeRecord* routineType) {
    for (Symbol* p = params; p; p = p->next)
        if (p->type && p->type->form == kFormTypeParam && !p->type->param.owner) p->type->param.owner = routineType;
}

void OwnTypeParamsByTypes(TypeRecord* type) {
    // Inside out: a nested generic type owns the copies of its containers' parameters it starts with.
    for (TypeRecord* t = type; t; t = t->outerType)
        if (HasOwnParams(t)) SetGenericTypeToGenericParamList(t->gen.typeParams, t);
}

Symbol* MethodParamsInForce(TypeRecord* type, Symbol* methodParams) {
    if (!HasOwnParams(type)) return methodParams;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* p = type->gen.typeParams; p; p = p->next) {
        Symbol* c = CloneSymbol(p);
        c->next = nullptr;
        *tail = c;
        tail = &c->next;
    }
    *tail = methodParams;
    return head;
}

TypeRecord* CreatePseudoGenericMethodRec(TypeRecord* container) {
    Scope* routineScope = RoutineScope();
    // Only a generic method's scope ever holds one.
    if (routineScope && routineScope->genericType) return routineScope->genericType;
    if (!container) container = GenericContext();
    Symbol* method = MethodParams(routineScope, container);
    if (!method) return nullptr;
    Symbol* params = HasOwnParams(container) ? CopyGenericParamsInForce(container->gen.typeParams, 0) : nullptr;
    LinkGenericParamsAtEnd(&params, CopyGenericParamsInForce(method, 0));
    RenumberGenericParams(params);

    TypeRecord* record = NewRecordType(nullptr);
    record->gen.typeParams = params;
    record->outerType = container;
    // The copies belong to the record, whoever declared the parameters they were copied from.
    for (Symbol* p = params; p; p = p->next) p->type->param.owner = record;
    // The parameters are found by name through the record's member table; they are not fields.
    for (Symbol* p = params; p; p = p->next) {
        p->memberFlags = kVisPublic;
        Symbol** bucket = &record->st.memberTable[p->hash & 31];
        p->hashNext = *bucket;
        *bucket = p;
        NoteMemberPrepended(record, p);
    }
    EnterAnonymousGenericType(record);
    routineScope->genericType = record;
    if (symtabState.curScope) symtabState.curScope->genericType = record;
    EnterTypeSectionItem(record, nullptr, scannerState.line, kItemAggregate);
    symtabState.contextType = record;
    return record;
}

void InstallGenericParametersInForce() {
    inRoutineHeading = false;
    sectionServices.createPseudoGenericMethodRec = CreatePseudoGenericMethodRec;
}
