// The helper in force for a type, and the searches over ancestors and enclosing types.

#include "helpers.h"

#include "attributes.h"
#include "diagnostics.h"
#include "lookup_services.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol_access.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

// Finds the helper in force for a type and caches it in the type record under a sequence stamp.
// HelperOf trusts the cache while the stamp is current; otherwise UpdateHelper searches the unit's
// own helpers, then those of its used units. Raising the sequence makes the cached answers stale
// at once, except those with the fixed stamp. FindSymbolInAncestors asks for the helper at each
// level of the ancestor chain, so helper members come before the type's own. The remaining
// searches walk enclosing types and lead from methods to their generic counterparts.
std::int32_t& currentHelperSequence = helperSequence;

namespace {

// Forms 1 to 8, 11 to 17, 20 and 22 to 24.
constexpr std::uint8_t kHelperForms[kFormCount] = {
    0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0,
};

UnitRecord* CurUnit() { return symtabState.curUnit; }

// The gen fields are read only for forms that can be generic, so the form test must come first.
bool HasTypeArgs(const TypeRecord* t) {
    return t->form == kFormInstantiated || (possibleGenericType[t->form] && t->gen.typeArgs);
}

TypeRecord* GenericOrSelf(TypeRecord* t) {
    return possibleGenericType[t->form] && t->gen.genericType ? t->gen.genericType : t;
}

UnitRecord* DeclaringUnit(TypeRecord* t) { return t ? GetTypeUnit(GenericOrSelf(t)) : nullptr; }

// Two records of one named type match through their symbol. The null test keeps two anonymous
// types from matching merely because both have no symbol.
bool Matches(const TypeRecord* extended, const TypeRecord* type) {
    return extended == type || (extended && extended->typeSym && extended->typeSym == type->typeSym);
}

// Helpers seen from another unit must be declared in the interface part; one without a symbol is
// never visible there.
bool HelperVisible(const TypeRecord* helper) { return helper->typeSym && (helper->typeSym->flags & kSymFlagInterface); }

TypeRecord* SystemType(const char* name) {
    Symbol* s = ImportFromSystem(HashName(name), name);
    return s ? s->type : nullptr;
}

// Indexed by the position in symtabState.stdTypes, so the order is fixed: slot 12 is Cardinal.
// Slot 0 has no System type.
const char* const kStdSlotSystemNames[kStdTypeCount] = {
    nullptr,    "Boolean",   "AnsiChar",   "WideChar", "ShortInt", "ShortInt", "Byte",
    "SmallInt", "SmallInt",  "Word",       "Integer",  "Integer",  "Cardinal", "Int64",
    "UInt64",   "NativeInt", "NativeUInt", "UInt64",   "Extended", "Currency", "Pointer",
};

// Several masks share a name, as 0x55 and 0xFF both give ShortInt. An unlisted mask gives null,
// and the type then counts as having no System counterpart.
const char* OrdinalSystemName(std::uint16_t mask) {
    switch (mask) {
        case 0x00:
        case 0x80: return "UInt64";
        case 0x40:
        case 0xC0: return "Int64";
        case 0x50:
        case 0xF0: return "Integer";
        case 0x54:
        case 0xFC: return "SmallInt";
        case 0x55:
        case 0xFF: return "ShortInt";
        case 0xE0: return "Cardinal";
        case 0xF8: return "Word";
        case 0xFE: return "Byte";
        case 0x140:
        case 0x150: return "NativeInt";
        case 0x280:
        case 0x2E0: return "NativeUInt";
        default: return nullptr;
    }
}

void CacheHelper(TypeRecord* type, TypeRecord* helper) {
    // The sequence is raised before the stamp is taken; the other way round the new entry would be
    // stale at once.
    BumpHelperSequence();
    type->helper = helper;
    type->helperStamp = currentHelperSequence;
}

// Generic identity of a type: its generic type and arguments, or itself without arguments.
bool SameGenericIdentity(TypeRecord* a, TypeRecord* b) {
    // If either type lacks arguments, both must lack them and share a symbol. Otherwise the
    // generic types must agree and the arguments too, so two records of TList<Integer> are the
    // same but TList<Integer> and TList<Byte> are not.
    if (a == b) return true;
    if (!HasTypeArgs(a) || !HasTypeArgs(b))
        return a->typeSym && a->typeSym == b->typeSym && !HasTypeArgs(a) && !HasTypeArgs(b);
    TypeRecord* ga = a->gen.genericType;
    TypeRecord* gb = b->gen.genericType;
    bool sameGeneric = ga == gb || (ga && gb && ga->typeSym && ga->typeSym == gb->typeSym);
    return sameGeneric && TypeArgsIdentical(a->gen.typeArgs, b->gen.typeArgs);
}

}  // namespace

void BumpHelperSequence() {
    ++currentHelperSequence;
    // The fixed stamp means valid for good in HelperOf, so the running sequence must never take
    // that value.
    if (currentHelperSequence == kFixedHelperStamp) ++currentHelperSequence;
}

// The form indexes the table, so it must be below kFormCount.
bool CanHaveHelper(const TypeRecord* type) { return type && kHelperForms[type->form]; }

TypeRecord* HelperOf(TypeRecord* type) {
    if (!CanHaveHelper(type)) return nullptr;
    // A null helper with a current stamp is an answer too: it records that the type has none and
    // saves a new search.
    if (type->helperStamp == currentHelperSequence || type->helperStamp == kFixedHelperStamp) return type->helper;
    return UpdateHelper(type);
}

// Searches from the unit given by the debugger's hook if that is set, else from the current unit.
// With no unit, null is cached.
TypeRecord* UpdateHelper(TypeRecord* type) {
    UnitRecord* unit = dbugFindExecutionUnitProc ? dbugFindExecutionUnitProc() : CurUnit();
    bool generic = HasTypeArgs(type);
    TypeRecord* helper = nullptr;
    if (unit) {
        helper = generic ? FindHelperInUnitScope(unit, type->gen.genericType, type->gen.typeArgs)
                         : FindHelperInUnitScope(unit, type, nullptr);
    }
    TypeRecord* holder = type;
    // A helper found for a type with arguments that is not in instantiated form is kept on the
    // instance record made for it. The type's own cache then stays as it was, and the caller gets
    // the helper from the return value.
    if (generic && type->form != kFormInstantiated && helper && lookupServices.makeGenericInstType) {
        if (TypeRecord* instance = lookupServices.makeGenericInstType(type->gen.genericType, type->gen.typeArgs))
            holder = instance;
    }
    holder->helper = helper;
    holder->helperStamp = currentHelperSequence;
    return helper;
}

// The unit's own helpers win over those of used units and need not be in the interface part. Null
// args selects the plain search, otherwise type is the generic type.
TypeRecord* FindHelperInUnitScope(UnitRecord* unit, TypeRecord* type, TypeList* args) {
    TypeRecord* helper = nullptr;
    if (unit->helpers)
        helper = args ? FindGenericHelperInUnit(type, args, unit, false) : FindHelperInUnit(type, unit, false);
    if (!helper) helper = FindHelperInUsedUnit(unit, type, args);
    return helper;
}

TypeRecord* FindHelperInUnit(TypeRecord* type, UnitRecord* unit, bool onlyVisible) {
    for (TypeRecord* h = unit->helpers; h; h = h->st.cls.nextHelper) {
        if (onlyVisible && !HelperVisible(h)) continue;
        if (Matches(h->st.cls.extendedType, type)) return h;
    }
    if (type->typeSym) return nullptr;
    // An anonymous type takes the helpers of the System type it corresponds to.
    TypeRecord* systemType = FindSystemType(type);
    // Without the test against type the search would call itself again with the same arguments. A
    // System type declared in this very unit is not tried either.
    if (!systemType || systemType == type || DeclaringUnit(systemType) == unit) return nullptr;
    return FindHelperInUnit(systemType, unit, onlyVisible);
}

// Matches only helpers whose extended type has arguments itself; the generic type and all
// arguments must agree.
TypeRecord* FindGenericHelperInUnit(TypeRecord* genericType, TypeList* args, UnitRecord* unit, bool onlyVisible) {
    for (TypeRecord* h = unit->helpers; h; h = h->st.cls.nextHelper) {
        if (onlyVisible && !HelperVisible(h)) continue;
        TypeRecord* extended = h->st.cls.extendedType;
        if (!extended || !HasTypeArgs(extended)) continue;
        if (TypesIdentical(extended->gen.genericType, genericType) && TypeArgsIdentical(extended->gen.typeArgs, args))
            return h;
    }
    return nullptr;
}

// The first unit in list order that has a matching visible helper decides; later ones are not
// asked.
TypeRecord* FindHelperInUsedUnit(UnitRecord* unit, TypeRecord* type, TypeList* args) {
    for (Symbol* u = unit->unitSyms; u; u = u->next) {
        if (u->flags & kSymFlagHidden) continue;
        UnitRecord* used = UnitOfUnitSym(u);
        if (!used) continue;
        // With the debugger's hook set, a used unit that is not its own containing unit is passed
        // over, except SysInit, for which sysinitUnit stands in.
        if (dbugFindExecutionUnitProc && FindContainingUnit(used) != used) {
            if (sysinitUnit && NameCmp(u->name, "SysInit") == 0)
                used = sysinitUnit;
            else
                continue;
        }
        if (!used->helpers) continue;
        TypeRecord* h = args ? FindGenericHelperInUnit(type, args, used, true) : FindHelperInUnit(type, used, true);
        if (h) return h;
    }
    return nullptr;
}

TypeRecord* FindSystemType(TypeRecord* type) {
    TypeRecord* table = symtabState.stdTypes;
    // A record inside the standard table is known by its slot alone; any other is judged by its
    // form below.
    if (table && type >= table && type < table + kStdTypeCount) {
        std::ptrdiff_t slot = type - table;
        if (slot > kStdPointer) InternalError("G", kGStdTypeSlot);
        return slot == 0 ? nullptr : SystemType(kStdSlotSystemNames[slot]);
    }
    switch (type->form) {
        case kFormReal:
            switch (type->real.subtype) {
                case kReal48: return SystemType("Real48");
                case kRealSingle: return SystemType("Single");
                case kRealDouble: return SystemType("Double");
                // The scale tells the two apart: 0 gives Comp, 4 gives Currency.
                case kRealComp: return SystemType(type->real.scale <= 0 ? "Comp" : "Currency");
                default: return SystemType("Extended");
            }
        case kFormBoolean: return SystemType("Boolean");
        case kFormAnsiChar: return SystemType("AnsiChar");
        case kFormWideChar: return SystemType("WideChar");
        case kFormInteger:
        case kFormInt64: {
            const char* name = OrdinalSystemName(type->ord.rangeMask);
            return name ? SystemType(name) : nullptr;
        }
        case kFormPointer: return SystemType("Pointer");
        default: return nullptr;
    }
}

// Looks for a name in a type, its helpers and its ancestors as seen from context. A hit is not a
// pure query: unless the routine is overloaded, it counts a use, adds a reference and checks
// access.
Symbol* FindSymbolInAncestors(TypeRecord* type, std::uint8_t hash, const char* name, TypeRecord* context) {
    // A helper is searched as the type it extends, whose own helper is then found in the loop.
    if (type && type->form == kFormHelper && type->st.cls.extendedType) type = type->st.cls.extendedType;
    for (TypeRecord* t = type; t;) {
        // An instance is replaced by its generic type, whose member table is the one searched.
        if (t->form == kFormInstantiated) {
            t = t->gen.genericType;
            if (!t) InternalError("SY", kSyAncestorsInstance);
        }
        if (CanHaveHelper(t)) {
            if (TypeRecord* helper = HelperOf(t)) {
                if (Symbol* s = ObjFldLookupEx2(helper, hash, name, CurUnit(), context, 0x87)) return s;
            }
        }
        // Simple types leave only here, after their helper has been asked, so a helper for Integer
        // still works.
        if (!IsStructuredType(t)) break;
        // The table has 32 chains: hash 69 goes to chain 5, since 69 & 31 = 5. Other names share a
        // chain, hence the name test.
        for (Symbol* m = t->st.memberTable[hash & 31]; m; m = m->hashNext) {
            if (!NamedAs(m, hash, name)) continue;
            std::uint8_t vis = m->memberFlags & 0x0F;
            // A strict private member is seen only from inside the type, any other private one
            // only from the declaring unit. A hidden member does not end the search: the chain and
            // then the ancestors may still hold a visible one.
            if ((vis & 0x03) == 0) {
                bool strict = vis == kVisStrictPrivate;
                bool seenFromInside = strict && context && IsContainedBy(context, t);
                if (!seenFromInside && (strict || DeclaringUnit(t) != DeclaringUnit(context))) continue;
            }
            if (IsOverloadedRoutine(m)) return m;
            CountMemberUse(m);
            AddReference(ImportTypeSymbol(GenericOrSelf(t)), m->memberNo, 0, 2);
            CheckAccess(m, nullptr);
            return m;
        }
        t = t->st.ancestor;
    }
    return nullptr;
}

// A type counts as contained by itself. Generic types are compared without their arguments, so
// TFoo<Integer> lies within any instance of TFoo. When no unit zone is open the hook answers, if
// it is set.
bool IsContainedBy(TypeRecord* type, TypeRecord* outer) {
    if (!outer) return false;
    if (!unitZone && lookupServices.exprIsContainedBy) return lookupServices.exprIsContainedBy(type, outer) != 0;
    for (TypeRecord* t = type; t; t = ContainerOf(t))
        if (t == outer || GenericOrSelf(t) == GenericOrSelf(outer)) return true;
    return false;
}

// Stricter than IsContainedBy: the type arguments must agree as well, and only outerType links are
// followed.
bool IsContainedByEx(TypeRecord* type, TypeRecord* outer, TypeReplaceList** /*replaceList*/) {
    if (!outer) return false;
    for (TypeRecord* t = type; t; t = t->outerType)
        if (SameGenericIdentity(t, outer)) return true;
    return false;
}

// Walks outwards from type and returns the innermost enclosing type that is base or derives from
// it, null if there is none. For an instance the result is its expanded record, not the record met
// on the way.
TypeRecord* GetContainingDescendantEx(TypeRecord* type, TypeRecord* base, TypeReplaceList** replaceList) {
    if (!base) return nullptr;
    if (base->form == kFormInstantiated)
        base = base->gen.genericType;
    else if (base->form == kFormHelper && base->st.cls.extendedType)
        base = base->st.cls.extendedType;
    if (!IsStructuredType(base)) InternalError("SY", kSyDescendantBaseForm);
    if (replaceList && *replaceList) {
        // A filled replace list is accepted only during instantiation; base is then translated by
        // it before the walk, so that it is compared in the instance's terms.
        if (!symtabState.instantiating) InternalError("SY", kSyDescendantReplaceList);
        if (lookupServices.applyTypeReplace) base = lookupServices.applyTypeReplace(replaceList, base);
    }
    for (TypeRecord* t = type; t; t = t->outerType) {
        TypeRecord* cur = t;
        if (cur->form == kFormInstantiated) {
            cur = ExpandInstantiatedType(cur, nullptr);
            if (!cur) InternalError("SY", kSyDescendantInstance);
        }
        if (TypesIdentical(cur, base) || TypeIsDerived(cur, base)) return cur;
    }
    return nullptr;
}

TypeRecord* GetContainingDescendant(TypeRecord* type, TypeRecord* base) {
    return GetContainingDescendantEx(type, base, nullptr);
}

// Symbols other than plain or forward routines come back unchanged. For a routine the generic
// original is preferred, and then the member of its declaring type that belongs to it; each step
// falls back to the result before it.
Symbol* FindGenericMethodSym(Symbol* sym) {
    if (sym->kind != kSymProc && sym->kind != kSymForwardProc) return sym;
    Symbol* origin = GetOrgGenericMethod(sym);
    Symbol* routine = origin ? origin : sym;
    TypeRecord* declaring = routine->type && routine->type->form == kFormProcedure ? routine->type->outerType : nullptr;
    if (declaring) {
        if (Symbol* member = FindMember(declaring, routine)) return member;
    }
    return routine;
}

Symbol* FindMethodInGenericType(Symbol* sym) {
    if (sym->kind < kSymMethod || sym->kind > kSymDestructor) return sym;
    TypeRecord* declaring = sym->type && sym->type->form == kFormProcedure ? sym->type->outerType : nullptr;
    // The container type stands in when the method's type is no procedure record or names no outer
    // type.
    if (!declaring) declaring = GetContainerType(sym);
    if (!declaring || !possibleGenericType[declaring->form] || !declaring->gen.genericType) return sym;
    TypeRecord* generic = declaring->gen.genericType;
    if (!lookupServices.findCorrespondingMemberSymLevel || !IsStructuredType(generic) || !IsStructuredType(declaring))
        return sym;
    // Pairs the member lists of the instance and its generic type to find the counterpart. Without
    // one the given symbol is returned, so callers need no null test.
    Symbol* g = lookupServices.findCorrespondingMemberSymLevel(sym, declaring->st.members, generic->st.members);
    return g ? g : sym;
}

// Until this has run, the symbol table's cacheHelper hook is not connected to CacheHelper.
void InitHelpers() { symtabServices.cacheHelper = CacheHelper; }
