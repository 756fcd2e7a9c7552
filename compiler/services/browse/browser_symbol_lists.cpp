// The lists of BrowserGetSymbols and the unit lists beside it.

#include "browser_symbol_lists.h"

#include "browser_class_tree.h"
#include "browser_containing_unit.h"
#include "browser_inherited_scope.h"
#include "browser_scope_symbols.h"
#include "browser_symbol_filters.h"
#include "browser_units.h"
#include "dependency_files.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "trapped_call.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

constexpr std::uint32_t kListFormFilterFrom = 0x1000000;
constexpr std::uint32_t kListMainBlock = 0x200;
// Inheritance chains and symbol lists are finite; a damaged chain must not loop for ever.
constexpr int kListMaxChain = 4096;
// Bounds a walk at 16777216 symbols.
constexpr std::int32_t kListMaxWalk = 1 << 24;

// Counts, stores and stops as the request says. The count lives outside so that an error inside
// the walk still answers the count reached.
struct SymbolLister {
    std::uint32_t request;
    Symbol** out;
    std::int32_t* count;
    bool done = false;

    void Take(Symbol* s) {
        // The existence test comes before the store, so such a request answers 1 without touching
        // out, and done ends the walks.
        if (request & kBrowserExists) {
            *count = 1;
            done = true;
            return;
        }
        // The array's capacity is not known here. A caller has to size it first, for instance from
        // a counting call with the same request.
        if (!(request & kBrowserCountOnly)) out[*count] = s;
        ++*count;
    }
};

bool ListIsRoutineScope(const Symbol* s) {
    return (s->kind >= kSymProc && s->kind <= kSymStdProc) || (s->kind >= kSymMethod && s->kind <= kSymDestructor);
}

std::uint32_t ListProcFlags(const Symbol* s) {
    return s->type && s->type->form == kFormProcedure ? s->type->proc.routineFlags : 0;
}

bool ListIsMainBlock(const Symbol* s) { return s->kind == kSymProc && (ListProcFlags(s) & kListMainBlock); }

// The kind and type-form filters alone: unit-level symbols carry no visibility.
bool ListPassesKindAndForm(const Symbol* s, std::uint32_t request) {
    if (s->kind >= kSymKindCount || !(flagsOfSymKind[s->kind] & request)) return false;
    if (s->kind != kSymType || request < kListFormFilterFrom) return true;
    std::uint8_t form = s->type && s->type->form < kFormCount ? s->type->form : std::uint8_t{kFormUntyped};
    return (flagsOfTypeForm[form] & request) != 0;
}

// The main unit qualifies outright; another unit needs at least one source entry among its
// dependency files.
bool ListIsProjectUnit(const UnitRecord* u) {
    if (u->flags & kUnitMain) return true;
    for (const DepFile* f = u->depFiles; f; f = f->next)
        if (f->kind == kDepSource) return true;
    return false;
}

// A unit's own symbol (its main block) and the unit symbols of uses lists name their unit.
bool ListNamesAUnit(const Symbol* s) { return s->kind == kSymUnit || ListIsMainBlock(s); }

UnitRecord* ListUnitNamedBy(const Symbol* s) {
    if (ListNamesAUnit(s)) {
        UnitRecord* named = UnitOfUnitSym(s);
        // A named unit that BrowserUnitAccepted turns down is replaced by the unit the symbol
        // lives in.
        if (BrowserUnitAccepted(named)) return named;
    }
    return HomeUnitOfSymbol(s);
}

void ListOneScope(SymbolLister& lister, const Symbol* scope, bool levelLimited, std::int32_t limit, bool allowDot) {
    ScopeSymbols list = SymListOfScope(scope);
    // Counts symbols passed, not symbols taken, because list.limit measures the chain: an
    // enumeration with limit 3 stops after three literals even if the filters reject them.
    std::int32_t seen = 0;
    Symbol* s = list.first;
    // The first local of a routine with Self is Self.
    if (s && ListIsRoutineScope(scope) && (ListProcFlags(scope) & kProcFlagHasSelf)) {
        // Skipping Self still counts as a step, so seen stays in line with the position in the
        // chain.
        s = s->next;
        ++seen;
    }
    for (; s && !lister.done && (list.limit < 0 || seen < list.limit) && seen < kListMaxWalk; s = s->next, ++seen) {
        if (!PassesRequestFilters(s, lister.request) || !ListableName(s->name, allowDot) || IsUnlistedRoutine(s))
            continue;
        // For a routine at level 1 the limit is 2, so symbols of level 3 and deeper are left out.
        if (levelLimited && s->level > limit) continue;
        lister.Take(s);
    }
}

// The routines nested in a routine: in its unit's symbol list they come right before it, one
// level deeper, each after its own nested routines.
void ListNestedRoutines(SymbolLister& lister, const Symbol* routine) {
    UnitRecord* unit = BrowserContainingUnit(routine);
    if (!unit->unitScope) return;
    const std::int32_t level = routine->level;
    Symbol* start = nullptr;
    Symbol* s = unit->unitScope->symList;
    std::int32_t seen = 0;
    // Finds where the run of nested routines begins. A symbol at the routine's own level or above
    // ends the earlier run and clears start. With a routine of level 0 and levels 0, 2, 1, 1
    // before it, start lands on the first 1, and both symbols of level 1 are candidates.
    for (; s && s != routine && seen < kListMaxWalk; s = s->next, ++seen) {
        if (s->level <= level)
            start = nullptr;
        else if (s->level == level + 1 && !start)
            start = s;
    }
    // If the walk ended without meeting the routine, start belongs to no known run and nothing is
    // listed.
    if (s != routine) return;
    for (s = start; s && s != routine && !lister.done; s = s->next) {
        // Deeper symbols between the direct children belong to those children and are skipped.
        if (s->level > level + 1 || !ListIsRoutineScope(s)) continue;
        if (PassesRequestFilters(s, lister.request) && ListableName(s->name, false) && !IsUnlistedRoutine(s))
            lister.Take(s);
    }
}

void ListScope(SymbolLister& lister, Symbol* scope) {
    // Standard routines are excluded, so their pseudo-parameters are not limited by level and no
    // nested routines are sought for them.
    const bool routineScope = ListIsRoutineScope(scope) && scope->kind != kSymStdProc;
    // A main block opens its unit's list, where limit 0 keeps the unit-level symbols.
    const std::int32_t limit = ListIsMainBlock(scope) ? 0 : scope->level + 1;
    const bool allowDot = scope->kind == kSymStdProc;
    const Symbol* cur = scope;
    for (int depth = 0; cur && !lister.done && depth < kListMaxChain; ++depth) {
        // Skipping the first scope drops depth 0 alone; without kBrowserInherited the loop then
        // ends with nothing from the scopes. The level limit likewise applies to the first scope,
        // not to inherited ones.
        if (depth > 0 || !(lister.request & kBrowserSkipFirstScope))
            ListOneScope(lister, cur, routineScope && depth == 0, limit, allowDot);
        if (!(lister.request & kBrowserInherited)) break;
        cur = InheritedScope(cur);
    }
    if (!lister.done && (lister.request & kBrowserRoutines) && routineScope && !ListIsMainBlock(scope))
        ListNestedRoutines(lister, scope);
}

void ListExported(SymbolLister& lister) {
    for (UnitRecord* u = unitList; u && !lister.done; u = u->next) {
        if ((lister.request & kBrowserProjectOnly) && !ListIsProjectUnit(u)) continue;
        if (!u->unitScope) continue;
        for (Symbol* s = u->unitScope->symList; s && !lister.done; s = s->next) {
            // Unit-level symbols without the interface flag are private to their unit and stay
            // out.
            if (s->level != 0 || !(s->flags & kSymFlagInterface)) continue;
            if (ListPassesKindAndForm(s, lister.request) && ListableName(s->name, false) && !IsUnlistedRoutine(s))
                lister.Take(s);
        }
    }
}

bool ListUsesListNames(const UnitRecord* u, const Symbol* unitSym) {
    // Uses entries are compared by hash and name, not by address, since the entry in another
    // unit's list may be a different record.
    for (const Symbol* e = u->unitSyms; e; e = e->next)
        if (NamedAs(e, unitSym->hash, unitSym->name)) return true;
    return false;
}

void ListUnits(SymbolLister& lister, Symbol* scope) {
    // With a scope and no reverse bit the answer is that unit's own uses list, taken without name
    // or kind filters.
    if (scope && !(lister.request & kBrowserReverse)) {
        for (Symbol* e = ListUnitNamedBy(scope)->unitSyms; e && !lister.done; e = e->next) lister.Take(e);
        return;
    }
    for (UnitRecord* u = unitList; u && !lister.done; u = u->next) {
        if (lister.request & kBrowserReverse) {
            // Reverse asks which units use the scope, so without a scope it lists nothing. The
            // project filter is not applied in this direction.
            if (!scope || !ListUsesListNames(u, scope)) continue;
        } else if ((lister.request & kBrowserProjectOnly) && !ListIsProjectUnit(u)) {
            continue;
        }
        if (u->unitSym) lister.Take(u->unitSym);
    }
}

void ListEnumeration(SymbolLister& lister, const Symbol* scope) {
    const TypeRecord* t = scope ? scope->type : nullptr;
    if (!t || t->form != kFormEnum) return;
    const TypeRecord* base = t->ord.baseType ? t->ord.baseType : t;
    if (base->form != kFormEnum) return;
    // Literals belong to the base enumeration, so the walk covers base while range decides what is
    // taken. For a subrange 1..3 of 0..4 the walk visits 5 literals; reverse takes 3 of them, the
    // plain request all 5.
    const TypeRecord* range = (lister.request & kBrowserReverse) ? t : base;
    std::int64_t walk = base->ord.high - base->ord.low + 1;
    for (Symbol* s = base->ord.firstLiteral; s && walk > 0 && !lister.done; s = s->next, --walk) {
        auto value = static_cast<std::int64_t>(s->value);
        if (value >= range->ord.low && value <= range->ord.high) lister.Take(s);
    }
}

}  // namespace

extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbols(Symbol* scope, std::uint32_t request, Symbol** out) {
    // A symbol with a negative level may stand in for another whose address is kept in value. The
    // swap must come before the lists read the scope. The kind is checked against kSymKindCount
    // before it indexes impSymDesc.
    if (scope && scope->level < 0 && scope->kind != kSymStdProc && scope->kind < kSymKindCount &&
        (impSymDesc[scope->kind] & 0x01) && scope->value)
        scope = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(scope->value));
    // A null out forces counting, so Take does not store through it.
    if (!out) request |= kBrowserCountOnly;
    std::int32_t count = 0;
    SymbolLister lister{request, out, &count};
    RunTrapped([&] {
        switch (request & kBrowserListMask) {
            case kBrowserListScope:
                if (scope)
                    ListScope(lister, scope);
                else
                    ListExported(lister);
                break;
            // The class tree does its own counting and storing and bypasses the lister. An error
            // inside it therefore leaves count at 0, whereas the other lists keep what they had
            // reached.
            case kBrowserListClasses: count = ListClassTree(scope, request, out); break;
            case kBrowserListUnits: ListUnits(lister, scope); break;
            case kBrowserListEnum: ListEnumeration(lister, scope); break;
            default: break;
        }
    });
    // Sorting happens after the trap, so a list cut short by an error is sorted too. Counting and
    // existence requests leave no entries to sort.
    if ((request & kBrowserSort) && !(request & (kBrowserCountOnly | kBrowserExists))) SortSymbolsByName(out, count);
    return count;
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolsFromUnit(UnitRecord* unit, Symbol** out) {
    if (!BrowserUnitAccepted(unit)) return 0;
    std::int32_t count = 0;
    // A unit may be an aggregate of several; their exported symbols are joined into one list in
    // aggregate order. Kinds are not filtered here, only names and routines.
    for (UnitRecord* u = UnitFirstAggregate(unit); u; u = UnitNextAggregate(u)) {
        if (!u->unitScope) continue;
        for (Symbol* s = u->unitScope->symList; s; s = s->next) {
            if (s->level != 0 || !(s->flags & kSymFlagInterface)) continue;
            if (!ListableName(s->name, false) || IsUnlistedRoutine(s)) continue;
            if (out) out[count] = s;
            ++count;
        }
    }
    return count;
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetDirectlyUsedUnits(Symbol* unitSym, Symbol** out) {
    // Other symbols are refused, because ListUnitNamedBy would otherwise answer for the unit they
    // live in.
    if (!unitSym || !ListNamesAUnit(unitSym)) return 0;
    std::int32_t count = 0;
    RunTrapped([&] {
        for (Symbol* e = ListUnitNamedBy(unitSym)->unitSyms; e; e = e->next) {
            // The count advances with or without out, so a null out gives the size needed.
            if (out) out[count] = e;
            ++count;
        }
    });
    return count;
}
