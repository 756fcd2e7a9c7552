// Name lookup in the fixed search order, with overloads gathered and undeclared names reported
// once.

#include "symbol_lookup.h"

#include <cstring>

#include "diagnostics.h"
#include "helpers.h"
#include "lookup_services.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol_access.h"
#include "symbol_table.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "table_name_filters.h"
#include "message_ids.h"

namespace {

constexpr std::int32_t kMsgInstanceMember = ErrId(206);  // E2124
constexpr std::uint32_t kRoutineDeclaredByOwner = 0x20000;

UnitRecord* LookupCurUnit() { return symtabState.curUnit; }

bool IsTypeOrConst(const Symbol* s) { return s->kind == kSymType || s->kind == kSymConst; }

bool IsUnitLevelOverload(const Symbol* s) {
    return s->kind >= kSymProc && s->kind <= kSymStdProc && IsOverloadedRoutine(s);
}

bool IsInstanceMember(const Symbol* s) {
    // Constructors and class variables are not in this list, so an enclosing type's can be named
    // without an instance.
    return (s->kind == kSymField || s->kind == kSymMethod || s->kind == kSymProperty) &&
           !(s->memberFlags & kMemberClass);
}

Symbol* ImportIfForeign(Symbol* s) {
    if (!IsTypeOrConst(s) || s == &errorSymbol) return s;
    return EnterNestedImportIfExternal(s);
}

Symbol* ConcatOverloads(Symbol* set, Symbol* routine) {
    if (lookupServices.concatOverload) return lookupServices.concatOverload(set, routine);
    // With no hook installed the first routine stands for the whole set and later ones are
    // dropped.
    return set ? set : routine;
}

// A hit of the local tables, the unit table or a used unit.
Symbol* Found(Symbol* s) {
    AddReference(s, 0, 0, 2);
    CheckAccess(s, nullptr);
    return s;
}

Symbol* FindTypeParam(Symbol* list, std::uint8_t hash, const char* name) {
    for (Symbol* p = list; p; p = p->next)
        if (NamedAs(p, hash, name)) return p;
    return nullptr;
}

Symbol* TypeParamsOf(const TypeRecord* t) {
    // The form is tested before gen is read, because only forms marked in possibleGenericType have
    // a parameter list there. An instantiated type answers with none.
    return t && possibleGenericType[t->form] && t->form != kFormInstantiated ? t->gen.typeParams : nullptr;
}

bool IsMemberHolder(const TypeRecord* t) {
    return t && (t->form == kFormClass || t->form == kFormInterface || t->form == kFormObject ||
                 t->form == kFormRecord || t->form == kFormHelper);
}

bool InConditionalExpression() {
    return lookupServices.inConditionalExpression && lookupServices.inConditionalExpression();
}

Symbol* ConditionalFallback(std::uint8_t hash, const char* name) {
    // Outside a conditional expression a miss stays null, so SymLookupEx can report it. Inside one
    // the result is never null: an unknown name gives errorSymbol and no undeclared message.
    if (!InConditionalExpression()) return nullptr;
    const char* text = lookupServices.tokenText ? lookupServices.tokenText() : name;
    if (text && NameCmp(text, "DEFINED") == 0) return &definedSymbol;
    if (text && NameCmp(text, "DECLARED") == 0) return &declaredSymbol;
    UnitRecord* cur = LookupCurUnit();
    // Until the current unit has a list of used units, the system unit is the only other place to
    // look.
    if (cur && !cur->unitSyms && systemUnit) {
        if (Symbol* s = SymLookupScope(systemUnit->symTab, hash, name)) return s;
    }
    return &errorSymbol;
}

const char* UnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

// The visibility context of members found from a method body.
TypeRecord* BodyContext() {
    // The type being declared comes first, then the owner of the current method, and the general
    // context type last.
    if (symtabState.declType) return symtabState.declType;
    Symbol* method = symtabState.curMethod;
    if (method && method->type && (RoutineTypeFlags(method->type) & kRoutineDeclaredByOwner) && method->type->outerType)
        return method->type->outerType;
    return symtabState.contextType;
}

}  // namespace

Symbol* TrySymLookupEx(std::uint8_t hash, const char* name, std::uint8_t* foundOutside) {
    if (foundOutside) *foundOutside = 0;
    UnitRecord* cur = LookupCurUnit();

    if (Symbol* qual = symtabState.qualUnit) {
        UnitRecord* unit = UnitOfUnitSym(qual);
        // The current unit can be named as a qualifier too; its own symbol may have no unit record
        // attached, so it is matched directly.
        if (!unit && cur && qual == cur->unitSym) unit = cur;
        Symbol* s = unit ? SymLookupScope(unit->symTab, hash, name) : nullptr;
        if (s) {
            // The qualifier holds for one name. Left set, it would confine the next lookup to the
            // same unit.
            symtabState.qualUnit = nullptr;
            return s;
        }
        return ConditionalFallback(hash, name);
    }

    // The enumeration being declared is tried before every table, so its own names win over
    // declarations of the same name further out.
    if (Symbol* e = symtabState.enumTypeSym; e && NamedAs(e, hash, name)) {
        AddReference(e, 0, 0, 2);
        return e;
    }
    // The last entry is never tested: with A, B and C in the list the loop compares A and B and
    // ends at C, whose next is null.
    for (Symbol* lit = symtabState.enumLiterals; lit && lit->next; lit = lit->next) {
        if (!NamedAs(lit, hash, name)) continue;
        AddReference(lit, 0, 0, 2);
        return lit;
    }

    // Tables are walked from the innermost outward, so a local name hides the same name in an
    // enclosing routine.
    for (ScopeTable* table = symtabState.scopeTables; table; table = table->outer)
        for (Symbol* s = FirstScopeCandidate(table, hash, name); s; s = s->hashNext)
            if (NamedAs(s, hash, name)) return Found(s);

    if (Symbol* p = FindTypeParam(symtabState.typeParams, hash, name)) return p;
    if (Symbol* p = FindTypeParam(TypeParamsOf(symtabState.declType), hash, name)) return p;

    // Members are tried here only while a local scope is open, and before the unit's own names, so
    // inside a method body a member hides a unit-level symbol.
    if (symtabState.scopeTables && symtabState.contextType) {
        if (Symbol* s = FindSymbolInAncestors(symtabState.contextType, hash, name, BodyContext()))
            return ImportIfForeign(s);
    }

    // Collects overloads from the current unit and then from the used units; it stays null until
    // the first overloaded routine is met.
    Symbol* set = nullptr;
    if (cur) {
        for (Symbol* s = FirstCandidate(&cur->symTab[hash], name); s; s = s->hashNext) {
            if (!NamedAs(s, hash, name)) continue;
            // A hidden entry is passed over unless it stands at level 0.
            if ((s->flags & kSymFlagHidden) && s->level != 0) continue;
            if (IsUnitLevelOverload(s)) {
                set = ConcatOverloads(set, s);
                continue;
            }
            return Found(s);
        }
    }

    TypeRecord* own = symtabState.declType ? symtabState.declType : symtabState.contextType;
    if (IsMemberHolder(own)) {
        // Starts one type further out, since the type itself is not an enclosing one. Its own
        // visibility rights still apply, as it is passed as the context.
        for (TypeRecord* outer = own->outerType; outer; outer = outer->outerType) {
            Symbol* s = FindSymbolInAncestors(outer, hash, name, own);
            if (!s) continue;
            // A nested type has no instance of the type around it. After this message errorSymbol
            // is returned, so the name is not reported again as undeclared.
            if (IsInstanceMember(s)) {
                Error(kMsgInstanceMember, name);
                s = &errorSymbol;
            }
            if (foundOutside) *foundOutside |= kFoundInEnclosingType;
            return ImportIfForeign(s);
        }
        if (own->st.typeFlags & kTypeHasFragments) {
            for (TypeRecord* frag = own; frag; frag = frag->st.nextFragment) {
                // The member table has 32 buckets, so only the low five bits of the hash pick one:
                // hash 71 goes to bucket 7.
                for (Symbol* m = frag->st.memberTable[hash & 31]; m; m = m->hashNext) {
                    if (!IsTypeOrConst(m) || !NamedAs(m, hash, name)) continue;
                    MarkMemberUsed(m, frag, nullptr);
                    return ImportIfForeign(m);
                }
            }
        }
        // With a declType set this list was already searched above, so the step matters when the
        // type came from contextType.
        if (Symbol* p = FindTypeParam(TypeParamsOf(own), hash, name)) return p;
    }

    // List order decides between units: the first one exporting a plain symbol of the name wins,
    // and later units are not looked at.
    for (Symbol* u = cur ? cur->unitSyms : nullptr; u; u = u->next) {
        if (u->flags & kSymFlagHidden) continue;
        UnitRecord* used = UnitOfUnitSym(u);
        if (!used) continue;
        // A unit's aggregate is the unit alone.
        for (Symbol* c = used->symTab[hash]; c; c = c->hashNext) {
            if (!NamedAs(c, hash, name)) continue;
            if (!(c->flags & kSymFlagInterface) || c->kind == kSymNamespace) continue;
            Symbol* r = EnterImport(c, u, hash);
            // Once a set exists, the imported entry is marked hidden so that the scan of the unit
            // table above does not take it for a visible declaration of its own, unless its level
            // is 0.
            if (set) r->flags |= kSymFlagHidden;
            if (IsUnitLevelOverload(r)) {
                set = ConcatOverloads(set, r);
                continue;
            }
            // A symbol that cannot be overloaded ends the gathering. If two overloads were
            // collected and the next unit has a variable of that name, the two overloads are the
            // answer.
            return set ? set : Found(r);
        }
    }
    // A set is returned without a reference entry or hint check, because no single routine has
    // been chosen yet.
    if (set) return set;
    return ConditionalFallback(hash, name);
}

// Callers need no null check: a miss ends in a placeholder or errorSymbol, after an error message.
Symbol* SymLookupEx(std::uint8_t hash, const char* name, std::uint8_t* foundOutside) {
    if (Symbol* s = TrySymLookupEx(hash, name, foundOutside)) return s;
    // A failed qualified lookup leaves the qualifier set, and it would otherwise also restrict the
    // next name.
    symtabState.qualUnit = nullptr;
    if (!dbugSymLookupProc) {
        Error(kMsgUndeclared, name);
        // The placeholder answers later lookups of the name, so it is reported only once.
        Symbol* p = SymEnterEx(hash, name, kEnterCheckDup | kEnterDefEntry | kEnterDoc);
        p->kind = kSymVar;
        p->flags = 3;
        p->type = errorType;
        return p;
    }
    Symbol* s = dbugSymLookupProc(hash, name);
#ifndef QX_TARGET_X86
    // Such names get a second try with a leading at sign, so _dbk_x is looked up as @_dbk_x. The
    // buffer holds that sign, the name and the NUL, hence n + 2.
    if (!s && std::strncmp(name, "_dbk", 4) == 0) {
        std::int32_t mark = HZSize(heapZone);
        std::size_t n = std::strlen(name);
        auto* at = static_cast<char*>(HZAlloc(heapZone, static_cast<std::int32_t>(n + 2)));
        at[0] = '@';
        std::memcpy(at + 1, name, n + 1);
        // The added character makes it another name, so the hash passed in no longer fits.
        s = dbugSymLookupProc(HashName(at), at);
        HZShrink(heapZone, mark);
    }
#endif
    if (!s) {
        Error(kMsgUndeclared, name);
        return &errorSymbol;
    }
    return s;
}

Symbol* SymLookupNS(const char* dottedName) {
    // Unit names may contain dots themselves, so the last one splits: A.B.Foo means Foo in unit
    // A.B. A name with no dot takes the ordinary search.
    const char* dot = std::strrchr(dottedName, '.');
    if (!dot) return SymLookupEx(HashName(dottedName), dottedName, nullptr);
    std::int32_t mark = HZSize(heapZone);
    std::size_t n = static_cast<std::size_t>(dot - dottedName);
    auto* unitName = static_cast<char*>(HZAlloc(heapZone, static_cast<std::int32_t>(n + 1)));
    std::memcpy(unitName, dottedName, n);
    unitName[n] = '\0';
    UnitRecord* unit =
        lookupServices.qualifiedUnitUse ? lookupServices.qualifiedUnitUse(unitName, LookupCurUnit()) : nullptr;
    HZShrink(heapZone, mark);
    if (!unit) return &errorSymbol;  // the unit manager has reported why
    const char* name = dot + 1;
    std::uint8_t hash = HashName(name);
    Symbol* unitSym = nullptr;
    Symbol* s = SymLookupAggregate(unit, hash, name, &unitSym);
    if (!s) {
        Error(kMsgUndeclared, name);
        return &errorSymbol;
    }
    // A null unitSym means the symbol belongs to the current unit and is returned as it is; one
    // from another unit goes through its import entry.
    return unitSym ? ImportedSymbol(s, unitSym, hash) : s;
}

// The quiet counterpart of SymLookupNS: the parts come already split, and a missing unit or name
// gives null instead of errorSymbol and a message.
Symbol* SymLookupNS2(const char* unitName, const char* name) {
    UnitRecord* unit =
        lookupServices.qualifiedUnitUse ? lookupServices.qualifiedUnitUse(unitName, LookupCurUnit()) : nullptr;
    if (!unit) return nullptr;
    std::uint8_t hash = HashName(name);
    Symbol* unitSym = nullptr;
    Symbol* s = SymLookupAggregate(unit, hash, name, &unitSym);
    if (!s) return nullptr;
    return unitSym ? ImportedSymbol(s, unitSym, hash) : s;
}

Symbol* SymLookupObj(std::uint8_t hash, const char* name) {
    UnitRecord* cur = LookupCurUnit();
    if (!cur) return nullptr;
    for (Symbol* s = cur->symTab[hash]; s; s = s->hashNext) {
        if (!NamedAs(s, hash, name)) continue;
        // Unlike the ordinary search, this one accepts a hidden entry if it carries the external
        // mark.
        if ((s->flags & kSymFlagHidden) && !(s->memberFlags & kMemberExternal)) continue;
        return s;
    }
    for (Symbol* u = cur->unitSyms; u; u = u->next) {
        if (u->flags & kSymFlagHidden) continue;
        UnitRecord* used = UnitOfUnitSym(u);
        if (!used) continue;
        for (Symbol* c = used->symTab[hash]; c; c = c->hashNext) {
            if (!NamedAs(c, hash, name) || !(c->flags & kSymFlagInterface) || c->kind == kSymNamespace) continue;
            // The first match is returned as it is, with no gathering of overloads, reference
            // entry or hint check.
            return EnterImport(c, u, hash);
        }
    }
    return nullptr;
}

Symbol* SymLookupScope(Symbol** unitTable, std::uint8_t hash, const char* name) {
    // The table's address tells whether it is the current unit's. There level 0 symbols count even
    // when not exported, while other units show only their interface.
    bool own = LookupCurUnit() && unitTable == LookupCurUnit()->symTab;
    for (Symbol* s = FirstCandidate(&unitTable[hash], name); s; s = s->hashNext) {
        if (!NamedAs(s, hash, name)) continue;
        if ((s->flags & kSymFlagInterface) || (own && s->level == 0)) return s;
    }
    return nullptr;
}

Symbol* SymLookupLevel(std::uint8_t hash, const char* name) {
    Symbol* bucket = nullptr;
    // Level 0 names live in the unit table, deeper ones in the innermost scope table; outer tables
    // are not searched.
    if (decLevel == 0)
        bucket = LookupCurUnit() ? FirstCandidate(&LookupCurUnit()->symTab[hash], name) : nullptr;
    else if (symtabState.scopeTables)
        bucket = FirstScopeCandidate(symtabState.scopeTables, hash, name);
    for (Symbol* s = bucket; s; s = s->hashNext)
        if (s->level == decLevel && NamedAs(s, hash, name)) return s;
    return nullptr;
}

Symbol* TrySymLookupAggregate(UnitRecord* unit, std::uint8_t hash, const char* name, Symbol** unitSym) {
    if (!unit) return nullptr;
    bool own = unit == LookupCurUnit();
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext) {
        if (!NamedAs(s, hash, name)) continue;
        if (!((s->flags & kSymFlagInterface) || (own && s->level == 0))) continue;
        // The unit's main block carries the unit's name and is no declaration of it.
        if (s->kind >= kSymProc && s->kind <= kSymExternalProc && NameCmp(s->name, UnitName(unit)) == 0) continue;
        // Written only on a hit, so callers set their variable to null first. It stays null for
        // the current unit, whose symbols need no import.
        if (unitSym) *unitSym = own ? nullptr : GetUnitSym(unit, nullptr);
        return s;
    }
    return nullptr;
}

Symbol* SymLookupAggregate(UnitRecord* unit, std::uint8_t hash, const char* name, Symbol** unitSym) {
    Symbol* s = TrySymLookupAggregate(unit, hash, name, unitSym);
    // An overloaded routine is not checked yet, since the hints belong to whichever overload is
    // picked later.
    if (s && !IsOverloadedRoutine(s)) CheckAccess(s, nullptr);
    return s;
}

namespace {
Symbol* NextInOverloadChain(Symbol* s) {
    if (lookupServices.nextOverload) return lookupServices.nextOverload(s);
    return s->type && s->type->form == kFormProcedure ? s->type->proc.nextOverload : nullptr;
}
bool ParListsMatch(TypeRecord* declared, TypeRecord* implemented) {
    if (lookupServices.matchingParLists) return lookupServices.matchingParLists(declared, implemented) != 0;
    return MatchingParLists(declared, implemented) != 0;
}
Symbol* MatchInChain(Symbol* s, TypeRecord* routineType) {
    // A null start gives null, so the result of a failed member search can be passed straight in.
    for (; s; s = NextInOverloadChain(s))
        if (ParListsMatch(s->type, routineType)) return s;
    return nullptr;
}
}  // namespace

Symbol* SymLookupOverloadScope(Symbol** unitTable, std::uint8_t hash, const char* name, TypeRecord* routineType) {
    Symbol* first = nullptr;
    for (Symbol* s = unitTable[hash]; s && !first; s = s->hashNext)
        if (NamedAs(s, hash, name)) first = s;
    // The table yields only the first symbol of the name; its overloads hang on the chain behind
    // it, where the parameter lists decide.
    Symbol* found = first ? MatchInChain(first, routineType) : nullptr;
    const char* dot = std::strrchr(name, '.');
    if (!found && dot && first && first->kind >= kSymProc && first->kind <= kSymExternalProc && first->type &&
        first->type->form == kFormProcedure && first->type->outerType) {
        const char* memberName = dot + 1;
        // A dotted routine with no match in its own chain is sought again among the members of the
        // type that owns it: for TFoo.Bar the overloads of Bar are compared.
        found = MatchInChain(FindFieldByName(first->type->outerType, HashName(memberName), memberName), routineType);
    }
    if (!found) InternalError("SY", kSyOverloadScopeNoMatch);
    // A member's value holds the symbol of the routine that implements it, so the answer moves
    // from the declaration to that routine. Constructors take this step only under a dotted name.
    if (found->kind == kSymMethod || found->kind == kSymDestructor || (found->kind == kSymConstructor && dot))
        found = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(found->value));
    // The value just followed may be zero or lead elsewhere, so the result must prove to be a
    // declared routine bearing exactly the name asked for.
    if (!found || found->kind < kSymProc || found->kind > kSymExternalProc || NameCmp(found->name, name) != 0)
        InternalError("SY", kSyOverloadScopeNotRoutine);
    return found;
}
