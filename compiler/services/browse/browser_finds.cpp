// The browser's three finds by name and their exports.

#include "browser_finds.h"

#include "attributes.h"
#include "browser_inherited_scope.h"
#include "browser_scope_symbols.h"
#include "browser_source_lines.h"
#include "browser_tables.h"
#include "browser_unit_linking.h"
#include "browser_units.h"
#include "debuggee_items.h"
#include "debugger_symbol_lookup.h"
#include "enclosing_routine.h"
#include "members.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "symbol.h"
#include "trapped_call.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"

namespace {

// Inheritance chains and routine nesting are finite; a damaged chain must not loop for ever.
constexpr int kFindMaxChain = 4096;
// Capacity of the array FindSymSource hands to ScopesAtLine; scopes past the sixty-fourth are not
// searched.
constexpr int kFindMaxScopesAtLine = 64;
// Units whose own symbols the global search also finds while they are being compiled.
constexpr std::uint32_t kOwnSearchUnitFlags = 0x401;

// Two separate kind ranges, so the order of the symbol kinds matters here: a kind inserted inside
// either range becomes a routine for the finds.
bool FindIsRoutineKind(std::uint8_t kind) {
    return (kind >= kSymProc && kind <= kSymStdProc) || (kind >= kSymMethod && kind <= kSymDestructor);
}

// Gives 0 for a symbol without a procedure type, so every flag test on the result reads as not set
// and callers need no check of their own.
std::uint32_t FindProcFlags(const Symbol* s) {
    return s->type && s->type->form == kFormProcedure ? s->type->proc.routineFlags : 0;
}

// The structured type whose members a scope symbol opens, or null.
TypeRecord* FindMemberTypeOfScope(const Symbol* scope) {
    // Both the type and the class behind a class reference are resolved, since either may be an
    // instantiated reference whose own form is not a structured one.
    if (scope->kind != kSymType || !scope->type) return nullptr;
    const TypeRecord* t = BrowserResolvedType(scope->type);
    if (t && t->form == kFormClassRef) t = BrowserResolvedType(t->ref.classType);
    return t && IsStructuredType(t) ? const_cast<TypeRecord*>(t) : nullptr;
}

Symbol* FindInOneScope(const char* name, std::uint8_t hash, Symbol* scope) {
    ScopeSymbols list = SymListOfScope(scope);
    std::int32_t seen = 0;
    // A negative limit means the list runs to its null end; otherwise at most that many symbols
    // belong to the scope, even if the chain goes on. The 1 << 24 bound ends a chain that loops.
    for (Symbol* s = list.first; s && (list.limit < 0 || seen < list.limit) && seen < (1 << 24); s = s->next, ++seen) {
        if (!NamedAs(s, hash, name)) continue;
        // The member table leads to the head of the type's overloads of the name.
        if (FindIsRoutineKind(s->kind) && (FindProcFlags(s) & kProcFlagOverload)) {
            // When the scope has no structured type, or the member table yields nothing, control
            // falls through and the symbol matched in the list is the answer.
            if (TypeRecord* type = FindMemberTypeOfScope(scope))
                if (Symbol* first = FindFieldByNameInAllFragments(type, hash, name)) return first;
        }
        return s;
    }
    return nullptr;
}

Symbol* FindInUnitBucket(UnitRecord* unit, std::uint8_t hash, const char* name) {
    // A bucket can hold symbols of other names and levels that share the hash. Testing for level 0
    // keeps the result to unit-level symbols.
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext)
        if (s->level == 0 && NamedAs(s, hash, name)) return s;
    return nullptr;
}

// The kind alone does not settle it: a routine of a plain procedure kind counts as a method too
// when its procedure type carries the method flag.
bool FindIsMethodRoutine(const Symbol* r) {
    return (r->kind >= kSymMethod && r->kind <= kSymDestructor) || (FindProcFlags(r) & kProcFlagMethod);
}

// Searches the routine's locals and, for a method, its class's members.
Symbol* FindInRoutine(const char* name, std::uint8_t hash, Symbol* routine, UnitRecord* unit) {
    // Locals come first, so a local hides a class member of the same name. Flag value 0 keeps this
    // search to the routine's own scope.
    if (Symbol* s = FindSymScope(name, routine, 0)) return s;
    if (!FindIsMethodRoutine(routine)) return nullptr;
    TypeRecord* owner = GetContainerType(routine);
    return owner ? DbugObjFldLookup(owner, hash, name, unit) : nullptr;
}

// The routine a routine is nested in: the next routine of a lower level in its chain, else the
// outer routine its declaration recorded.
Symbol* FindEnclosingRoutine(Symbol* routine) {
    if (Symbol* outer = FindOuterProc(routine)) return outer;
    return GetOuterProcSym(routine);
}

Symbol* FindInAggregate(UnitRecord* unit, const char* name) {
    if (!BrowserUnitAccepted(unit) || !name) return nullptr;
    return RunTrappedValue<Symbol*>(nullptr, [&]() -> Symbol* {
        // Linking comes before any bucket is read, and the aggregate is then walked in order, so
        // the first unit holding the name wins.
        MakeSureUnitIsLinked(unit);
        std::uint8_t hash = HashName(name);
        for (UnitRecord* u = UnitFirstAggregate(unit); u; u = UnitNextAggregate(u))
            if (Symbol* s = FindInUnitBucket(u, hash, name)) return s;
        return nullptr;
    });
}

}  // namespace

Symbol* FindSymScope(const char* name, Symbol* scope, std::uint8_t flags) {
    BrowserValidateCurrentUnit();
    std::uint8_t hash = HashName(name);
    Symbol* cur = scope;
    // Without the inherited flag the loop ends after one scope. With it, a nearer scope hides its
    // ancestors, and the depth bound stops an ancestor chain that leads back to itself.
    for (int depth = 0; cur && depth < kFindMaxChain; ++depth) {
        if (Symbol* s = FindInOneScope(name, hash, cur)) return s;
        if (!(flags & kBrowserFindInherited)) break;
        cur = InheritedScope(cur);
    }
    return nullptr;
}

Symbol* FindSymSource(const char* name, const CodePos& pos) {
    // The file number is filled in by BrowserPositionUnit and is needed to turn the line within
    // that file into the unit's flat line, which the scope and routine lookups below use.
    std::uint16_t file = 0;
    UnitRecord* unit = BrowserPositionUnit(pos, &file);
    std::uint32_t line = BrowserFlatLine(unit, file, pos.line_no);
    if (line == 0) return nullptr;
    const ScopeRecord* scopes[kFindMaxScopesAtLine];
    std::int32_t count = ScopesAtLine(unit, line, scopes, kFindMaxScopesAtLine);
    // The second bound keeps the index inside the array even if the returned count exceeds its
    // capacity.
    for (std::int32_t i = 0; i < count && i < kFindMaxScopesAtLine; ++i) {
        Symbol* owner = scopes[i]->type ? scopes[i]->type->typeSym : nullptr;
        if (!owner) continue;
        // The members of the scope's type are visible with those of its ancestors.
        if (Symbol* s = FindSymScope(name, owner, kBrowserFindInherited)) return s;
    }
    // The line service is optional. While its pointer is null, routine locals and their class
    // members are skipped and the search goes on globally.
    if (browserLineServices.routineAtLine) {
        std::uint8_t hash = HashName(name);
        Symbol* routine = browserLineServices.routineAtLine(unit, line);
        // Moves outward one routine at a time: for B nested in method A, B's locals are tried,
        // then A's locals, then the members of A's class.
        for (int depth = 0; routine && depth < kFindMaxChain; ++depth) {
            if (Symbol* s = FindInRoutine(name, hash, routine, unit)) return s;
            routine = FindEnclosingRoutine(routine);
        }
    }
    return FindSymGlobal(name);
}

Symbol* FindSymGlobal(const char* name) {
    std::uint8_t hash = HashName(name);
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (Symbol* s = FindInUnitBucket(u, hash, name)) {
            // Only the unit that holds the name is linked, and only after the hit, so a global
            // search does not link each unit it passes over.
            MakeSureUnitIsLinked(u);
            return s;
        }
    }
    // The current unit's own bucket is the last resort, and either bit of kOwnSearchUnitFlags is
    // enough to allow it. No linking takes place on this path.
    UnitRecord* cur = BrowserCurrentUnit();
    if (cur && (cur->flags & kOwnSearchUnitFlags)) return FindInUnitBucket(cur, hash, name);
    return nullptr;
}

extern "C" Symbol* QX_HOSTCALL BrowserFindSymbol(const char* name, Symbol* scope, std::uint8_t flags) {
    if (!name) return nullptr;
    return RunTrappedValue<Symbol*>(nullptr, [&]() -> Symbol* {
        if (flags & kBrowserFindAtPosition) {
            auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(scope));
            CodePos pos{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32), 0};
            return pos.file_index == 0 ? FindSymGlobal(name) : FindSymSource(name, pos);
        }
        // A null scope selects the global search, in which the inherited flag has no effect.
        return scope ? FindSymScope(name, scope, flags) : FindSymGlobal(name);
    });
}

extern "C" Symbol* QX_HOSTCALL BrowserFindSymSource(const char* name, CodePos pos) {
    if (!name) return nullptr;
    return RunTrappedValue<Symbol*>(nullptr, [&] { return FindSymSource(name, pos); });
}

extern "C" UnitRecord* QX_HOSTCALL BrowserFindUnit(const char* unitName) {
    if (!unitName) return nullptr;
    // UnitFind runs trapped, so an error inside it reaches the host as null, the same answer as
    // for an unknown name.
    return RunTrappedValue<UnitRecord*>(nullptr, [&] { return UnitFind(unitName); });
}

extern "C" Symbol* QX_HOSTCALL BrowserFindSymUnit(UnitRecord* unit, const char* name) {
    return FindInAggregate(unit, name);
}

extern "C" Symbol* QX_HOSTCALL BrowserFindSymNamespace(const char* unitName, const char* name) {
    // The two steps are trapped separately: a failed unit lookup arrives as a null unit.
    return FindInAggregate(BrowserFindUnit(unitName), name);
}
