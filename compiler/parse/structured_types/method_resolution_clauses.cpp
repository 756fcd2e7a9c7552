// Method resolution clauses: the interface a clause names is found among the class's implemented
// interfaces by name (and, in the generic form, by its type arguments); the interface method is
// looked up in it and the class method's name recorded beside it for when the class is completed.

#include "method_resolution_clauses.h"

#include <string>

#include "declaration_messages.h"
#include "attributes.h"
#include "diagnostics.h"
#include "display_names.h"
#include "error_recovery.h"
#include "generic_instances.h"
#include "generic_type_look_ahead.h"
#include "look_ahead_scanner.h"
#include "lookup_services.h"
#include "memory.h"
#include "method_lists.h"
#include "method_resolutions.h"
#include "members.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_access.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "type_identifiers.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kMsgInterfaceTypeNotDeclared = ErrId(645);  // E2563

// An interface-list entry whose interface the clause's name may denote; in the expression arena.
struct InterfaceCandidate {
    InterfaceCandidate* next;
    InterfaceEntry* entry;
};

InterfaceCandidate* NewInterfaceList(InterfaceEntry* entry) {
    auto* node = static_cast<InterfaceCandidate*>(NewExprAlloc(sizeof(InterfaceCandidate)));
    node->next = nullptr;
    node->entry = entry;
    return node;
}

bool SameName(const Symbol* sym, const char* name) { return sym && NameCmp(sym->name, name) == 0; }

// A generic type's name is stored with its arity ("IList`1"); the clause writes it without.
bool SameNameWithoutArity(const Symbol* sym, const char* name) {
    if (!sym) return false;
    std::string plain(sym->name, static_cast<std::size_t>(NameLengthWithoutArity(sym->name)));
    return NameCmp(plain.c_str(), name) == 0;
}

bool IsGenericInterface(const TypeRecord* t) {
    return t->form != kFormInstantiated && (t->gen.typeParams || t->gen.typeArgs);
}

// Whether the name written in a clause of the given form denotes the entry's interface.
bool NamesInterface(const InterfaceEntry* entry, const char* name, bool genericForm) {
    const TypeRecord* t = entry->interfaceType;
    if (!t) return false;
    if (t->form == kFormInstantiated) {
        if (genericForm) return t->gen.genericType && SameNameWithoutArity(t->gen.genericType->typeSym, name);
        return SameName(t->typeSym, name);
    }
    if (IsGenericInterface(t)) return genericForm && SameNameWithoutArity(t->typeSym, name);
    if (genericForm) return false;
    return SameName(entry->namedAs ? entry->namedAs : t->typeSym, name);
}

// The type arguments an entry's interface stands for: an instance's own, or a generic
// interface's parameters as arguments.
TypeList* ArgumentsOf(const InterfaceEntry* entry) {
    const TypeRecord* t = entry->interfaceType;
    if (t->form == kFormInstantiated) return t->gen.typeArgs;
    if (t->gen.typeParams) return MakeGenericTypeArgsFromGenericParams(t->gen.typeParams);
    return t->gen.typeArgs;
}

// ---- recording --------------------------------------------------------------------------

bool HasResult(const Symbol* method) {
    const TypeRecord* t = method->type;
    return t && t->form == kFormProcedure && t->proc.resultType && t->proc.resultType->form != kFormUntyped;
}

// The interface method named by the current identifier, checked against the heading; null when
// the interface has no member of that name.
Symbol* InterfaceMethod(TypeRecord* type, InterfaceEntry* entry, std::uint8_t kind, std::uint32_t routineFlags,
                        TypeReplaceList** replaceList) {
    TypeRecord* intf = entry->interfaceType;
    // An instance of a generic interface has no members of its own: its generic type's are
    // read with the arguments in place of the parameters.
    if (intf->form == kFormInstantiated && intf->gen.genericType) {
        EnterGenInstToTypeReplaceList(replaceList, intf);
        intf = intf->gen.genericType;
    }
    const char* name = token.text;
    Symbol* method = ObjFldLookupG(intf, HashName(name), name, symtabState.curUnit, replaceList);
    if (!method) {
        Error(kMsgUndeclaredIdent, name);
        return nullptr;
    }
    bool function = (routineFlags & kProcFlagFunction) != 0;
    if (method->kind != kind || HasResult(method) != function) {
        IntfMismatchError(name, entry->interfaceType, nullptr, nullptr, false, type);
        return method;
    }
    // The lookup leaves overloaded methods alone: their reference, made as a member of the
    // declaring interface, and their access are taken here.
    if (IsOverloadedRoutine(method)) {
        AddReference(ImportTypeSymbol(GetContainerType(method)), method->memberNo, 0, 2);
        CheckAccess(method, nullptr);
    }
    for (MethodResolution* r = MethodResolutionsOf(entry); r; r = r->next) {
        if (r->interfaceMethod != method) continue;
        Error(kMsgIdentRedeclared, name);
        break;
    }
    return method;
}

void Record(InterfaceEntry* entry, Symbol* method, TypeReplaceList* replaceList) {
    auto* r = static_cast<MethodResolution*>(NewAlloc(sizeof(MethodResolution)));
    r->interfaceMethod = method;
    r->implementingMethod = nullptr;
    r->hash = HashName(token.text);
    r->name = UnitDupStr(token.text);
    r->replaceList = replaceList;
    AddMethodResolutionRecord(entry, r);
}

// The clause after a generic interface name: its arguments pick the entry.
int GenericClause(TypeRecord* type, InterfaceCandidate* candidates, std::uint8_t kind, std::uint32_t routineFlags) {
    LookAhead la;
    StartLookAheadScanner(&la);
    int recognised = LookAheadTypeArgsForMethodResolution(&la);
    bool qualified = token.code == tDot;
    RefuseLookAheadScanner(&la);
    if (!recognised || qualified) return 0;
    Scan();
    TypeList* args = ParseTypeArgs();
    if (token.code == tGreater) Scan();
    InterfaceEntry* chosen = nullptr;
    if (args) {
        for (InterfaceCandidate* c = candidates; c && !chosen; c = c->next)
            if (IdenticalGenericTypeArgs(ArgumentsOf(c->entry), args)) chosen = c->entry;
        if (!chosen) Error(kMsgInterfaceTypeNotDeclared);
    }
    // Without an entry the clause is still read, so that the member list goes on after it.
    if (chosen || token.code == tDot) AddMethodResolution(type, chosen, kind, routineFlags);
    return 1;
}

}  // namespace

int ParseMethodResolution(TypeRecord* type, std::uint8_t kind, std::uint32_t routineFlags) {
    std::string name = token.text;
    bool genericForm = PrefetchNextToken()->code == tLess;
    InterfaceCandidate* candidates = nullptr;
    InterfaceCandidate** tail = &candidates;
    for (InterfaceEntry* e = type->st.interfaces; e; e = e->next) {
        if (!NamesInterface(e, name.c_str(), genericForm)) continue;
        *tail = NewInterfaceList(e);
        tail = &(*tail)->next;
    }
    if (!candidates) return 0;
    if (genericForm) return GenericClause(type, candidates, kind, routineFlags);
    Scan();
    AddMethodResolution(type, candidates->entry, kind, routineFlags);
    return 1;
}

void AddMethodResolution(TypeRecord* type, InterfaceEntry* entry, std::uint8_t kind, std::uint32_t routineFlags) {
    Symbol* method = nullptr;
    TypeReplaceList* replaceList = nullptr;
    if (token.code == tDot)
        Scan();
    else
        Expected(tDot);
    if (token.code != tIdent) SkipTo(cIdent, cEqual | cSemicolon);
    if (token.code == tIdent) {
        if (entry) method = InterfaceMethod(type, entry, kind, routineFlags, &replaceList);
        Scan();
    }
    if (token.code == tEqual)
        Scan();
    else
        Expected(tEqual);
    if (token.code != tIdent) SkipTo(cIdent, cSemicolon);
    if (token.code == tIdent) {
        if (method) Record(entry, method, replaceList);
        Scan();
    }
    if (token.code == tSemicolon)
        Scan();
    else
        Expected(tSemicolon);
}

void InstallMethodResolutionClauses() { methodListServices.methodResolution = ParseMethodResolution; }
