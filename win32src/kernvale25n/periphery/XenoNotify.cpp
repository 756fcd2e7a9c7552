#include "XenoNotify.h"

#include <string>

#include "AddrBreakHndlr.h"
#include "DbkAssert.h"
#include "DbkEventSyncHandler.h"
#include "DbkGuid.h"
#include "DbkIidName.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "NatDesktopApi.h"
#include "NatSession.h"
#include "SynchWndProc.h"
#include "W32LifeHooks.h"
#include "W32Proc.h"

namespace kvn {

const CLSID CLSID_XenoRuntime = dbkGuid("D192FD18-46DA-4567-B35E-A0EF1188E9A5");
const IID IID_XenoRuntimeApi = dbkGuid("E0AA679B-0E58-4660-8EFD-CAEB32E9E336");
const IID IID_XENO_IProcessNotification = dbkGuid("02931F33-8612-4392-87A1-72F0426B5E42");

namespace {

// A runtime string for the trace: UTF-8, "null" for none.
std::string xenoText(const char16_t* s) {
    if (!s) return "null";
    char buf[1024];
    natUtf16ToUtf8(s, buf, sizeof buf);
    return buf;
}

XENO_Ntfy* xenoWaiting(NatSession& session) { return session.xenoState.ntfy; }

bool xenoActive(NatSession& session) { return xenoWaiting(session) != nullptr; }

void xenoExpect(NatSession& session, uint32_t osPid) {
    if (XENO_Ntfy* n = xenoWaiting(session)) n->expectedPid = osPid;
}

bool xenoWaitsFor(NatSession& session, uint32_t osPid) {
    XENO_Ntfy* n = xenoWaiting(session);
    return n && osPid && n->expectedPid == osPid;
}

// The program's debug string told the entry: handled at once on the session's thread.
void xenoStartFromDebugString(NatSession& session, uint32_t osPid, uint32_t entryAddr) {
    XENO_Ntfy* n = xenoWaiting(session);
    if (!n) return;
    n->entryAddr = entryAddr;
    n->expectedPid = 0;
    handleXenoProcStart(session.xenoState, session, osPid);
}

void xenoStartFromWindow(NatSession& session, uint32_t osPid) {
    handleXenoProcStart(session.xenoState, session, osPid);
}

}  // namespace

XENO_Ntfy::XENO_Ntfy(NatSession& s) : session(s), startEvent(kvn::CreateEventA(nullptr, true, false, nullptr)) {
    if (dbkDebugEnabled) dbkOds("XENO ctor refc %d", int(refc.load()));
}

XENO_Ntfy::~XENO_Ntfy() {
    if (startEvent) kvn::CloseHandle(startEvent);
}

HRESULT DBK_CALL XENO_Ntfy::QueryInterface(REFIID iid, void** out) {
    if (dbkDebugEnabled) {
        dbkOds("XENO QI  %d", int(refc.load()));
        dbkOds(
            "XenoIProcessNotification::QueryInterface: %08x-%04hx-%04hx-%02hx%02hx-%02hx%02hx%02hx%02hx%02hx%02hx "
            "[%s]: %p",
            unsigned(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1], iid.Data4[2], iid.Data4[3],
            iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7], iidName(iid), static_cast<void*>(out));
    }
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_XENO_IProcessNotification)) {
        AddRef();
        *out = static_cast<XENO_IProcessNotification*>(this);
        if (dbkDebugEnabled) dbkOds("QI match");
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG DBK_CALL XENO_Ntfy::AddRef() {
    const int32_t n = ++refc;
    if (dbkDebugEnabled) dbkOds("XENO AddRef %d", int(n));
    return ULONG(n);
}

// The object lives as long as its session's binding: the last release does not destroy it.
ULONG DBK_CALL XENO_Ntfy::Release() {
    const int32_t n = --refc;
    if (dbkDebugEnabled) dbkOds("XENO Release %d", int(n));
    return ULONG(n);
}

HRESULT DBK_CALL XENO_Ntfy::ProcessStarted(uint32_t osPid, uint32_t entry, uint32_t second, const char16_t* appPath) {
    if (dbkDebugEnabled)
        dbkOds("XENO ProcessStarted sAppPath %s pid %d entry 0x%x 0x%x ", xenoText(appPath).c_str(), int(osPid),
               unsigned(entry), unsigned(second));
    entryAddr = entry;
    uint32_t awaited = osPid;
    if (!osPid || !expectedPid.compare_exchange_strong(awaited, 0u)) return S_OK;
    DbkEventSyncHandler* sync = session.eventSyncHandler;
    if (!sync) dbkAssertFct("syncHWnd", __FILE__, __LINE__);
    // A start handled through a debug string left the event set.
    kvn::ResetEvent(startEvent);
    const bool posted = sync && sync->post(DBK_EV_XENO_PROC_START, 0, intptr_t(osPid));
    if (dbkDebugEnabled)
        dbkOds("postRC 0x%x lastErr 0x%x", unsigned(posted), unsigned(posted ? 0 : natDesktopApi().lastError()));
    if (!posted) {
        if (dbkDebugEnabled) dbkOds("ERROR XENO post failed");
        return S_OK;
    }
    if (dbkDebugEnabled) dbkOds("xeno WaitForSingleObjct");
    // Bounded: a session that never handles the start must not hold the runtime for good.
    if (kvn::WaitForSingleObject(startEvent, startWaitMs) != kNatWaitObject0 && dbkDebugEnabled)
        dbkOds("ERROR XENO start not handled in %u ms", unsigned(startWaitMs));
    kvn::ResetEvent(startEvent);
    return S_OK;
}

XenoState::~XenoState() { clear(); }

void XenoState::clear() {
    if (api) api->Release();
    api = nullptr;
    delete ntfy;
    ntfy = nullptr;
}

bool bindXeno(XenoState& state, NatSession& session) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("bindXeno");
    state.clear();
    void* created = nullptr;
    const HRESULT hr = natDesktopApi().coCreateInstance(CLSID_XenoRuntime, IID_XenoRuntimeApi, &created);
    if (hr < 0 || !created) return false;
    if (dbkDebugEnabled) dbkOds("XENO RegisterProcessNotification ");
    // The creation's reference is the one the state keeps.
    state.api = static_cast<XenoRuntimeApi*>(created);
    std::string text[4];
    for (int32_t i = 0; i < 4; ++i) {
        char16_t* value = nullptr;
        state.api->info(i + 1, &value);
        text[i] = xenoText(value);
    }
    if (dbkDebugEnabled)
        dbkOds("\nhost %s\nexec %s\nsandbox %s\nsandboxName %s\n", text[0].c_str(), text[1].c_str(), text[2].c_str(),
               text[3].c_str());
    state.ntfy = new XENO_Ntfy(session);
    if (dbkDebugEnabled) dbkOds("bindXeno rc %d ntfyApi refC 0x%x", 1, unsigned(state.ntfy->refc.load()));
    return true;
}

uint32_t handleXenoProcStart(XenoState& state, NatSession& session, uint32_t osPid) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("handleXenoProcStart procId %d ", int(osPid));
    auto* proc = dynamic_cast<W32Proc*>(session.findProcByOsId(osPid));
    if (!proc || !proc->evHndlrs) {
        if (dbkDebugEnabled) dbkOds("XENO_PROC_START no process!");
    } else {
        NatDesktopApi& api = natDesktopApi();
        NatHandle file = proc->_createPath ? api.openFileForReading(proc->_createPath) : nullptr;
        if (!file) {
            // The image is then read from the debuggee's memory; a failed open is never a handle.
            dbkAssertFct("Could not access xenocode mapped exe", __FILE__, __LINE__);
        } else if (dbkDebugEnabled) {
            uint32_t high = 0;
            const uint32_t low = api.fileSize(file, &high);
            dbkOds("addPE %s fSizeL %d fsizeH %d \n", proc->_createPath, int(low), int(high));
        }
        proc->addPEFile(uint32_t(uintptr_t(file)), proc->procCreateInfo.lpBaseOfImage, proc->_createPath);
        const uint32_t entry = state.ntfy ? state.ntfy->entryAddr.load() : 0;
        proc->evHndlrs->addAddrBreakHndlr(entry, &W32Proc::firstInstrHndlr, nullptr, nullptr, true);
        if (dbkDebugEnabled) dbkOds("addPE entryAddr 0x%x\n", unsigned(entry));
    }
    if (state.ntfy) kvn::SetEvent(state.ntfy->startEvent);
    return 0;
}

void fillXenoHooks(W32LifeHooks& h) {
    h.xenoActive = xenoActive;
    h.xenoExpect = xenoExpect;
    h.xenoWaitsFor = xenoWaitsFor;
    h.xenoProcStart = xenoStartFromDebugString;
}

NatXenoProcStartFn xenoWindowStart() { return xenoStartFromWindow; }

}  // namespace kvn
