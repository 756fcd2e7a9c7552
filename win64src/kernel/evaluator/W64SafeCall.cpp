// The safe-call region of a Win64 debuggee: reserved once per process, at the top of its address
// space, for the data of function calls the evaluator makes into the debuggee.
#include <cstring>

#include "DbkTrace.h"
#include "W64Proc.h"

namespace w64 {

bool W64Proc::setupInjectedMem() {
    safeCallParm.pageNAlloc = 0;
    // One region serves every call of the process: calls hand their pieces back, so reserving a
    // new one per call would only leak address space in the debuggee.
    if (safeCallParm.pageStart != 0) return true;
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    DWORD gran = si.dwAllocationGranularity;
    if (dbkDebugEnabled)
        dbkOds("setupInjectedMem: allocGran %d 0x%x NP %d range %p-%p", int(gran), unsigned(gran),
               int(si.dwNumberOfProcessors), si.lpMinimumApplicationAddress, si.lpMaximumApplicationAddress);
    void* page = VirtualAllocEx(procCreateInfo.hProcess, nullptr, gran, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN,
                                PAGE_EXECUTE_READWRITE);
    dbkAssert(page);
    if (page) {
        safeCallParm.pageStart = reinterpret_cast<uint64_t>(page);
        safeCallParm.pageNAvail = safeCallBytesAvail;
        safeCallParm.stackStart = safeCallParm.pageStart + gran - safeCallStackBytes;
        uint8_t zeros[safeCallStackBytes] = {};
        int32_t nWritten = 0;
        setMem(safeCallParm.stackStart, safeCallStackBytes, zeros, &nWritten);
        dbkAssert(nWritten == safeCallStackBytes);
    }
    if (dbkDebugEnabled)
        dbkOds("setupInjectedMem pageAddr %p, size %d nAvail  %d stackStart %p",
               reinterpret_cast<void*>(safeCallParm.pageStart), int(gran), int(safeCallParm.pageNAvail),
               reinterpret_cast<void*>(safeCallParm.stackStart));
    return true;
}

bool W64Proc::initSafeCall(bool doInit) {
    if (!doInit) return true;
    setupInjectedMem();
    if (dbkDebugEnabled)
        dbkOds("W64Proc::initSafeCall(true) : page %p alloc %u avail %u",
               reinterpret_cast<void*>(safeCallParm.pageStart), unsigned(safeCallParm.pageNAlloc),
               unsigned(safeCallParm.pageNAvail));
    return true;
}

}  // namespace w64
