// Body scopes: the scope just entered for a routine, method or helper-method body takes the
// parameters as its first declarations and the body's type context.

#include "attributes.h"
#include "symbol_table.h"

namespace {

constexpr std::uint32_t kRoutineHiddenFirstParam = 0x40;
constexpr int kBodyFormHelper = 25;

bool HasTypeParams(const TypeRecord* type) {
    return type && symtabServices.hasTypeParams && symtabServices.hasTypeParams(type);
}

std::uint32_t RoutineFlags(const TypeRecord* type) {
    return type && symtabServices.routineFlags ? symtabServices.routineFlags(type) : 0;
}

// Owner, code and the parameters as the start of the declaration list.
Scope* StartBody(Symbol* owner, std::int32_t code, const TypeRecord* routineType) {
    Scope* scope = symtabState.curScope;
    scope->owner = owner;
    scope->ownerKind = code;
    scope->symList = routineType && symtabServices.routineParams ? symtabServices.routineParams(routineType) : nullptr;
    scope->symTail = &scope->symList;
    while (*scope->symTail) scope->symTail = &(*scope->symTail)->next;
    return scope;
}

bool OuterInGeneric(const Scope* scope) { return scope->outer && scope->outer->inGeneric; }

void SetupRoutineBody(std::int32_t code, Symbol* owner, const TypeRecord* routineType) {
    Scope* scope = StartBody(owner, code, routineType);
    const TypeRecord* declaring =
        routineType && symtabServices.declaringType ? symtabServices.declaringType(routineType) : nullptr;
    scope->inGeneric = OuterInGeneric(scope) || HasTypeParams(declaring) || HasTypeParams(routineType);
}

}  // namespace

void SetupMethodScopeEx(TypeRecord* bodyType, Symbol* method, Symbol* owner, std::int32_t code, TypeRecord* routineType,
                        std::uint32_t options) {
    Scope* scope = StartBody(owner, code, routineType);
    if (!(options & 0x01)) {
        symtabState.bodyType = bodyType;
        symtabState.contextType = bodyType;
        symtabState.curMethod = method;
        symtabState.selfParam = (RoutineFlags(routineType) & kRoutineHiddenFirstParam) ? scope->symList : nullptr;
        if (method && method->kind == kSymConstructor) scope->failureLabel = MakeFailureLabel();
    }
    bool genericBody = bodyType && symtabServices.possibleGenericType && symtabServices.possibleGenericType(bodyType) &&
                       HasTypeParams(bodyType);
    scope->inGeneric = OuterInGeneric(scope) || genericBody || HasTypeParams(routineType);
}

void SetupMethodScope(std::int32_t code, Symbol* method) {
    SetupMethodScopeEx(GetContainerType(method), method, method, code, method->type, 0);
}

void SetupHelperMethodScopeEx(TypeRecord* helper, Symbol* method, Symbol* owner, std::int32_t code,
                              TypeRecord* routineType, std::uint32_t options) {
    TypeRecord* body = helper;
    bool isHelper = helper && symtabServices.typeForm && symtabServices.typeForm(helper) == kBodyFormHelper;
    if (isHelper && (RoutineFlags(routineType) & kRoutineHiddenFirstParam) && symtabServices.helperExtendedType) {
        TypeRecord* extended = symtabServices.helperExtendedType(helper);
        if (extended) {
            if (symtabServices.cacheHelper) symtabServices.cacheHelper(extended, helper);
            TypeRecord* generic = symtabServices.genericOf ? symtabServices.genericOf(extended) : nullptr;
            body = generic ? generic : extended;
        }
    }
    SetupMethodScopeEx(body, method, owner, code, routineType, options);
    symtabState.bodyType = helper;
    if (HasTypeParams(helper)) symtabState.curScope->inGeneric = 1;
}

void SetupHelperMethodScope(std::int32_t code, Symbol* method) {
    SetupHelperMethodScopeEx(GetContainerType(method), method, method, code, method->type, 0);
}

void SetupProcScope(std::int32_t code, Symbol* routine) { SetupRoutineBody(code, routine, routine->type); }

void SetupMethodRTTIScope(std::int32_t code, Symbol* method) {
    auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(method->value));
    SetupRoutineBody(code, routine, routine ? routine->type : method->type);
}

TypeRecord* GetGenericFlavorType() {
    if (HasTypeParams(symtabState.bodyType)) return symtabState.bodyType;
    for (Scope* scope = symtabState.curScope; scope; scope = scope->outer) {
        if (HasTypeParams(scope->genericType)) return scope->genericType;
        if (scope->owner && HasTypeParams(scope->owner->type))
            return symtabServices.declaringType ? symtabServices.declaringType(scope->owner->type) : nullptr;
    }
    return nullptr;
}
