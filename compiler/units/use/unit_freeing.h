#pragma once
// Freeing units, one at a time, by a predicate over the unit list or all together, leaving no
// pointer to them behind; and the free hooks through which clients outside the compiler learn
// of a unit's end (exported, with their chaining protocol).

#include "host_callbacks.h"

struct PtrHashedContainer;
struct UnitRecord;

using UnitFreeHook = void(QX_HOSTCALL*)(UnitRecord* unit);
using UnitFreeHookEx = void(QX_HOSTCALL*)(UnitRecord* unit, void* data);

// What a client of the extended hook keeps of the pair it replaced.
struct UnitFreeHookExSave {
    UnitFreeHookEx function;
    void* data;
};

extern "C" {
// Installs the simple hook; the previous one, which a chaining client calls from its own.
UnitFreeHook QX_HOSTCALL SetUnitFreeHook(UnitFreeHook hook);
void QX_HOSTCALL CallNextUnitFreeHook(UnitFreeHook previous, UnitRecord* unit);
// Saves the current pair in the client's record and installs the new one.
void QX_HOSTCALL SetUnitFreeHookEx(UnitFreeHookEx hook, void* data, UnitFreeHookExSave* save);
void QX_HOSTCALL RestoreUnitFreeHookEx(const UnitFreeHookExSave* save);
void QX_HOSTCALL CallNextUnitFreeHookEx(const UnitFreeHookExSave* save, UnitRecord* unit);
}

// The simple hook, then the extended one.
void CallUnitFreeHook(UnitRecord* unit);

// What freeing tells the other parts of the compiler, and the compile contexts of the engine.
// Every hook may be null: then nothing is told, and a unit has no compile context.
struct UnitFreeServices {
    void (*notifyHelperTypes)(UnitRecord* unit);
    void (*unitFinishCG)(UnitRecord* unit);
    // The unit's own imports unlinked.
    void (*unlinkImports)(UnitRecord* unit);
    // The unit's compile context taken off it and made current; the previous current one.
    void* (*detachCompileContext)(UnitRecord* unit, void** previous);
    void (*switchCompileContext)(void* context);
    // Every reference to the unit dropped from the compile contexts and their stacks.
    void (*clearContextReferences)(UnitRecord* unit);
    void (*finalizeCompileContext)(void* context);
    // Calls fn(unit, arg) for the unit of every compile context in the list and the stacks.
    void (*forEachContextUnit)(void (*fn)(UnitRecord* unit, void* arg), void* arg);
    void (*cleanupCompStack)();
};
extern UnitFreeServices unitFreeServices;

// Returns the unit's former successor; a unit outside the unit list is not freed. A unit without
// zone is internal error U.
UnitRecord* UnitFree(UnitRecord* unit);
// Frees every unit for which predicate(unit, argument) is non-zero; units that stay lose their
// links to them (to be made again on their next use).
void UnitsFreeWithPredicate(int (*predicate)(UnitRecord* unit, void* argument), void* argument);
int ContainerPred(UnitRecord* unit, void* set);
void UnitFreeAll();
// Frees every unit in state 5 (not needed).
void FreeUnitsNotNeeded();

// Library reset: no hooks, no services.
void ResetUnitFreeing();
