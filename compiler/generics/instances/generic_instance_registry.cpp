// The current unit's registry of generic instances.

#include "generic_instance_registry.h"

#include <cstdint>
#include <memory>

#include "generic_identity.h"
#include "instance_arg_identity.h"
#include "local_class_refs.h"

#include "diagnostics.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

// Keeps, for each unit, the list of generic instances it made and the indexes that find them by
// generic, by instance record and by concrete type. MakeGenericInstTypeCore returns a matching
// instance or creates and links a new one. Requests to instantiate raise a record's state and may
// move the pending marker back, so that a flush starts early enough. The record lookups work on
// the current unit's registry, so the current unit must be set before they are called.
std::unordered_map<const UnitRecord*, std::unique_ptr<GenInstRegistry>> genInstRegistries;
// Remembers the last registry looked up, to spare the map search. It does not own the registry, so
// it has to be cleared before that registry is erased.
GenInstRegistry* lastGenInstRegistry = nullptr;

// The generic an instance is recorded under: the definition itself, as the current unit sees it.
TypeRecord* RegistryGenericOf(TypeRecord* generic) {
    // An instance is replaced by its generic first, so both lead to the same key in
    // firstOfGeneric.
    if (generic && generic->form == kFormInstantiated) generic = generic->gen.genericType;
    if (generic && generic->typeSym && generic->typeSym->level <= 0) {
        // When the import yields no symbol, the given record stays the key.
        if (Symbol* local = ImportTypeSymbol(generic)) generic = local->type;
    } else if (generic && generic->form == kFormClassRef) {
        generic = MakeLocalClassRefType(generic);
    }
    return generic;
}

// Arguments are compared pairwise in order, and lists of different length do not match.
bool RegistryArgsMatch(const TypeList* a, const TypeList* b) {
    for (; a && b; a = a->next, b = b->next)
        if (!IdenticalTypeArgTypes(a->type, b->type)) return false;
    return !a && !b;
}

// The record a flush starts from: the pending marker, or the first record made.
GenInstRec* RegistryFlushStart(const GenInstRegistry* r) { return r->pending ? r->pending : r->head; }

void RaiseGenInstRec(GenInstRec* rec, std::uint8_t state) {
    // The only change made is to the to-be-instantiated state. Other requests leave the record
    // alone, so a state is never lowered, and repeating a request does nothing.
    if (rec->state == kGenInstToInstantiate || state != kGenInstToInstantiate) return;
    rec->state = kGenInstToInstantiate;
    UpdateUninstantiatedTypeMarker(rec);
}

}  // namespace

GenInstRegistry* CurrentGenInstRegistry() { return GenInstRegistryOf(symtabState.curUnit); }

GenInstRegistry* GenInstRegistryOf(UnitRecord* unit) {
    if (lastGenInstRegistry && lastGenInstRegistry->unit == unit) return lastGenInstRegistry;
    // Indexing the map creates an empty slot for a unit seen for the first time. The registry
    // lives behind a pointer, so its address stays valid when the map grows.
    std::unique_ptr<GenInstRegistry>& slot = genInstRegistries[unit];
    if (!slot) {
        slot = std::make_unique<GenInstRegistry>();
        slot->unit = unit;
    }
    lastGenInstRegistry = slot.get();
    return lastGenInstRegistry;
}

void StartGenInstRegistry() {
    GenInstRegistry& r = *CurrentGenInstRegistry();
    // The registry object is kept and only emptied, so pointers to it, including the remembered
    // one, remain valid. Ids start again from 0 along with the list.
    r.head = r.tail = r.pending = nullptr;
    r.nextId = 0;
    r.firstOfGeneric.clear();
    r.ofInstance.clear();
    r.ofConcrete.clear();
    r.classRefs.clear();
    r.anonymousGenericTypes.clear();
    r.originsPending.clear();
}

void ForgetGenInstRegistries() {
    lastGenInstRegistry = nullptr;
    genInstRegistries.clear();
}

void ForgetGenInstRegistry(const UnitRecord* unit) {
    // Must come before the erase. Otherwise a later unit record at the same address would match
    // the remembered pointer and get a destroyed registry.
    if (lastGenInstRegistry && lastGenInstRegistry->unit == unit) lastGenInstRegistry = nullptr;
    genInstRegistries.erase(unit);
}

void ForEachGenInstOfUnit(UnitRecord* unit, void (*visit)(TypeRecord* instance)) {
    // A plain find is used so that visiting a unit without instances does not create a registry
    // for it.
    auto it = genInstRegistries.find(unit);
    if (it == genInstRegistries.end()) return;
    // A temporary instance stands for an implementation heading's own repeated parameters, which
    // no declaration of the unit keeps: it is not one of the unit's instances.
    for (GenInstRec* rec = it->second->head; rec; rec = rec->next)
        if (rec->state != kGenInstTemporary) visit(rec->instance);
}

void AddGenInstOfUnit(UnitRecord* unit, TypeRecord* instance) {
    if (!unit || !instance) return;
    GenInstRegistry* r = GenInstRegistryOf(unit);
    // The image names an instance both by its entry and in the unit's list of them.
    if (r->ofInstance.count(instance)) return;
    auto* rec = static_cast<GenInstRec*>(NewAlloc(static_cast<std::int32_t>(sizeof(GenInstRec))));
    rec->instance = instance;
    // Entered as made, without touching the pending marker or firstOfGeneric, so the search in
    // MakeGenericInstTypeCore does not return this record through this entry.
    rec->state = kGenInstMade;
    rec->id = r->nextId++;
    if (r->tail) r->tail->next = rec;
    r->tail = rec;
    if (!r->head) r->head = rec;
    r->ofInstance.emplace(instance, rec);
}

void ForEachGenInstForwardRoutine(UnitRecord* unit, void (*visit)(Symbol* routine, void* data), void* data) {
    auto it = genInstRegistries.find(unit);
    if (it == genInstRegistries.end()) return;
    for (GenInstRec* rec = it->second->head; rec; rec = rec->next) {
        TypeRecord* concrete = rec->instance->inst.resolved;
        // Instances with no concrete type yet are passed over, and the member list is read only
        // for structured forms.
        if (!concrete || !(typeDesc[concrete->form] & kTdStructured)) continue;
        for (Symbol* m = concrete->st.members; m; m = m->next) {
            // Relies on the symbol kinds for methods, constructors and destructors lying together,
            // from kSymMethod to kSymDestructor.
            if (m->kind < kSymMethod || m->kind > kSymDestructor) continue;
            // A member routine's value is its implementation symbol.
            auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
            if (impl && impl->kind == kSymForwardProc) visit(impl, data);
        }
    }
}

void EnterGenInstConcreteType(const TypeRecord* instance, const TypeRecord* concrete) {
    // An instance not registered in the current unit is ignored. A second entry for the same
    // concrete type replaces the first.
    if (GenInstRec* rec = FindGenInstRec(instance)) CurrentGenInstRegistry()->ofConcrete[concrete] = rec;
}

GenInstRec* FindGenInstRecOfConcrete(const TypeRecord* concrete) {
    GenInstRegistry* r = CurrentGenInstRegistry();
    auto it = r->ofConcrete.find(concrete);
    return it == r->ofConcrete.end() ? nullptr : it->second;
}

bool AreDistinctRegisteredInstances(const TypeRecord* a, const TypeRecord* b) {
    if (a == b || !a || !b || a->form != kFormInstantiated || b->form != kFormInstantiated) return false;
    // Partly open instances are made anew on each request, so two different records of that sort
    // prove nothing. False therefore means not known to be distinct, and does not mean the same.
    if (a->gen.typeParams || b->gen.typeParams) return false;
    GenInstRec* ra = FindGenInstRec(a);
    GenInstRec* rb = FindGenInstRec(b);
    return ra && rb && ra->instance == a && rb->instance == b;
}

GenInstRec* FindGenInstRec(const TypeRecord* instance) {
    GenInstRegistry* r = CurrentGenInstRegistry();
    auto it = r->ofInstance.find(instance);
    return it == r->ofInstance.end() ? nullptr : it->second;
}

void UpdateUninstantiatedTypeMarker(GenInstRec* rec) {
    GenInstRegistry* r = CurrentGenInstRegistry();
    GenInstRec* marker = RegistryFlushStart(r);
    // Nothing moves if the flush already starts at or before rec, or if rec is already
    // instantiated. With no pending marker the head counts as the start.
    if ((marker && rec->id >= marker->id) || rec->instance->inst.resolved) return;
    r->pending = rec;
    // Each record from rec up to the former marker leads to the next one still to be instantiated.
    for (GenInstRec* x = rec; x && x != marker; x = x->next) {
        // Example: the marker is at id 4, id 2 is raised and id 3 is already resolved. The marker
        // moves to 2, and the search from 2 skips 3 and stops at 4, so 2 leads to 4. Record 3 also
        // gets 4, after which the walk ends at the old marker.
        GenInstRec* n = x->next;
        while (n && n != marker && n->instance->inst.resolved) n = n->next;
        x->nextPending = n;
    }
}

TypeRecord* MakeGenericInstTypeCore(TypeRecord* generic, Symbol* params, TypeList* args, std::uint8_t state) {
    GenInstRegistry* r = CurrentGenInstRegistry();
    // Has to precede the lookup, because the map is keyed by the generic as the current unit sees
    // it.
    generic = RegistryGenericOf(generic);
    auto first = r->firstOfGeneric.find(generic);
    // A request with parameters skips the search and always makes a new record.
    if (!params && first != r->firstOfGeneric.end()) {
        for (GenInstRec* rec = first->second; rec; rec = rec->nextSameGeneric) {
            // A partly open instance belongs to the one declaration that made it.
            if (rec->instance->gen.typeParams || !RegistryArgsMatch(rec->instance->gen.typeArgs, args)) continue;
            // A found instance may have been made earlier without being asked for instantiation,
            // so the new request is applied to it before it is returned.
            RaiseGenInstRec(rec, state);
            return rec->instance;
        }
    }
    TypeRecord* instance = NewGenericInstType(generic, args);
    instance->gen.typeParams = params;
    auto* rec = static_cast<GenInstRec*>(NewAlloc(static_cast<std::int32_t>(sizeof(GenInstRec))));
    rec->instance = instance;
    rec->state = state;
    rec->id = r->nextId++;
    if (r->tail) {
        // The old tail is linked in both chains, so a flush that has reached it also finds the new
        // record.
        r->tail->next = rec;
        r->tail->nextPending = rec;
    }
    r->tail = rec;
    if (!r->head) r->head = rec;
    if (!r->pending) r->pending = rec;
    if (first != r->firstOfGeneric.end()) {
        // The new record goes in directly after the first one, which needs no walk and leaves the
        // map entry unchanged. Making A, B and C in turn gives the chain A, C, B.
        rec->nextSameGeneric = first->second->nextSameGeneric;
        first->second->nextSameGeneric = rec;
    } else {
        r->firstOfGeneric.emplace(generic, rec);
    }
    r->ofInstance.emplace(instance, rec);
    return instance;
}

void UpdateInstantiatedTypeFlagCore(TypeRecord* instance, std::uint8_t state) {
    GenInstRec* rec = FindGenInstRec(instance);
    // The instance must already be registered in the current unit; otherwise this is an internal
    // error and not a request to register it.
    if (!rec || rec->instance != instance) InternalError("G", kGInstanceNotRegistered);
    RaiseGenInstRec(rec, state);
}
