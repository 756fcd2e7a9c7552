// The in-process server shell: the class table, the class factory and the server-wide
// counters behind the library's DllGetClassObject / DllCanUnloadNow / DllRegisterServer /
// DllUnregisterServer.
#pragma once

#include <atomic>
#include <cstdint>

#include "ComImpl.h"

// Makes a new object of a class: its DbkCom part with the creation reference.
using DbkCreateFn = HRESULT (*)(IUnknown* outer, DbkCom** out);

struct DbkClassEntry {
    const CLSID* clsid;
    DbkCreateFn create;
    const char* description;
    const char* progId;    // null: none
    const char* viProgId;  // version-independent ProgID; null: none
    bool testingOnly;      // registered only when VESSIK_REGCOMPAT is set
};

struct DbkClassTable {
    const DbkClassEntry* entries;
    int count;
};

class DbkCFactory : public IClassFactory, public ComImpl {
public:
    explicit DbkCFactory(const DbkClassEntry& entry);

    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override { return ComImpl::QueryInterface(iid, out); }
    ULONG DBK_CALL AddRef() override { return ComImpl::AddRef(); }
    ULONG DBK_CALL Release() override { return ComImpl::Release(); }

    HRESULT DBK_CALL CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT DBK_CALL LockServer(BOOL lock) override;
    void* qi(REFIID iid) override;

    const DbkClassEntry& entry() const { return _entry; }

    // The library entry points over a class table.
    static HRESULT GetClassObject(const DbkClassTable& table, REFCLSID clsid, REFIID iid, void** out);
    static HRESULT CanUnloadNow();
#ifdef _WIN32
    static HRESULT RegisterAll(const DbkClassTable& table, HMODULE module);
    static HRESULT UnregisterAll(const DbkClassTable& table);
#endif

    // Held by IClassFactory::LockServer.
    static std::atomic<int32_t> s_cLocks;

private:
    const DbkClassEntry& _entry;
};
