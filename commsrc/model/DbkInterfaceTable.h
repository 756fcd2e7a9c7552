// The interface table: every interface of the object model with its id, its base and its
// methods in slot order, for code that has to know them at run time (traces, the remote
// protocol's method codes, checks of proxies and stubs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ComPlatform.h"

struct DbkInterfaceInfo {
    const char* name;
    const IID* iid;
    const char* baseName;        // "IUnknown" for the roots
    uint32_t firstSlot;          // the first own method's slot: the base's slot count
    uint32_t nMethods;           // own methods
    const char* const* methods;  // own method names, in slot order

    uint32_t slotCount() const { return firstSlot + nMethods; }
    // The slot of an own method, or -1.
    int slotOf(const char* method) const;
    const DbkInterfaceInfo* base() const;  // null for a root
};

// All interfaces, bases before the interfaces derived from them.
const DbkInterfaceInfo* dbkInterfaces();
size_t dbkInterfaceCount();

const DbkInterfaceInfo* dbkFindInterface(const char* name);
const DbkInterfaceInfo* dbkFindInterface(REFIID iid);

// The name of the method in a slot of an interface, looking through its bases; null for
// slots 0-2 and beyond the interface.
const char* dbkMethodAtSlot(const DbkInterfaceInfo& itf, uint32_t slot);
