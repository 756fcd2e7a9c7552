// The stand-in runtime as the library the debugger loads (mscoree.dll, chosen over Wine's own with
// WINEDLLOVERRIDES=mscoree=n). It serves the metadata dispenser's class too, which opens module
// files by their path and needs no description. The description is the file STANDIN_RUNTIME names; the module files
// it names are beside it. Each call is logged, also to the file STANDIN_RUNTIME_LOG names. The
// library also serves the process publisher and the symbol binder's classes (registered by
// StandInClasses): the publisher of the description's processes; the first binder class
// when the description has a binder, the newer one only for a "new" binder. Its system directory (as the ASP.NET page
// path asks it) is the folder FAKE_COR_DIR names.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "StandInDispenser.h"
#include "StandInRuntime.h"

namespace {

std::unique_ptr<StandInRuntime> standInLoaded;

// From the process's environment itself: the program may have set it after its C library started.
std::string standInSetting(const char* name) {
    char value[MAX_PATH * 2] = "";
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n && n < sizeof value ? value : "";
}

// The runtime the description tells, loaded once; null without a description that can be played.
StandInRuntime* standInRuntime() {
    if (standInLoaded) return standInLoaded.get();
    std::string path = standInSetting("STANDIN_RUNTIME");
    if (path.empty()) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string dir = path;
    size_t slash = dir.find_last_of("\\/");
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    try {
        standInLoaded = std::make_unique<StandInRuntime>(text, dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return nullptr;
    }
    std::string logPath = standInSetting("STANDIN_RUNTIME_LOG");
    // Not inherited by the programs the runtime starts: a test removes the log between runs.
    if (!logPath.empty()) standInLoaded->log.sink = std::fopen(logPath.c_str(), "aN");
    return standInLoaded.get();
}

// Makes the description's binder, for the class it was asked for.
struct StandInBinderFactory : IClassFactory {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        *out = nullptr;
        StandInRuntime* runtime = standInRuntime();
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!runtime || !runtime->binder) return E_FAIL;
        return runtime->binder->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

StandInBinderFactory standInBinderFactory;

// Makes the publisher of the description's processes.
struct StandInPublisherFactory : StandInBinderFactory {
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        *out = nullptr;
        StandInRuntime* runtime = standInRuntime();
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!runtime) return E_FAIL;
        return runtime->publisher.QueryInterface(iid, out);
    }
};

StandInPublisherFactory standInPublisherFactory;

// Makes the one dispenser of the library.
struct StandInDispenserFactory : StandInBinderFactory {
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        static StandInDispenser dispenser;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return dispenser.QueryInterface(iid, out);
    }
};

StandInDispenserFactory standInDispenserFactory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID cls, REFIID iid, void** out) {
    *out = nullptr;
    StandInRuntime* runtime = standInRuntime();
    if (runtime && IsEqualCLSID(cls, CLSID_CorpubPublish)) {
        HRESULT hr = runtime->log.call("DllGetClassObject CorpubPublish");
        return FAILED(hr) ? hr : standInPublisherFactory.QueryInterface(iid, out);
    }
    if (IsEqualCLSID(cls, CLSID_CorMetaDataDispenser)) {
        HRESULT hr = runtime ? runtime->log.call("DllGetClassObject CorMetaDataDispenser") : S_OK;
        return FAILED(hr) ? hr : standInDispenserFactory.QueryInterface(iid, out);
    }
    bool newClass = IsEqualCLSID(cls, CLSID_CorSymBinder_SxS);
    if (!runtime || (!newClass && !IsEqualCLSID(cls, CLSID_CorSymBinder))) return CLASS_E_CLASSNOTAVAILABLE;
    HRESULT hr =
        runtime->log.call(std::string("DllGetClassObject ") + (newClass ? "CorSymBinder_SxS" : "CorSymBinder"));
    if (FAILED(hr)) return hr;
    if (!runtime->binder || (newClass && !runtime->binderIsNew)) return CLASS_E_CLASSNOTAVAILABLE;
    return standInBinderFactory.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateDebuggingInterfaceFromVersion(int version, LPCWSTR runtimeVersion, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    StandInRuntime* runtime = standInRuntime();
    if (!runtime) return E_FAIL;
    char text[64] = "";
    WideCharToMultiByte(CP_UTF8, 0, runtimeVersion ? runtimeVersion : L"", -1, text, sizeof text, nullptr, nullptr);
    HRESULT hr = runtime->log.call("CreateDebuggingInterfaceFromVersion " + std::to_string(version) + " " + text);
    if (FAILED(hr)) return hr;
    *out = &runtime->corDebug;
    runtime->corDebug.AddRef();
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetCORSystemDirectory(LPWSTR buffer, DWORD size, DWORD* length) {
    std::string dir = standInSetting("FAKE_COR_DIR");
    if (dir.empty() || !buffer) return E_FAIL;
    int n = MultiByteToWideChar(CP_UTF8, 0, dir.c_str(), -1, buffer, int(size));
    if (n <= 0) return E_FAIL;
    if (length) *length = DWORD(n);
    return S_OK;
}
