// The session class the Win64 kernel host fixture's workers load: its instance is the session of
// brevkern64.dll (found beside this library), started through the kernel's own entry.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "DbkInterfaces.h"

namespace {

// {B7E6A064-4480-4C64-9A64-000000064448}
const CLSID win64SessionClass = {0xB7E6A064, 0x4480, 0x4C64, {0x9A, 0x64, 0x00, 0x00, 0x00, 0x06, 0x44, 0x48}};

using LibStartFn = IDbkSession* (*)(int);

HMODULE thisModule = nullptr;

std::string besideThisLibrary(const char* name) {
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(thisModule, path, MAX_PATH);
    path[n < MAX_PATH ? n : MAX_PATH] = 0;
    char* slash = std::strrchr(path, '\\');
    if (slash) slash[1] = 0;
    return (slash ? std::string(path) : std::string()) + name;
}

struct Factory : IClassFactory {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!IsEqualIID(iid, IID_IDbkSession)) return E_NOINTERFACE;
        HMODULE kernel = LoadLibraryA(besideThisLibrary("brevkern64.dll").c_str());
        if (!kernel) return E_FAIL;
        auto start = reinterpret_cast<LibStartFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "libStart")));
        IDbkSession* session = start ? start(0) : nullptr;
        if (!session) return E_FAIL;
        *out = session;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) thisModule = module;
    return TRUE;
}

// The worker hands its log to the kernel it loads; the Win64 kernel keeps its own.
extern "C" __declspec(dllexport) void* _setLogFileH(void* handle, bool, uint32_t) { return handle; }

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    static Factory factory;
    *out = nullptr;
    if (!IsEqualGUID(clsid, win64SessionClass)) return CLASS_E_CLASSNOTAVAILABLE;
    if (!IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(&factory);
    return S_OK;
}
