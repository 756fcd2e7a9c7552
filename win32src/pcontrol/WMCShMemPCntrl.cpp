// Starting and talking to the process-control server over the shared-memory stream.
#include "WMCShMemPCntrl.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "WMCShMemStream.h"

namespace {

// The directory of the module holding this code, with its trailing separator.
bool ownDirectory(char* buf, DWORD size) {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ownDirectory), &self))
        return false;
    DWORD n = GetModuleFileNameA(self, buf, size);
    if (n == 0 || n >= size) return false;
    char* slash = std::strrchr(buf, '\\');
    if (char* fwd = std::strrchr(buf, '/'); fwd && (!slash || fwd > slash)) slash = fwd;
    if (!slash) return false;
    slash[1] = 0;
    return true;
}

}  // namespace

WMCShMemPCntrl::WMCShMemPCntrl(void* window) : serverProcess(INVALID_HANDLE_VALUE) {
    // Until the server is up, no command can be answered.
    serverGone = true;

    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    const char* mode = std::getenv("DBK_WMCEXE");
    if (mode && std::strstr(mode, "show")) {
        si.dwXSize = 640;
        si.dwYSize = 960;
        si.dwXCountChars = 80;
        si.dwYCountChars = 80;
        si.dwFlags = STARTF_USESIZE | STARTF_USECOUNTCHARS | STARTF_FORCEOFFFEEDBACK;
    } else {
        si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK;
        si.wShowWindow = SW_HIDE;
    }

    page = FileMapHandles::createPage(&pageMapping);
    if (!page) return;
    handlesPage = new FileMapHandles(page, true);
    ep.stream = new WMCShMemStream(*handlesPage);
    ep.putU32(syncWord);

    HANDLE waitForCmdEv = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    dbkAssert(waitForCmdEv);
    HANDLE waitForCmdCompleteEv = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    dbkAssert(waitForCmdCompleteEv);
    cmdEvent = waitForCmdEv;
    doneEvent = waitForCmdCompleteEv;
    if (!waitForCmdEv || !waitForCmdCompleteEv) return;

    char dir[MAX_PATH + 1];
    if (!ownDirectory(dir, sizeof dir)) dir[0] = 0;
    char path[MAX_PATH + 32];
    std::snprintf(path, sizeof path, "%s%s", dir, serverProgram);
    char cmdLine[MAX_PATH + 128];
    std::snprintf(cmdLine, sizeof cmdLine, "\"%s\" -shmem %d %d %d %d", path, int(GetCurrentProcessId()),
                  int(reinterpret_cast<intptr_t>(pageMapping)), int(reinterpret_cast<intptr_t>(cmdEvent)),
                  int(reinterpret_cast<intptr_t>(doneEvent)));
    if (dbkDebugEnabled) dbkOds("pcntrlsrv spawn  buf <%s> args <%s>", path, cmdLine);

    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    BOOL apiOK = CreateProcessA(path, cmdLine, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE,
                                nullptr, nullptr, &si, &pi);
    // A site without the server program loses managed debugging only: the client stays without a
    // server (every command unanswered) and the request that wanted it answers its error.
    if (!apiOK) {
        if (dbkDebugEnabled) dbkOds("pcntrlsrv not started: %s system error %u", path, unsigned(GetLastError()));
        return;
    }
    serverProcess = pi.hProcess;
    serverPid = pi.dwProcessId;
    CloseHandle(pi.hThread);
    if (dbkDebugEnabled) dbkOds("%s->%d pid %d\n", path, int(apiOK), int(pi.dwProcessId));

    if (!flush()) {
        dbkAssertFct("!\"unable to sync with pcntrl\"", __FILE__, __LINE__);
        return;
    }
    serverGone = false;

    ep.pool.clear();
    ep.stream->flush();
    sessionWindow = window;
    // The window handle travels as 32 bits: window handles fit them on 64-bit Windows too.
    std::unique_ptr<WMCGenericReply> reply(init(uint32_t(reinterpret_cast<uintptr_t>(window))));
    if (!reply || !reply->rc.isOk()) dbkAssertFct("reply->rc.isOk()", __FILE__, __LINE__);
}

WMCShMemPCntrl::~WMCShMemPCntrl() {
    if (cmdEvent) CloseHandle(cmdEvent);
    if (doneEvent) CloseHandle(doneEvent);
    delete handlesPage;
    if (page) UnmapViewOfFile(page);
    if (pageMapping) CloseHandle(pageMapping);
    if (serverProcess != INVALID_HANDLE_VALUE) CloseHandle(serverProcess);
}

bool WMCShMemPCntrl::flush() {
    if (serverProcess == INVALID_HANDLE_VALUE || !cmdEvent || !doneEvent) return false;
    SetEvent(cmdEvent);
    // The completion event comes first: a reply the server finished before it ended is still read.
    HANDLE waitOn[2] = {doneEvent, serverProcess};
    DWORD rc = WaitForMultipleObjects(2, waitOn, FALSE, INFINITE);
    if (rc == WAIT_OBJECT_0) {
        ResetEvent(doneEvent);
        return true;
    }
    if (rc == WAIT_OBJECT_0 + 1) {
        if (destructIssued) return true;
        if (dbkDebugEnabled) dbkOds("pcntrl process exited unexpectedly");
        DWORD exitCode = 0;
        GetExitCodeProcess(serverProcess, &exitCode);
        dbkAssertFct("", "pcntrlsrv.cpp", int(exitCode));
        return false;
    }
    dbkAssertFct("!\"unexpected return from pcntrl sync\"", __FILE__, __LINE__);
    return false;
}
