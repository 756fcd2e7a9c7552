// The shared-symbol table.

#include "shared_symbols.h"

#include <unordered_map>

#include "assignment_compatibility.h"
#include "attributes.h"
#include "lookup_services.h"
#include "members.h"
#include "name_hash.h"
#include "needed_symbols.h"
#include "overload_sets.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"

namespace {

std::unordered_map<std::uint32_t, SharedSymbolRecord*> sharedSymbolMap;

// The type record that stands for a declaring type in the hash: the generic type of an instance.
TypeRecord* KeyType(TypeRecord* t) {
    if (!t) return nullptr;
    if (t->form == kFormInstantiated) return GenericOfInstance(t);
    if (possibleGenericType[t->form] && t->gen.genericType) return t->gen.genericType;
    if (t->typeSym && t->typeSym->type) return t->typeSym->type;
    return t;
}

std::uint32_t ContainerKey(const Symbol* sym) {
    TypeRecord* t = sym->kind == kSymType ? sym->type : GetContainerType(sym);
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(KeyType(t)));
}

std::uint8_t KindOf(const Symbol* sym) {
    return sym->kind == kSymForwardProc ? static_cast<std::uint8_t>(kSymProc) : sym->kind;
}

std::uint32_t HashOf(const Symbol* sym) {
    return 37u * (71u * ContainerKey(sym) + KindOf(sym)) + HashName32(sym->name);
}

int Rank(const Symbol* sym, const UnitRecord* unit) {
    return (UnitLinkedIntoImage(unit) ? 2 : 0) + ((sym->flags & kLinkSymPreferred) ? 1 : 0);
}

bool IsFunction(const TypeRecord* routine) { return routine && routine->proc.resultType; }

// The generic type a declaring type is an instance of, or null when it is none.
TypeRecord* InstanceGeneric(TypeRecord* t) {
    if (t->form == kFormInstantiated) return GenericOfInstance(t);
    return possibleGenericType[t->form] ? t->gen.genericType : nullptr;
}

// The member of the generic type that stands where a routine of an instance stands.
Symbol* GenericLevelMember(Symbol* routine, TypeRecord* instance, TypeRecord* generic) {
    if (!lookupServices.findCorrespondingMemberSymLevel || !IsStructuredType(instance) || !IsStructuredType(generic))
        return nullptr;
    Symbol* member = FindMember(instance, routine);
    return member ? lookupServices.findCorrespondingMemberSymLevel(member, instance->st.members, generic->st.members)
                  : nullptr;
}

// Two routines of two units that are one routine: the same symbol or type, or declared by no
// type, by types that are not instances, or by instances of one generic type where they stand
// for one member of it. An instance of a generic routine is compared through its origin.
bool IdenticalProcSym(Symbol* a, Symbol* b) {
    Symbol* originA = GetOrgGenericMethod(a);
    Symbol* originB = GetOrgGenericMethod(b);
    if (!originA != !originB) return false;
    if (originA) {
        a = originA;
        b = originB;
    }
    if (a == b || a->type == b->type) return true;
    TypeRecord* ca = GetContainerType(a);
    TypeRecord* cb = GetContainerType(b);
    if (!ca && !cb) return true;
    if (!ca || !cb) return false;
    TypeRecord* ga = InstanceGeneric(ca);
    TypeRecord* gb = InstanceGeneric(cb);
    if (!ga && !gb) return true;
    if (!ga || !gb || ga != gb) return false;
    // Two overloads of an instance can take the same parameters once the type arguments are in:
    // only the generic type tells them apart.
    Symbol* ma = GenericLevelMember(a, ca, ga);
    Symbol* mb = GenericLevelMember(b, cb, gb);
    if (!ma || !mb) return false;
    if (ma == mb) return true;
    if (!ma->type || !mb->type || !IdenticalParLists(ma->type, mb->type)) return false;
    return !(IsFunction(ma->type) || IsFunction(mb->type)) || IdenticalResultType(ma->type, mb->type);
}

}  // namespace

bool IdenticalMember(Symbol* a, Symbol* b) {
    if (KindOf(a) != KindOf(b) || a->hash != b->hash || NameCmp(a->name, b->name) != 0) return false;
    if (a->type == b->type) return true;
    bool routines = KindOf(a) == kSymProc;
    if (!routines) {
        if (a->type && b->type && IdenticalTypes(a->type, b->type)) return true;
        TypeRecord* ca = GetContainerType(a);
        TypeRecord* cb = GetContainerType(b);
        return ca && cb && IdenticalTypes(ca, cb);
    }
    if (!a->type || !b->type || !IdenticalParLists(a->type, b->type)) return false;
    if ((IsFunction(a->type) || IsFunction(b->type)) && !IdenticalResultType(a->type, b->type)) return false;
    return IdenticalProcSym(a, b);
}

void InitSharedSymbolTable() {
    for (auto& [hash, head] : sharedSymbolMap) {
        while (head) {
            SharedSymbolRecord* next = head->next;
            while (head->occurrences) {
                SharedOccurrence* o = head->occurrences->next;
                delete head->occurrences;
                head->occurrences = o;
            }
            delete head;
            head = next;
        }
    }
    sharedSymbolMap.clear();
}

void EnterSharedSymbol(Symbol* sym, UnitRecord* unit) {
    std::uint32_t hash = HashOf(sym);
    SharedSymbolRecord*& head = sharedSymbolMap[hash];
    SharedSymbolRecord* rec = head;
    for (; rec; rec = rec->next) {
        Symbol* known = rec->primary ? rec->primary : rec->occurrences->symbol;
        if (IdenticalMember(known, sym)) break;
    }
    if (!rec) {
        rec = new SharedSymbolRecord{head, nullptr, hash, nullptr, nullptr};
        head = rec;
    }
    SharedOccurrence** tail = &rec->occurrences;
    while (*tail) tail = &(*tail)->next;
    *tail = new SharedOccurrence{nullptr, sym, unit};
    if (sym->extraFlags & kLinkSymNoPrimary) return;
    // On equal rank the copy met first stays.
    if (!rec->primary || Rank(sym, unit) > Rank(rec->primary, rec->primaryUnit)) {
        rec->primary = sym;
        rec->primaryUnit = unit;
    }
}

void GatherSharedSymbols() {
    auto gather = [](UnitRecord* u) {
        for (Symbol* s = UnitSymbolList(u); s; s = s->next)
            if (s->extraFlags & kSymExShared) EnterSharedSymbol(s, u);
    };
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->flags & kUnitMain) gather(u);
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (u->flags & kUnitMain) continue;
        // The unit that stands for its own package carries nothing of its own.
        if ((u->flags & kUnitInPackage) && u->packageName && u->unitSym &&
            NameCmp(u->packageName, u->unitSym->name) == 0)
            continue;
        gather(u);
    }
}

SharedSymbolRecord* FindSharedSymbol(const Symbol* sym) {
    auto it = sharedSymbolMap.find(HashOf(sym));
    if (it == sharedSymbolMap.end()) return nullptr;
    for (SharedSymbolRecord* rec = it->second; rec; rec = rec->next)
        for (SharedOccurrence* o = rec->occurrences; o; o = o->next)
            if (o->symbol == sym) return rec;
    return nullptr;
}

Symbol* SharedPrimaryOf(Symbol* sym) {
    if (!(sym->extraFlags & kSymExShared)) return sym;
    SharedSymbolRecord* rec = FindSharedSymbol(sym);
    return rec && rec->primary ? rec->primary : sym;
}

void SharedSymbolSetPrimarySymbols() {
    for (auto& [hash, head] : sharedSymbolMap)
        for (SharedSymbolRecord* rec = head; rec; rec = rec->next)
            if (!rec->primary) {
                rec->primary = rec->occurrences->symbol;
                rec->primaryUnit = rec->occurrences->unit;
            }
}

void SharedSymbolSetSymbolAddrs() {
    for (auto& [hash, head] : sharedSymbolMap) {
        for (SharedSymbolRecord* rec = head; rec; rec = rec->next) {
            if (!rec->primary) continue;
            for (SharedOccurrence* o = rec->occurrences; o; o = o->next) {
                if (o->symbol == rec->primary) continue;
                if ((o->unit->flags & kUnitInPackage) && (o->symbol->extraFlags & kLinkSymExported)) continue;
                o->symbol->value = rec->primary->value;
            }
        }
    }
}
