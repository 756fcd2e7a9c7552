// Unit freeing and the unit free hooks.

#include "unit_freeing.h"

#include "diagnostics.h"
#include "generic_instances.h"
#include "import_links.h"
#include "lookup_services.h"
#include "memo_cache.h"
#include "memory.h"
#include "pointer_containers.h"
#include "symbol.h"
#include "unit.h"
#include "unit_file_names.h"
#include "unit_list.h"

UnitFreeServices unitFreeServices = {};

namespace {

UnitFreeHook unitFreeHook = nullptr;
UnitFreeHookExSave unitFreeHookEx = {nullptr, nullptr};

constexpr int kUUnitWithoutZone = 102;

// Steps 2 to 4 of freeing: caches, the free hooks and the other parts of the compiler told.
void AnnounceUnitFree(UnitRecord* unit) {
    CacheInvalidateRef(unit);
    // The unit's record may be the next unit's: nothing of this one may be found under it.
    ForgetGenericsOfUnit(unit);
    CallUnitFreeHook(unit);
    if (unitFreeServices.notifyHelperTypes) unitFreeServices.notifyHelperTypes(unit);
    if (unitFreeServices.unitFinishCG) unitFreeServices.unitFinishCG(unit);
}

void* DetachContext(UnitRecord* unit, void** previous) {
    *previous = nullptr;
    return unitFreeServices.detachCompileContext ? unitFreeServices.detachCompileContext(unit, previous) : nullptr;
}

// The unit's zone disposed: it is the record itself.
void DisposeUnitZone(UnitRecord* unit) {
    HZDesc* zone = unit->zone;
    if (!zone) InternalError("U", kUUnitWithoutZone);
    if (unitZone == zone) unitZone = nullptr;
    HZDispose(zone);
}

// The unit's temporary zone and its compile context finished; the previous context current again.
void FinishContext(HZDesc* tmpZone, void* context, void* previous) {
    if (tmpZone) {
        if (utmpZone == tmpZone) utmpZone = nullptr;
        HZDispose(tmpZone);
    }
    if (context && unitFreeServices.finalizeCompileContext) unitFreeServices.finalizeCompileContext(context);
    if (unitFreeServices.switchCompileContext)
        unitFreeServices.switchCompileContext(previous == context ? nullptr : previous);
}

struct FreeingPass {
    int (*predicate)(UnitRecord*, void*);
    void* argument;
    PtrHashedContainer* affected;
};

// A staying unit's links to units about to go are dropped; a unit that no longer counts as
// linked is noted as affected.
void UnlinkImportsToFreed(UnitRecord* unit, void* arg) {
    auto* pass = static_cast<FreeingPass*>(arg);
    if (pass->predicate(unit, pass->argument)) return;
    UnlinkImportsFromUnitAll(unit, pass->predicate, pass->argument, pass->affected);
}

int UnlinkAllImportsOf(void*, void* item, void*) {
    for (Symbol* imp = static_cast<UnitRecord*>(item)->unitSyms; imp; imp = imp->next) {
        imp->value = 0;
        imp->flags |= kUnitImportRelink;
    }
    return 1;
}

}  // namespace

UnitFreeHook QX_HOSTCALL SetUnitFreeHook(UnitFreeHook hook) {
    UnitFreeHook previous = unitFreeHook;
    unitFreeHook = hook;
    return previous;
}

void QX_HOSTCALL CallNextUnitFreeHook(UnitFreeHook previous, UnitRecord* unit) {
    if (previous) previous(unit);
}

void QX_HOSTCALL SetUnitFreeHookEx(UnitFreeHookEx hook, void* data, UnitFreeHookExSave* save) {
    *save = unitFreeHookEx;
    unitFreeHookEx = {hook, data};
}

void QX_HOSTCALL RestoreUnitFreeHookEx(const UnitFreeHookExSave* save) { unitFreeHookEx = *save; }

void QX_HOSTCALL CallNextUnitFreeHookEx(const UnitFreeHookExSave* save, UnitRecord* unit) {
    if (save && save->function) save->function(unit, save->data);
}

void CallUnitFreeHook(UnitRecord* unit) {
    if (unitFreeHook) unitFreeHook(unit);
    if (unitFreeHookEx.function) unitFreeHookEx.function(unit, unitFreeHookEx.data);
}

UnitRecord* UnitFree(UnitRecord* unit) {
    UnitRecord* next = unit->next;
    if (!KillUnit(unit)) return next;
    AnnounceUnitFree(unit);
    if (unitFreeServices.unlinkImports) unitFreeServices.unlinkImports(unit);
    void* previous;
    void* context = DetachContext(unit, &previous);
    HZDesc* tmpZone = unit->tmpZone;
    DisposeUnitZone(unit);
    if (unitFreeServices.clearContextReferences) unitFreeServices.clearContextReferences(unit);
    FinishContext(tmpZone, context, previous);
    return next;
}

void UnitsFreeWithPredicate(int (*predicate)(UnitRecord* unit, void* argument), void* argument) {
    FreeingPass pass{predicate, argument, NewPtrHashedContainer(&MemAllocator)};
    for (UnitRecord* u = unitList; u; u = u->next)
        if (!u->compileContext) UnlinkImportsToFreed(u, &pass);
    if (unitFreeServices.forEachContextUnit) unitFreeServices.forEachContextUnit(UnlinkImportsToFreed, &pass);
    IterateItemsInPtrHashedContainer(pass.affected, UnlinkAllImportsOf, nullptr);
    DisposePtrHashedContainer(pass.affected);

    for (UnitRecord *u = unitList, *next; u; u = next) {
        next = u->next;
        if (!predicate(u, argument)) continue;
        KillUnit(u);
        u->next = nullptr;
        AnnounceUnitFree(u);
        void* previous;
        void* context = DetachContext(u, &previous);
        HZDesc* tmpZone = u->tmpZone;
        if (unitFreeServices.clearContextReferences) unitFreeServices.clearContextReferences(u);
        DisposeUnitZone(u);
        FinishContext(tmpZone, context, previous);
    }
}

int ContainerPred(UnitRecord* unit, void* set) {
    return IsContainedInPtrHashedContainer(static_cast<PtrHashedContainer*>(set), unit) ? 1 : 0;
}

void UnitFreeAll() {
    if (unitList) {
        PtrHashedContainer* all = NewPtrHashedContainer(&MemAllocator);
        for (UnitRecord* u = unitList; u; u = u->next) EnterPtrHashedContainer(all, u);
        UnitsFreeWithPredicate(ContainerPred, all);
        DisposePtrHashedContainer(all);
    }
    if (unitFreeServices.cleanupCompStack) unitFreeServices.cleanupCompStack();
    systemUnit = sysinitUnit = nullptr;
    DeleteUnitFileNames();
}

void FreeUnitsNotNeeded() {
    for (UnitRecord* u = unitList; u;) u = u->state == kUnitStateNotNeeded ? UnitFree(u) : u->next;
}

void ResetUnitFreeing() {
    unitFreeHook = nullptr;
    unitFreeHookEx = {nullptr, nullptr};
    unitFreeServices = {};
}
