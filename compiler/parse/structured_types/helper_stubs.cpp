// Forwarding stubs of class-helper methods and properties in classes declared after the helper:
// which helper methods a class receives, the stub's method, routine and deferred body, and the
// properties with their accessors moved in front of them.

#include "helper_stubs.h"

#include "attributes.h"
#include "block_services.h"
#include "class_types.h"
#include "diagnostics.h"
#include "expression_services.h"
#include "forward_lists.h"
#include "generic_instances.h"
#include "helpers.h"
#include "memory.h"
#include "members.h"
#include "method_type_clones.h"
#include "options.h"
#include "overload_sets.h"
#include "property_declarations.h"
#include "property_descriptor.h"
#include "routine_bodies.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "unit_symbols.h"
#include "variable_addresses.h"
#include "method_binding_kinds.h"

namespace {

// The flags byte of every symbol a stub is made of.
constexpr std::uint8_t kStubSymFlags = 0x09;
// A method without a virtual method slot.
constexpr std::int16_t kStubNoSlot = -15;
// Node kinds of the stub body beyond those the node makers name.
constexpr std::uint8_t kNodeDrop = 175;
// Scope kind of the bodies the compiler makes itself.
constexpr std::int32_t kGeneratedScope = 16;

TypeRecord* GenericOf(TypeRecord* t) {
    return t && t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
}

bool IsRoutineTyped(const Symbol* s) { return s && s->type && s->type->form == kFormProcedure; }

bool HasTypeParamsOf(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeParams != nullptr; }

std::uint8_t Visibility(const Symbol* s) { return static_cast<std::uint8_t>(s->memberFlags & 0x0F); }

Symbol* RoutineOf(const Symbol* method) {
    return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(method->value));
}

TypeRecord* HelperInterfaceOf(const TypeRecord* helper) {
    return static_cast<TypeRecord*>(helper->st.cls.helperReserved);
}

// The first match of the helper method's parameters along an overload chain.
Symbol* MatchingOverload(Symbol* first, TypeReplaceList** classList, Symbol* helperMethod,
                         TypeReplaceList* helperList) {
    for (Symbol* s = first; s; s = NextOverloadG(classList, s)) {
        if (!IsRoutineTyped(s)) continue;
        if (MatchingParListsG(s->type, helperMethod->type, classList ? *classList : nullptr, helperList)) return s;
    }
    return nullptr;
}

Node* AssignResult(Node* target, Node* value) {
    if (expressionServices.makeAssign) return expressionServices.makeAssign(target, value);
    return MakeStatement(kNodeAssignOrd, target, value);
}

// The hidden result parameter among a routine's leading parameters, or null.
Symbol* ResultParam(Symbol* routine) {
    for (Symbol* p = routine->type->proc.params; p && p->kind >= kSymValParam && p->kind <= kSymResult; p = p->next)
        if (p->kind == kSymResult) return p;
    return nullptr;
}

// The Result a generated function body assigns: the result parameter, else the scope's result
// variable.
Symbol* StubResult(Symbol* routine) {
    if (Symbol* p = ResultParam(routine)) return p;
    return symtabState.curScope ? symtabState.curScope->resultVar : nullptr;
}

// The deferred generation of a stub's routine: a scope for the body, Result, the body and its
// code.
void GenerateHelperStub(void* payload) {
    auto* entry = static_cast<GenFwdPayload*>(payload);
    Symbol* routine = entry->sym1;
    Symbol* method = entry->sym2;
    TypeRecord* classType = entry->type;
    if (!routine || !method || !IsRoutineTyped(routine)) return;
    TypeRecord* savedBody = symtabState.bodyType;
    TypeRecord* savedContext = symtabState.contextType;
    Symbol* savedMethod = symtabState.curMethod;
    Symbol* savedSelf = symtabState.selfParam;
    EnterScope();
    SetupMethodScopeEx(classType, method, routine, method->kind, routine->type, 0);
    if (symtabState.curScope) symtabState.curScope->scopeKind = kGeneratedScope;
    TypeRecord* rt = routine->type;
    if ((rt->proc.routineFlags & kProcFlagFunction) && !(entry->flags & kHelperStubDropResult)) {
        Symbol* result = ResultParam(routine);
        if (result && symtabState.curScope) {
            symtabState.curScope->resultVar = result;
        } else {
            std::uint8_t& extended = compOptions.switches['X' - 'A'];
            std::uint8_t saved = extended;
            extended = 1;
            SetScopeReturnValue(rt, 0);
            extended = saved;
        }
    }
    bool generic = HasTypeParamsOf(rt) || HasTypeParamsOf(classType);
    if (!generic && blockServices.allocParms) blockServices.allocParms(symtabState.curScope);
    Node* body = GenHelperMethodStubBody(entry);
    if (errCnt == 0) DoPostBlockCodeGen(routine, method->kind, body, generic ? 1 : 0, entry->line);
    UnlinkTempVars();
    if (blockServices.cleanFixedHelpersFromScope) blockServices.cleanFixedHelpersFromScope();
    ExitScope();
    symtabState.bodyType = savedBody;
    symtabState.contextType = savedContext;
    symtabState.curMethod = savedMethod;
    symtabState.selfParam = savedSelf;
    if (!(entry->flags & kGenFwdRoutineListed)) LinkSymbolToUnitScope(routine);
}

// The accessor places CanAddHelperProperty checks: read and write (their indexed forms in the two
// further places when present), then stored.
Symbol* CheckedAccessor(const PropDesc* desc, int which) {
    switch (which) {
        case 0: return desc->accessors[3] ? desc->accessors[3] : desc->accessors[kPropRead];
        case 1: return desc->accessors[4] ? desc->accessors[4] : desc->accessors[kPropWrite];
        default: return desc->accessors[kPropStored];
    }
}

bool IsMemberOf(const TypeRecord* type, const Symbol* member) {
    for (const Symbol* m = type->st.members; m; m = m->next)
        if (m == member) return true;
    return false;
}

void AddInterfaceEntry(TypeRecord* classType, TypeRecord* intf) {
    InterfaceEntry* e = NewInterface(intf);
    e->namedAs = intf->typeSym;
    e->next = classType->st.interfaces;
    classType->st.interfaces = e;
    classType->st.cls.classFlags |= kClassFlagHasInterfaces;
}

// What one helper gives the class: its properties, its methods, its hidden interface.
void AddMembersOfHelper(TypeRecord* classType, TypeRecord* helper, TypeReplaceList** replaceList) {
    for (Symbol* m = helper->st.members; m; m = m->next)
        if (m->kind == kSymProperty && CanAddHelperProperty(classType, replaceList, m))
            AddHelperPropertyToClass(classType, replaceList, m);
    for (Symbol* m = helper->st.members; m; m = m->next) {
        if (m->kind != kSymMethod || !IsRoutineTyped(m)) continue;
        std::uint32_t& flags = m->type->proc.routineFlags;
        if (flags & kRoutinePropAccessor) {
            flags &= ~static_cast<std::uint32_t>(kRoutinePropAccessor);
            continue;
        }
        if (CanAddHelperMethod(classType, replaceList, m, nullptr) == kHelperMethodAddStub)
            AddHelperMethodToClass(classType, replaceList, m);
    }
    if (TypeRecord* intf = HelperInterfaceOf(helper)) AddInterfaceEntry(classType, intf);
}

}  // namespace

void AddHelperMethods(TypeRecord* classType) {
    TypeRecord* ancestor = classType ? classType->st.ancestor : nullptr;
    if (!ancestor) return;
    TypeReplaceList* replaceList = nullptr;
    if (ancestor->form == kFormInstantiated) {
        // The class's members are looked up through its ancestors, which an instance can only be
        // once its members exist: inside a type section not before the section's end.
        if (symtabState.typeSectionState && !ancestor->inst.resolved) return;
        TypeRecord* expanded = InstantiateGenericType(ancestor);
        if (!expanded || expanded->form == kFormInstantiated) return;
        EnterGenInstToTypeReplaceList(&replaceList, ancestor);
    }
    TypeRecord* helped = GenericOf(ancestor);
    if (!helped || (!CanHaveHelper(helped) && helped->form != kFormClass)) return;
    // The stamp decides for an instance too, which the general reader of a type's helper leaves out.
    bool cached = ancestor->helperStamp == currentHelperSequence || ancestor->helperStamp == kFixedHelperStamp;
    TypeRecord* helper = cached ? ancestor->helper : UpdateHelper(ancestor);
    if (!helper) return;
    // Ancestor helpers that are instances bring their arguments along.
    for (TypeRecord* h = helper; h;) {
        TypeRecord* g = GenericOf(h);
        if (!g || g->form != kFormHelper) break;
        if (h->form == kFormInstantiated) EnterGenInstToTypeReplaceList(&replaceList, h);
        AddMembersOfHelper(classType, g, &replaceList);
        h = g->st.ancestor;
    }
}

int CanAddHelperMethod(TypeRecord* classType, TypeReplaceList** replaceList, Symbol* helperMethod, Symbol** existing) {
    std::uint8_t visibility = Visibility(helperMethod);
    if (visibility == kVisPrivate || visibility == kVisStrictPrivate) return kHelperMethodNotCopied;
    TypeReplaceList* classList = nullptr;
    // The helper's own members are no members of the class: the lookup leaves helpers out.
    Symbol* found = ObjFldLookupExG(classType, helperMethod->hash, helperMethod->name, symtabState.curUnit, &classList,
                                    kFldNoHelpers);
    if (!found) return kHelperMethodAddStub;
    Symbol* match = found;
    if (IsRoutineTyped(found) && (found->type->proc.routineFlags & kProcFlagOverload) && IsRoutineTyped(helperMethod)) {
        match = MatchingOverload(found, &classList, helperMethod, replaceList ? *replaceList : nullptr);
        if (!match) return kHelperMethodAddStub;
    }
    if ((match->flags & kBindVirtual) && (helperMethod->flags & kBindVirtual)) {
        if (existing) *existing = ImportMethodOrVMT(match);
        return kHelperMethodAlreadyVirtual;
    }
    return kHelperMethodNotCopied;
}

Symbol* AddHelperMethodToClass(TypeRecord* classType, TypeReplaceList** replaceList, Symbol* helperMethod) {
    TypeReplaceList* list = replaceList ? *replaceList : nullptr;
    TypeRecord* source = helperMethod->type;
    std::uint32_t sourceFlags = source->proc.routineFlags;
    TypeRecord* clone;
    if ((sourceFlags & kProcFlagClassMethod) && (sourceFlags & kProcFlagHelperClassSelf)) {
        // A class method keeps Self, now the class's class reference.
        clone = CloneMethodTypeG(classType, list, source, kCloneOwnSelf);
        clone->proc.routineFlags &= ~(kProcFlagInHelper | kProcFlagHelperClassSelf | kProcFlagAbstract);
    } else {
        clone = CloneMethodTypeG(classType, list, source, 0);
        clone->proc.routineFlags &=
            ~(kProcFlagInHelper | kProcFlagHelperClassSelf | kProcFlagAbstract | kProcFlagClassMethod);
        // Self was the helped class; the stub's Self is the class itself.
        if ((clone->proc.routineFlags & kProcFlagHasSelf) && clone->proc.params) clone->proc.params->type = classType;
    }
    clone->proc.routineFlags |= kProcFlagFromHelper;

    Symbol* method = MakeFieldOrMethodEx(helperMethod->hash, helperMethod->name, 0);
    method->kind = kSymMethod;
    method->type = clone;
    std::uint8_t binding = static_cast<std::uint8_t>(helperMethod->flags & kBindKinds);
    method->flags = static_cast<std::uint8_t>(binding | kStubSymFlags);
    method->memberFlags = Visibility(helperMethod);
    if (clone->proc.routineFlags & kProcFlagClassMethod) method->memberFlags |= kMemberClass;
    method->slot = (binding & kBindVirtual) ? classType->st.virtualCount++ : kStubNoSlot;

    Symbol* routine = CreateForwardProcSymInUnitScope(method, classType->typeSym);
    routine->flags = kStubSymFlags;

    std::int32_t line = scannerState.line;
    EnterMethod(classType, method, line);
    GenFwdPayload* entry =
        EnterGenFwdSym(kGenFwdHelperStub, GenerateHelperStub, routine, method, classType, helperMethod, line);
    if (IsLastInUnitScope(routine)) entry->flags |= kGenFwdRoutineListed;
    return method;
}

// Hidden parameters (the high bound of an open array, a constructor's flag) go with the parameter they
// belong to, and a result parameter is not an argument.
Node* ForwardArgs(Symbol* first) {
    Symbol* p = first;
    while (p && p->kind >= kSymValParam && p->kind <= kSymResult &&
           (p->kind == kSymResult || (p->name[0] == '.' && p->name[1] == '\0')))
        p = p->next;
    if (!p || (p->kind != kSymValParam && p->kind != kSymVarParam)) return nullptr;
    Node* argument = p->kind == kSymVarParam ? TakeVarAddress(SymNode(p)) : SymNode(p);
    return MakeArgNode(argument, ForwardArgs(p->next));
}

Node* GenHelperMethodStubBody(GenFwdPayload* entry) {
    Symbol* routine = entry->sym1;
    Symbol* helperMethod = entry->sym3;
    TypeRecord* rt = routine->type;
    Node* call = MakeStatement(kNodeCall, SymNode(ImportMethodOrVMT(helperMethod)), ForwardArgs(rt->proc.params));
    TypeRecord* resultType = rt->proc.resultType;
    if (resultType) call->type = resultType;
    if (!(rt->proc.routineFlags & kProcFlagFunction) || !resultType) return call;
    if (entry->flags & kHelperStubDropResult) return MakeStatement(kNodeDrop, call, nullptr);
    Symbol* result = StubResult(routine);
    if (!result) return MakeStatement(kNodeDrop, call, nullptr);
    return AssignResult(SymNode(result), call);
}

int CanAddHelperProperty(TypeRecord* classType, TypeReplaceList** replaceList, Symbol* helperProperty) {
    PropDesc* desc = PropDescOf(helperProperty);
    if (!desc) return 0;
    for (Symbol* a : desc->accessors)
        if (IsRoutineTyped(a) && a->kind == kSymMethod) a->type->proc.routineFlags |= kRoutinePropAccessor;
    for (int which = 0; which < 3; ++which) {
        Symbol* a = CheckedAccessor(desc, which);
        if (!a) continue;
        // A field or class variable of the helper cannot be given to the class.
        if (a->kind != kSymMethod || !IsRoutineTyped(a)) return 0;
        if (CanAddHelperMethod(classType, replaceList, a, nullptr) == kHelperMethodNotCopied) return 0;
    }
    return 1;
}

PropDesc* AddHelperPropertyToClass(TypeRecord* classType, TypeReplaceList** replaceList, Symbol* helperProperty) {
    Symbol* property = MakeFieldOrMethodEx(helperProperty->hash, helperProperty->name, 0);
    property->kind = kSymProperty;
    property->flags = kStubSymFlags;
    property->memberFlags = Visibility(helperProperty);
    property->slot = -1;
    TypeRecord* type = helperProperty->type;
    if (type && type->form == kFormProcedure)
        type = CloneMethodTypeG(classType, replaceList ? *replaceList : nullptr, type, 0);
    else if (type && type->typeSym && type->typeSym->type)
        type = type->typeSym->type;
    property->type = type;
    EnterField(classType, property, scannerState.line, 0);

    const PropDesc* source = PropDescOf(helperProperty);
    auto* desc = static_cast<PropDesc*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(PropDesc))));
    desc->index = source->index;
    desc->declaringType = classType;
    desc->defaultValue = kPropNone;
    property->value = reinterpret_cast<std::uintptr_t>(desc);
    TypeRecord* helper = GetContainerType(helperProperty);
    for (int place = 0; place < kPropAccessorPlaces; ++place) {
        Symbol* a = source->accessors[place];
        if (!a || a->kind != kSymMethod || (helper && !IsMemberOf(helper, a))) continue;
        AddHelperAccessor(classType, property, place, replaceList, a);
    }
    desc->defaultValue = source->defaultValue;
    return desc;
}

PropDesc* AddHelperAccessor(TypeRecord* classType, Symbol* property, int place, TypeReplaceList** replaceList,
                            Symbol* helperAccessor) {
    TypeReplaceList* list = CloneTypeReplaceList(replaceList ? *replaceList : nullptr);
    PropDesc* desc = PropDescOf(property);
    Symbol* accessor = nullptr;
    if (CanAddHelperMethod(classType, &list, helperAccessor, &accessor) != kHelperMethodAlreadyVirtual || !accessor)
        accessor = AddHelperMethodToClass(classType, &list, helperAccessor);
    if (accessor->memberNo > property->memberNo) {
        // The stub was entered after its property: it moves in front of it.
        Symbol* latest = UnlinkLastSymbolFromFieldList(classType);
        if (latest != accessor || classType->st.members != property) InternalError("D", kDHelperAccessorOrder);
        std::uint16_t propertyNo = property->memberNo;
        accessor->memberNo = propertyNo;
        property->memberNo = static_cast<std::uint16_t>(propertyNo + 1);
        classType->st.members = property->next;
        accessor->next = classType->st.members;
        property->next = accessor;
        classType->st.members = property;
        if (propertyServices.updateRefEntryFieldNumber)
            propertyServices.updateRefEntryFieldNumber(classType, propertyNo, property->memberNo);
    }
    desc->accessors[place] = (accessor->flags & kBindVirtual) ? accessor : RoutineOf(accessor);
    return desc;
}

void InstallHelperStubs() { classTypeServices.addHelperMethods = AddHelperMethods; }
