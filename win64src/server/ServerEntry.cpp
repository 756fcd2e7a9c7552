// The debug server library's exports: the server thread's entry, the log-file setter, and the
// loader entry that remembers the library's module.
#include <windows.h>

#include <io.h>

#include <cstdio>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "KernelServerProtocol.h"
#include "OsUtils.h"
#include "TraceDumps.h"
#include "W64PCntrlSrv.h"

namespace {

// The server has no user to ask: a failure report goes to the standard error stream and the
// server goes on. A debugger attached to the host sees the failure first as exception 0x192F;
// without one, the exception would end the host, so it is raised only for a debugger.
DbkMsgBtn_t pCntrlDebugMsg(const char* title, const char* text, const char*, uint32_t) {
    if (IsDebuggerPresent()) w64::os_raiseException();
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
    return DbkMsgBtn_YES;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) w64::os_setDllModule(module);
    return TRUE;
}

extern "C" __declspec(dllexport) DWORD WINAPI srvDllMain(void* argBlock) {
    auto* args = static_cast<w64::EvSrvArgs*>(argBlock);
    setODSWriter(reinterpret_cast<DbkODSWriter>(args->writer.get()));
    dbkDebugMsg = pCntrlDebugMsg;
    dbkDebugBreak = w64::w64DebugBreak;
    if (dbkDebugEnabled) {
        char dll[261];
        w64::os_dllfilename(dll, sizeof dll);
        dbkOds("Process Control Thread Started tid %d exe %s built %s", int(w64::os_threadid()), dll, __DATE__);
    }
    // Built once and never released: the process ends inside the loop after DESTRUCT.
    auto* server = new w64::W64PCntrlSrv(args->cmdFD, args->cmdResultFD, args->eventFD,
                                         static_cast<HANDLE>(args->cmdCompleteEvent.get()));
    server->setSyncWindow(static_cast<HWND>(args->dbkSyncHWnd.get()));
    for (;;) server->waitForCmdOrEvent();
}

// Makes the file the trace log and this library's own writer current; answers that writer.
extern "C" __declspec(dllexport) w64::SrvTraceWriter setLogFileH(FILE* file) {
    if (file) dbkSetLogFileH(reinterpret_cast<void*>(_get_osfhandle(_fileno(file))), false, 0);
    setODSWriter(nullptr);
    return getODSWriter();
}
