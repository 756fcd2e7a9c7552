#include "W64SessionMgr.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "DbkTrace.h"

namespace {

std::atomic<bool> startAttempted{false};

// A host started a moment ago may not listen yet: the connection is tried again while it runs,
// for at most this long.
constexpr DWORD connectPatienceMs = 30000;
constexpr DWORD connectRetryMs = 250;

// The directory of the program this process runs, with its trailing separator.
bool hostDirectory(char* buf, DWORD size) {
    DWORD n = GetModuleFileNameA(nullptr, buf, size);
    if (n == 0 || n >= size) return false;
    char* slash = std::strrchr(buf, '\\');
    if (char* fwd = std::strrchr(buf, '/'); fwd && (!slash || fwd > slash)) slash = fwd;
    if (!slash) return false;
    slash[1] = 0;
    return true;
}

}  // namespace

W64SessionMgr::W64SessionMgr(IDbk& session) : iDbk(session) {
    if (dbkDebugEnabled) dbkOds("W64SessionMgr::W64SessionMgr");
}

W64SessionMgr::~W64SessionMgr() {
    // The host goes on by itself: its connection ends with the session's remote manager.
    if (hostProcess) CloseHandle(hostProcess);
}

bool W64SessionMgr::init() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64SessionMgr::init()");
    char dir[MAX_PATH + 1];
    if (!hostDirectory(dir, sizeof dir)) dir[0] = 0;
    char path[MAX_PATH + 32];
    std::snprintf(path, sizeof path, "%s%s", dir, hostProgram);
    char args[MAX_PATH + 40];
    std::snprintf(args, sizeof args, "\"%s\"", path);
    if (dbkDebugEnabled) dbkOds("w64srv spawn  buf <%s> args <%s> dir <%s> ", path, args, dir);

    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    BOOL apiOK = CreateProcessA(path, args, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE, nullptr,
                                dir[0] ? dir : nullptr, &si, &pi);
    if (!apiOK) {
        // The host is not among the delivered files: a machine without it debugs no Win64
        // program, but the session and its other debuggees go on. The request stays with this
        // machine's own back ends, which answer for the program as they would without a host.
        if (dbkDebugEnabled) dbkOds("ERROR: cannot start %s, error %u", path, unsigned(GetLastError()));
        return false;
    }
    if (dbkDebugEnabled) dbkOds("%s->%d pid %d\n", path, int(apiOK), int(pi.dwProcessId));
    hostProcess = pi.hProcess;
    CloseHandle(pi.hThread);

    char address[] = "localhost:64448";
    char noName[] = "";
    HRESULT rc = E_FAIL;
    for (DWORD waited = 0;; waited += connectRetryMs) {
        DbkHostId_t id = 0;
        rc = iDbk.connectToHost(address, noName, &id);
        w64HostId = SUCCEEDED(rc) && id != DbkHostId_t(-1) ? id : 0;
        if (w64HostId != 0 || waited >= connectPatienceMs || iDbk.isSessionAborted()) break;
        // A host that ended may have found the port held by the host another session started,
        // which serves this session as well: the port is tried on while patience lasts.
        if (WaitForSingleObject(hostProcess, connectRetryMs) == WAIT_OBJECT_0) Sleep(connectRetryMs);
    }
    bool ok = SUCCEEDED(rc) && w64HostId != 0;
    if (!ok && dbkDebugEnabled) dbkOds("ERROR: connectToHost");
    if (dbkDebugEnabled) dbkOds("initRC %d w64HostId %d", int(ok), int(w64HostId));
    return ok;
}

W64SessionMgr* spawnW64SessionMgr(IDbk& session) {
    if (startAttempted.exchange(true)) return nullptr;
    std::unique_ptr<W64SessionMgr> mgr(new W64SessionMgr(session));
    if (mgr->init()) return mgr.release();
    if (dbkDebugEnabled) dbkOds("ERROR: spawnW64SessionMgr()");
    return nullptr;
}
