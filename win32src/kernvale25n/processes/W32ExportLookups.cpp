// The exports of the debuggee's system images that the kernel calls into the debuggee with,
// looked up once per process: a cached 0 is "not looked up yet" (the image may not be loaded),
// 1 "looked up and missing", anything else the address.
#include "DbkTrace.h"
#include "ExeFile.h"
#include "PEFile.h"
#include "PsHelper.h"
#include "PsHelperCalls.h"
#include "W32Proc.h"

namespace {

bool exportsSameName(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

// The loaded image of that name (its module name or its file's), or null.
PEFile* exportsImageNamed(IListOfPtrs<ExeFile>& exeFiles, const char* name) {
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next()) {
        auto* pe = dynamic_cast<PEFile*>(exe);
        if (!pe) continue;
        if (exportsSameName(pe->modName(), name) || (pe->path() && exportsSameName(imageFileName(pe->path()), name)))
            return pe;
    }
    return nullptr;
}

// The cached answer, looking the export up first when it was not yet.
uint32_t exportsCached(IListOfPtrs<ExeFile>& exeFiles, uint32_t& cache, const char* image, const char* name,
                       const char* traceFmt) {
    if (cache == 0) {
        PEFile* pe = exportsImageNamed(exeFiles, image);
        if (!pe) return 0;
        const uint32_t addr = pe->lookupExport(name);
        if (dbkDebugEnabled) dbkOds(traceFmt, unsigned(addr), image);
        cache = addr ? addr : 1;
    }
    return cache == 1 ? 0 : cache;
}

}  // namespace

namespace kvn {

uint32_t W32Proc::getVirtualAllocAddr() {
    return exportsCached(exeFiles, virtualAllocAddr, "KERNEL32.DLL", "VirtualAlloc", "addr of VIRTUALLOC -> 0x%x");
}

uint32_t W32Proc::getExitThreadAddr() {
    return exportsCached(exeFiles, exitThreadAddr, "KERNEL32.DLL", "ExitThread", "addr of EXITTHREAD -> 0x%x");
}

uint32_t W32Proc::getRtlUnwindAddr() {
    const char* image = getWin32Platform() == kNatPlatformWin9x ? "KERNEL32.DLL" : "NTDLL.DLL";
    return exportsCached(exeFiles, rtlUnwindAddr, image, "RtlUnwind", "addr of RTLUNWIND -> 0x%x in %s");
}

}  // namespace kvn
