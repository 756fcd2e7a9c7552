// The developer's dump of a debuggee's address space, asked for with VESSIK_DUMPVM.
#include "DbkOs.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "PEFile.h"

#ifdef _WIN32
#include <windows.h>
#endif

void dumpProcessVm(IProc* proc) {
    // The environment is asked once, on the first call; a later change of the variable has no
    // effect in this process.
    static const bool wanted = [] {
        std::string value;
        return os_getenvAll("VESSIK_DUMPVM", value);
    }();
    if (!wanted || !proc) return;
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, proc->osProcId());
    if (!h) return;
    uintptr_t addr = 0x1000;
    MEMORY_BASIC_INFORMATION mbi;
    // The walk goes region by region until the query no longer fills a whole record, as happens
    // past the last user address.
    while (VirtualQueryEx(h, reinterpret_cast<void*>(addr), &mbi, sizeof mbi) == sizeof mbi) {
        if (uintptr_t(mbi.BaseAddress) < addr) break;
        if (dbkDebugEnabled)
            dbkOds("DUMPVM: alloc: %p base: %p aprot: %08lx rsize: %08lx state: %08lx prot: %08lx type: %08lx",
                   mbi.AllocationBase, mbi.BaseAddress, (unsigned long)mbi.AllocationProtect,
                   (unsigned long)mbi.RegionSize, (unsigned long)mbi.State, (unsigned long)mbi.Protect,
                   (unsigned long)mbi.Type);
        uintptr_t next = uintptr_t(mbi.BaseAddress) + mbi.RegionSize;
        // The next address must grow. A region of size zero, or a sum that wraps at the top of the
        // address space, would otherwise keep the loop running for ever.
        if (next <= addr) break;
        addr = next;
    }
    CloseHandle(h);
#endif
}
