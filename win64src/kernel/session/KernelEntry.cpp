// The library's two exports, libStart and setLogFileH, and the loader entry that records the
// library's module.
#include <windows.h>

#include <io.h>

#include <cstdio>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IBrevkern64.h"
#include "OsUtils.h"

using w64::IBrevkern64;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        IBrevkern64::moduleHandle = module;
        w64::os_setDllModule(module);
    }
    return TRUE;
}

extern "C" IDbkSession* libStart(int /*vtable_adjust*/) {
    char path[261] = {};
    w64::os_dllfilename(path, sizeof path);
    if (!path[0]) {
        dbkAssert(!"libStart: no library path");
        return nullptr;
    }
    auto* session = new IBrevkern64(path);
    w64::iDbkInstance = session;
    if (dbkDebugEnabled) dbkOds("startDir %s, built %s", session->startDir(), __DATE__);
    session->AddRef();
    IDbkSession* intf = session;
    dbkReportVersion();
    return intf;
}

// Makes the file the trace log and the trace engine's own writer current; answers that writer.
extern "C" w64::SrvTraceWriter setLogFileH(FILE* file) {
    if (file) dbkSetLogFileH(reinterpret_cast<void*>(_get_osfhandle(_fileno(file))), false, 0);
    setODSWriter(nullptr);
    return getODSWriter();
}
