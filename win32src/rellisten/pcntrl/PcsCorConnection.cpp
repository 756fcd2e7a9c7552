// The runtime connection of the process-control server: the runtime's debugging interface, the
// callback object it reports to, and the symbol binder; and the handshake through which a
// callback hands its event to the server's thread.
#include <cstdio>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "DebuggerCallback.h"
#include "SymReader.h"
#include "WMCPcntrlSrv.h"

namespace {

using CreateDebuggingInterfaceFn = HRESULT(STDAPICALLTYPE*)(int, LPCWSTR, IUnknown**);

template <class I>
void corConnRelease(I*& intf, const char* text) {
    if (!intf) return;
    LONG refs = LONG(intf->Release());
    dbkAssert(refs >= 0);
    if (dbkDebugEnabled) dbkOds(text, int(refs));
    intf = nullptr;
}

// A step that failed: its trace, its text on standard error. No runtime is an answer to the
// client, not the end of the worker.
const char* corConnFailed(const char* text, HRESULT hr = S_OK) {
    if (dbkDebugEnabled) dbkOds("%s hr 0x%x", text, unsigned(hr));
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    return text;
}

}  // namespace

const char* WMCPcntrlSrv::initCorDebug() {
    corConnRelease(corCallback, " RELINTF corCallback ref %d");
    corConnRelease(corDbg, " RELINTF corDbg ref %d");
    corConnRelease(symBinder, " RELINTF symBinder ref %d");

    // Loaded once and never freed: processes started earlier keep the runtime's objects.
    HMODULE mscoree = LoadLibraryA("mscoree.dll");
    if (!mscoree) return corConnFailed("mscoree.dll load failed!");
    auto create = reinterpret_cast<CreateDebuggingInterfaceFn>(
        reinterpret_cast<void*>(GetProcAddress(mscoree, "CreateDebuggingInterfaceFromVersion")));
    if (!create) return corConnFailed("createdebugginginterfacefromversion addr failed!");
    IUnknown* unk = nullptr;
    // 3: the debugging interface of the 2.0 runtime.
    HRESULT hr = create(3, L"v2.0.50727", &unk);
    if (FAILED(hr) || !unk) return corConnFailed("createdebugginginterfacefromversion failed!", hr);
    void* dbg = nullptr;
    hr = unk->QueryInterface(IID_ICorDebug, &dbg);
    unk->Release();
    if (FAILED(hr) || !dbg) return corConnFailed("QI on createdebugginginterfacefromversion failed!", hr);
    corDbg = static_cast<ICorDebug*>(dbg);
    hr = corDbg->Initialize();
    if (FAILED(hr)) {
        corConnRelease(corDbg, " RELINTF corDbg ref %d");
        return corConnFailed("CorDebug init failed", hr);
    }
    auto* callback = new DebuggerCallback(*this);
    callback->AddRef();
    corCallback = callback->primary();
    hr = corDbg->SetManagedHandler(corCallback);
    if (FAILED(hr)) {
        corConnRelease(corCallback, " RELINTF corCallback ref %d");
        corConnRelease(corDbg, " RELINTF corDbg ref %d");
        return corConnFailed("SetManageHandler failed", hr);
    }
    void* binder = nullptr;
    hr = CoCreateInstance(CLSID_CorSymBinder_SxS, nullptr, CLSCTX_INPROC_SERVER, IID_ISymUnmanagedBinder, &binder);
    binderIsNew = SUCCEEDED(hr) && binder;
    if (!binderIsNew) {
        binder = nullptr;
        hr = CoCreateInstance(CLSID_CorSymBinder, nullptr, CLSCTX_INPROC_SERVER, IID_ISymUnmanagedBinder, &binder);
        if (FAILED(hr)) binder = nullptr;
    }
    // Without a binder the debuggees' modules have no symbols; the debuggees are still served.
    if (!binder && dbkDebugEnabled) dbkOds("no symbol binder hr 0x%x", unsigned(hr));
    symBinder = static_cast<ISymUnmanagedBinder*>(binder);
    return nullptr;
}

void WMCPcntrlSrv::signalCorEvent(IUnknown* callback) {
    // The server reads the event of this object, which stays alive while its event waits even
    // when a later PROC_START has replaced it.
    callback->AddRef();
    signaller = callback;
    ResetEvent(corEventHandled);
    // Announcing the event and waiting for its release in one call: under wine every call goes to
    // the wine server, and this one lies on the path each event of the debuggee waits on.
    SignalObjectAndWait(corEventPending, corEventHandled, INFINITE, FALSE);
    signaller = nullptr;
    callback->Release();
}
