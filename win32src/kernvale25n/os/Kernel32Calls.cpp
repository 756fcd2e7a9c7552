#include "Kernel32Calls.h"

#include "DbkTrace.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#include <condition_variable>
#include <mutex>
#endif

namespace {

const char* natBoolText(bool b) { return b ? "TRUE" : "FALSE"; }

#ifdef _WIN32

// One kernel32 function, looked up on first use.
template <typename Fn>
struct NatK32Fn {
    const char* name;
    Fn fn = nullptr;
    bool looked = false;
    Fn get() {
        if (!looked) {
            looked = true;
            HMODULE inst = GetModuleHandleA("kernel32");
            dbkAssert(inst);
            if (inst) fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(inst, name)));
        }
        return fn;
    }
    bool ok() { return get() != nullptr; }
};

using NatCreateEventFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR);
using NatHandleFn = BOOL(WINAPI*)(HANDLE);
using NatWaitFn = DWORD(WINAPI*)(HANDLE, DWORD);
using NatIsDebuggerFn = BOOL(WINAPI*)();

NatK32Fn<NatCreateEventFn> natCreateEvent{"CreateEventA"};
NatK32Fn<NatHandleFn> natResetEvent{"ResetEvent"};
NatK32Fn<NatHandleFn> natSetEvent{"SetEvent"};
NatK32Fn<NatHandleFn> natPulseEvent{"PulseEvent"};
NatK32Fn<NatHandleFn> natCloseHandle{"CloseHandle"};
NatK32Fn<NatWaitFn> natWait{"WaitForSingleObject"};
NatK32Fn<NatIsDebuggerFn> natIsDebugger{"IsDebuggerPresent"};

bool natHandleCall(NatK32Fn<NatHandleFn>& f, HANDLE h) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace(DbkODS_OSAPI, "%s(%p)", f.name, h);
    bool known = f.ok();
    dbkAssert(known);
    if (!known) return false;
    BOOL rc = f.get()(h);
    if (!rc && dbkDebugEnabled) dbkOds("!!! %s failed: %lx", f.name, static_cast<unsigned long>(GetLastError()));
    return rc != 0;
}

#else

// A Win32 event on a host without one.
struct NatPortableEvent {
    std::mutex lock;
    std::condition_variable changed;
    bool manual;
    bool set;
};

NatPortableEvent* natEvent(kvn::NatHandle h) { return static_cast<NatPortableEvent*>(h); }

#endif

}  // namespace

namespace kvn {

NatHandle CreateEventA(void* attributes, bool manualReset, bool initialState, const char* name) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace(DbkODS_OSAPI, "CreateEventA(%p, %s, %s, %s)", attributes, natBoolText(manualReset),
                    natBoolText(initialState), name ? name : "(null)");
#ifdef _WIN32
    bool known = natCreateEvent.ok();
    dbkAssert(known);
    if (!known) return nullptr;
    HANDLE h = natCreateEvent.get()(static_cast<LPSECURITY_ATTRIBUTES>(attributes), manualReset, initialState, name);
    if (dbkDebugEnabled) {
        if (h)
            dbkOds(DbkODS_OSAPI, "CreateEventA: %p lastErr %d", h, int(GetLastError()));
        else
            dbkOds(DbkODS_OSAPI, "!!! CreateEventA: failed: %lx", static_cast<unsigned long>(GetLastError()));
    }
    return h;
#else
    auto* e = new NatPortableEvent;
    e->manual = manualReset;
    e->set = initialState;
    if (dbkDebugEnabled) dbkOds(DbkODS_OSAPI, "CreateEventA: %p lastErr %d", static_cast<void*>(e), 0);
    return e;
#endif
}

#ifdef _WIN32
bool ResetEvent(NatHandle h) { return natHandleCall(natResetEvent, h); }
bool SetEvent(NatHandle h) { return natHandleCall(natSetEvent, h); }
bool PulseEvent(NatHandle h) { return natHandleCall(natPulseEvent, h); }
bool CloseHandle(NatHandle h) { return natHandleCall(natCloseHandle, h); }
#else
bool ResetEvent(NatHandle h) {
    if (!h) return false;
    std::lock_guard<std::mutex> guard(natEvent(h)->lock);
    natEvent(h)->set = false;
    return true;
}
bool SetEvent(NatHandle h) {
    if (!h) return false;
    NatPortableEvent* e = natEvent(h);
    {
        std::lock_guard<std::mutex> guard(e->lock);
        e->set = true;
    }
    e->changed.notify_all();
    return true;
}
bool PulseEvent(NatHandle h) {
    if (!h) return false;
    natEvent(h)->changed.notify_all();
    return true;
}
bool CloseHandle(NatHandle h) {
    if (!h) return false;
    delete natEvent(h);
    return true;
}
#endif

uint32_t WaitForSingleObject(NatHandle h, uint32_t milliseconds) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace(DbkODS_OSAPI, "WaitForSingleObject(%p, %ld)", h, long(int32_t(milliseconds)));
    uint32_t rc = kNatWaitFailed;
#ifdef _WIN32
    bool known = natWait.ok();
    dbkAssert(known);
    if (known) rc = natWait.get()(h, milliseconds);
#else
    if (NatPortableEvent* e = natEvent(h)) {
        std::unique_lock<std::mutex> guard(e->lock);
        auto isSet = [e] { return e->set; };
        bool got = true;
        if (milliseconds == kNatInfinite)
            e->changed.wait(guard, isSet);
        else
            got = e->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), isSet);
        if (got && !e->manual) e->set = false;
        rc = got ? kNatWaitObject0 : kNatWaitTimeout;
    }
#endif
    if (dbkDebugEnabled) {
        dbkOds(DbkODS_OSAPI, " => %u", unsigned(rc));
        if (rc == kNatWaitFailed) dbkOds(DbkODS_OSAPI, "!!! WaitForSingleObject failed: %lx", 0ul);
    }
    return rc;
}

bool IsDebuggerPresent() {
#ifdef _WIN32
    return natIsDebugger.ok() && natIsDebugger.get()() != 0;
#else
    return false;
#endif
}

bool enableDebugPrivilege(bool enable) {
#ifdef _WIN32
    static bool looked = false;
    static bool found = false;
    static LUID luid;
    if (!looked) {
        looked = true;
        found = LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &luid) != 0;
    }
    if (!found) {
        if (dbkDebugEnabled) dbkOds("unable to lookup SE_DEBUG_NAME");
        return false;
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
        if (dbkDebugEnabled) dbkOds("unable to get process token");
        return false;
    }
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Luid = luid;
    tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    bool ok = AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) != 0;
    if (!ok && dbkDebugEnabled) dbkOds("unable to adjust SE_DEBUG privilege");
    kvn::CloseHandle(token);
    return ok;
#else
    if (dbkDebugEnabled) dbkOds("unable to lookup SE_DEBUG_NAME");
    return false;
#endif
}

}  // namespace kvn
