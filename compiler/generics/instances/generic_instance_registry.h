#pragma once
// The generic instances of the unit being compiled: each instance is made once and found again for
// identical arguments, remembered in creation order and per generic, with the state it was asked in
// (made, or to be instantiated at the next flush) and a pending marker at the earliest record that
// may still have to be instantiated, so that a flush does not walk instances already done.

#include <cstdint>
#include <unordered_map>
#include <vector>

struct Symbol;
struct TypeList;
struct TypeRecord;
struct UnitRecord;

enum : std::uint8_t {
    kGenInstMade = 1,
    kGenInstToInstantiate = 2,
    // Made for the temporary type parameters of an implementation heading; never instantiated.
    kGenInstTemporary = 3,
};

struct GenInstRec {
    GenInstRec* next;             // creation order
    GenInstRec* nextSameGeneric;  // the other instances of the same generic
    GenInstRec* nextPending;      // the next record that may still have to be instantiated
    std::int32_t id;
    TypeRecord* instance;
    std::uint8_t state;
};

struct GenInstRegistry {
    UnitRecord* unit;
    GenInstRec* head;
    GenInstRec* tail;
    GenInstRec* pending;
    std::int32_t nextId;
    std::unordered_map<const TypeRecord*, GenInstRec*> firstOfGeneric;
    std::unordered_map<const TypeRecord*, GenInstRec*> ofInstance;
    std::unordered_map<const TypeRecord*, GenInstRec*> ofConcrete;
    // The unit's own copies of class-reference types of generics, and its anonymous generic types.
    std::vector<TypeRecord*> classRefs;
    std::vector<TypeRecord*> anonymousGenericTypes;
    // Routine instances of a unit read from its image whose generic routine could not be found yet.
    std::vector<Symbol*> originsPending;
};

// The registry of the current unit. Each unit has its own, kept while other units compile in
// between, and started empty when the symbol tables start the unit.
GenInstRegistry* CurrentGenInstRegistry();
// The registry of the given unit, made empty on first use.
GenInstRegistry* GenInstRegistryOf(UnitRecord* unit);
// Empties the registry for the current unit.
void StartGenInstRegistry();
// Forgets the registries of every unit (their records went with the unit zones).
void ForgetGenInstRegistries();
// Forgets one unit's registry: the unit is freed, and its record may be the next unit's.
void ForgetGenInstRegistry(const UnitRecord* unit);
GenInstRec* FindGenInstRec(const TypeRecord* instance);
// Visits the instances a unit made, in creation order (none for a unit that made none).
void ForEachGenInstOfUnit(UnitRecord* unit, void (*visit)(TypeRecord* instance));
// Enters an instance of a unit read from its image in the unit's list, once, after those entered
// before it: so that the unit written again lists the same instances.
void AddGenInstOfUnit(UnitRecord* unit, TypeRecord* instance);
// Visits the implementation symbols of the methods, constructors and destructors of a unit's
// instantiated types that are still forward declarations, in creation order of the instances.
void ForEachGenInstForwardRoutine(UnitRecord* unit, void (*visit)(Symbol* routine, void* data), void* data);
// Records the concrete type an instance of the current unit was instantiated to.
void EnterGenInstConcreteType(const TypeRecord* instance, const TypeRecord* concrete);
GenInstRec* FindGenInstRecOfConcrete(const TypeRecord* concrete);
// True when a and b are two different instances this unit made for full argument lists: the
// registry makes each such instance once, so they cannot be the same instance.
bool AreDistinctRegisteredInstances(const TypeRecord* a, const TypeRecord* b);

// The instance of generic over args in the given state; with params, a partly open instance that
// carries them, always new and never found again.
TypeRecord* MakeGenericInstTypeCore(TypeRecord* generic, Symbol* params, TypeList* args, std::uint8_t state);
// Moves the pending marker back to rec when rec is earlier and not yet instantiated.
void UpdateUninstantiatedTypeMarker(GenInstRec* rec);
// Raises a registered instance of the current unit to the given state.
void UpdateInstantiatedTypeFlagCore(TypeRecord* instance, std::uint8_t state);
