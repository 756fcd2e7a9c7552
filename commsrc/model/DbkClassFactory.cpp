#include "DbkClassFactory.h"

#include <new>

#include "DbkGuid.h"
#include "DbkTrace.h"

std::atomic<int32_t> DbkCFactory::s_cLocks{0};

DbkCFactory::DbkCFactory(const DbkClassEntry& entry) : _entry(entry) {}

HRESULT DBK_CALL DbkCFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // Aggregation is offered only to an outer object that asks for the inner unknown.
    if (outer && !IsEqualIID(iid, IID_IUnknown)) {
        *out = nullptr;
        return CLASS_E_NOAGGREGATION;
    }
    DbkCom* obj = nullptr;
    HRESULT hr = _entry.create(outer, &obj);
    if (SUCCEEDED(hr) && !obj) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = obj->Init();
    if (SUCCEEDED(hr))
        hr = obj->innerUnknown()->QueryInterface(iid, out);
    else
        *out = nullptr;
    // The creation reference: a client that got an interface now holds the only one, and an
    // object that failed goes here.
    if (obj) obj->innerUnknown()->Release();
    return hr;
}

HRESULT DBK_CALL DbkCFactory::LockServer(BOOL lock) {
    if (lock)
        ++s_cLocks;
    else
        --s_cLocks;
    return S_OK;
}

void* DbkCFactory::qi(REFIID iid) {
    if (IsEqualIID(iid, IID_IClassFactory)) return static_cast<IClassFactory*>(this);
    return nullptr;
}

HRESULT DbkCFactory::GetClassObject(const DbkClassTable& table, REFCLSID clsid, REFIID iid, void** out) {
    dbkReportVersion();
    DBK_ENTRY_TRACE(scope);
    scope.trace("DllGetClassObject");
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    for (int i = 0; i < table.count; ++i) {
        const DbkClassEntry& entry = table.entries[i];
        if (!dbkGuidEqual(*entry.clsid, clsid)) continue;
        DbkCFactory* factory = new (std::nothrow) DbkCFactory(entry);
        if (!factory) return E_OUTOFMEMORY;
        *out = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DbkCFactory::CanUnloadNow() { return DbkCom::activeComponents() == 0 && s_cLocks.load() <= 0 ? S_OK : S_FALSE; }
