// What the record codec needs of an end's object table and of the worker's scope map.
#pragma once

#include <cstdint>

#include "DbkTypes.h"

// An object of one end's table: the id it has on the wire and the kernel interface it stands for
// (on the server a stub and the kernel interface it serves, on the client a proxy and its own
// interface).
class RDbgObj {
public:
    virtual uint32_t getSrvId() const = 0;
    virtual void* getApi() const = 0;

protected:
    ~RDbgObj() = default;
};

// An end's table of numbered objects.
class RDbgObjMgr {
public:
    // The object under a wire id, or null.
    virtual RDbgObj* findObj(uint32_t id) = 0;
    // The object standing for a kernel interface pointer, or null.
    virtual RDbgObj* findObjByIntf(void* api) = 0;

protected:
    ~RDbgObjMgr() = default;
};

// The worker's map of kernel scope handles to the small ids that travel instead of them.
class RDbgScopeMap {
public:
    // A new id for the handle, every time it is asked.
    virtual uint32_t add(DbkScope scopeHandle) = 0;

protected:
    ~RDbgScopeMap() = default;
};
