// The exports of a kernel library that is an in-process COM server. The library supplies its
// class table as dbkServerClassTable and its start-up check as dbkServerProcessAttach.
#ifdef _WIN32

#include "DbkClassFactory.h"

extern const DbkClassTable dbkServerClassTable;
// Runs once when a process loads the library; false makes the load fail.
bool dbkServerProcessAttach(HMODULE module);

namespace {
HMODULE thisModule = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!dbkServerProcessAttach(instance)) return FALSE;
        DisableThreadLibraryCalls(instance);
        thisModule = instance;
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    return DbkCFactory::GetClassObject(dbkServerClassTable, clsid, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return DbkCFactory::CanUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    return DbkCFactory::RegisterAll(dbkServerClassTable, thisModule);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return DbkCFactory::UnregisterAll(dbkServerClassTable); }

#endif  // _WIN32
