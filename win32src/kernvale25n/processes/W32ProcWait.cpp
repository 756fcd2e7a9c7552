// The wait routine of the debug-event thread: fetches one Win32 debug event, continues at once the
// events nobody is to see (input-method dictionaries loading, processes the session ignores) and
// stores any other as the thread's current event.
#include <atomic>
#include <cstring>
#include <string>

#include "DbkTrace.h"
#include "W32DllName.h"
#include "W32EvThread.h"
#include "W32Proc.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// -1: not decided yet; else whether DLL names are checked.
std::atomic<int> w32DllNameCheck{-1};

bool w32DecideDllNameCheck() {
    bool on = false;
#ifdef _WIN32
    OSVERSIONINFOA vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
    const bool ok = GetVersionExA(&vi) != 0;
    dbkAssert(ok);
    HKEY imeKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\IMEJP", 0, KEY_READ, &imeKey) != ERROR_SUCCESS)
        imeKey = nullptr;
    on = ok && vi.dwPlatformId == VER_PLATFORM_WIN32_NT && vi.dwMajorVersion > 4 && imeKey;
    if (dbkDebugEnabled) dbkOds("GetVersion: doNameCheck %d imeKey %p", int(on), static_cast<void*>(imeKey));
    if (imeKey) RegCloseKey(imeKey);
#else
    if (dbkDebugEnabled) dbkOds("GetVersion: doNameCheck %d imeKey %p", 0, static_cast<void*>(nullptr));
#endif
    return on;
}

void w32DumpEvent(const char* prefix, const kvn::W32DebugEvent& ev) {
    if (dbkDebugEnabled)
        dbkOds("%s code %u pid 0x%x tid 0x%x", prefix, unsigned(ev.dwDebugEventCode), unsigned(ev.dwProcessId),
               unsigned(ev.dwThreadId));
}

}  // namespace

namespace kvn {

void W32Proc::setIgnoreDllNameCheck(int on) { w32DllNameCheck = on < 0 ? -1 : (on ? 1 : 0); }

bool W32Proc::ignoreDll(const W32DebugEvent& ev) {
    int check = w32DllNameCheck.load();
    if (check < 0) {
        check = w32DecideDllNameCheck() ? 1 : 0;
        w32DllNameCheck = check;
    }
    if (!check || ev.dwDebugEventCode != kW32LoadDllEvent) return false;
    NatDebugApi& api = natDebugApi();
    NatHandle h = api.openProcess(kW32QueryReadAccess, ev.dwProcessId);
    if (!h) return false;
    char imageName[kW32ImageNameSize];
    readLoadDllName(api, h, ev.u.LoadDll, imageName);
    const size_t n = std::strlen(imageName);
    const bool ignore = n > 4 && std::strcmp(imageName + n - 4, ".DIC") == 0;
    if (ignore && dbkDebugEnabled) dbkOds(" ignoreDll -> TRUE");
    api.closeHandle(h);
    return ignore;
}

uint32_t waitForEv32(W32EvThread& thread, uint32_t timeOut, void*) {
    if (!(timeOut <= 30)) dbkAssertFct("timeOut <= 30", __FILE__, __LINE__);
    NatDebugApi& api = natDebugApi();
    W32DebugEvent ev{};
    if (!api.waitForDebugEvent(ev, timeOut)) {
        const uint32_t err = api.lastError();
        if (err == kW32ErrorInvalidHandle && dbkDebugEnabled)
            dbkOds("WaitForDebugEvent: err %d : debugging 16-bit program!", int(err));
        if (err != kW32ErrorSemTimeout && dbkDebugEnabled) {
            dbkOds("WaitForDebugEvent: err %d", int(err));
            dbkWarnFct("WaitForDebugEvent error", __FILE__, __LINE__);
        }
        return 0;
    }
    if (dbkDebugEnabled)
        dbkOds("WaitForDebugEvent->OK procId 0x%x threadId 0x%x", unsigned(ev.dwProcessId), unsigned(ev.dwThreadId));
    const uint32_t code = ev.dwDebugEventCode;
    if ((code == kW32LoadDllEvent || code == kW32UnloadDllEvent) && W32Proc::ignoreDll(ev)) {
        api.continueDebugEvent(ev.dwProcessId, ev.dwThreadId, kW32DbgContinue);
        return 0;
    }
    if (thread.isIgnoredPid(ev.dwProcessId)) {
        uint32_t status = kW32DbgContinue;
        if (code == kW32ExceptionEvent && ev.u.Exception.dwFirstChance &&
            ev.u.Exception.ExceptionRecord.ExceptionCode != kW32Breakpoint)
            status = kW32DbgExceptionNotHandled;
        if (code == kW32LoadDllEvent && ev.u.LoadDll.hFile) api.closeHandle(NatHandle(uintptr_t(ev.u.LoadDll.hFile)));
        if (code == kW32ExitProcessEvent) thread.removeIgnoredPid(ev.dwProcessId);
        w32DumpEvent("waitForEv32: IGNORING event", ev);
        api.continueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
        return 0;
    }
    natNextDbgEventSerial();
    thread.eventHeld(ev.dwProcessId);
    thread.evKind = 2;
    thread.evPid = ev.dwProcessId;
    thread.evTid = ev.dwThreadId;
    thread.osEvent = ev;
    return 1;
}

}  // namespace kvn
