// Debuggee memory of the native process: the kernel's raw reads through the page cache, the
// client's reads and writes with their error codes, and the single lift of a page's protection
// that lets the debugger write into code.
#include <cstring>

#include "ApiLock.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "MemCache.h"
#include "NatSession.h"
#include "W32Proc.h"

namespace {

constexpr uint32_t kW32ProcMemPageSize = 1024;
constexpr uint32_t kW32ProcMemPages = 20;
constexpr uint32_t kW32ProcProtectPage = 4096;
constexpr uint32_t kW32ProcPageExecuteReadWrite = 0x40;
constexpr uint32_t kW32ProcBadCount = 0xE0000004u;
constexpr uint32_t kW32ProcNoHandle = 0xE0000005u;
constexpr uint32_t kW32ProcInvalidMemAccess = 4;  // DbkErr_INVALID_MEM_ACCESS

}  // namespace

namespace kvn {

void W32Proc::flushMemCache() {
    if (memCache) memCache->flushCache();
}

bool W32Proc::readMemory(uint32_t addr, uint32_t count, void* buf, uint32_t* nRead, uint32_t* osErr) {
    *osErr = 0;
    const NatHandle h = NatHandle(uintptr_t(procCreateInfo.hProcess));
    if (!memCache) memCache = new MemCache(kW32ProcMemPageSize, kW32ProcMemPages, h);
    if (!h) return false;
    if (memCache->read(addr, buf, count)) {
        *nRead = count;
        return true;
    }
    NatDebugApi& api = natDebugApi();
    size_t done = 0;
    const bool ok = api.readProcessMemory(h, addr, buf, count, &done);
    if (dbkDebugEnabled)
        dbkOds("readProcessMemory(uncache) addr 0x%x count %d->%d", unsigned(addr), int(count), int(done));
    if (!ok) {
        *osErr = api.lastError();
        done = 0;
    }
    *nRead = uint32_t(done);
    return ok;
}

HRESULT W32Proc::getMem(uint32_t addr, int32_t count, uint8_t* buf, int32_t* nRead) {
    *nRead = 0;
    if (count <= 0) return HRESULT(kW32ProcBadCount);
    uint32_t got = 0, osErr = 0;
    if (!readMemory(addr, uint32_t(count), buf, &got, &osErr)) {
        if (!osErr) return HRESULT(kW32ProcNoHandle);
        if (dbkDebugEnabled)
            dbkOds("W32Proc::getMem ERR %d 0x%x-0x%x count %d nRead %d", int(osErr), unsigned(addr),
                   unsigned(addr + uint32_t(count)), int(count), int(got));
        return HRESULT(session.setOSErrCode(kW32ProcInvalidMemAccess, int32_t(osErr)));
    }
    *nRead = int32_t(got);
    // The client sees the bytes the planted breakpoints replaced, never the breakpoint bytes.
    const uint64_t end = uint64_t(addr) + uint64_t(count);
    uint64_t from = addr;
    while (evHndlrs && from < end) {
        AddrBreakHndlr* h = evHndlrs->findAddrBreakHndlr(uint32_t(from), int32_t(end - from));
        if (!h) break;
        // A handler whose byte is not planted has no saved byte yet: the read shows the real one.
        if (h->_isSet) {
            uint8_t& b = buf[h->addr - addr];
            if (dbkDebugEnabled)
                dbkOds("getMem( start 0x%x count 0x%x) patched at 0x%x byte 0x%x was 0x%x", unsigned(addr),
                       unsigned(count), unsigned(h->addr), unsigned(h->savedByte), unsigned(b));
            b = h->savedByte;
        }
        from = uint64_t(h->addr) + 1;
    }
    return S_OK;
}

int32_t W32Proc::getMemInternal(uint32_t addr, void* buf, int32_t count) {
    int32_t got = 0;
    return getMem(addr, count, static_cast<uint8_t*>(buf), &got) == S_OK ? got : 0;
}

int32_t W32Proc::setMemInternal(uint32_t addr, const void* buf, int32_t count) {
    int32_t written = 0;
    return setMem(addr, count, static_cast<const uint8_t*>(buf), &written) == S_OK ? written : 0;
}

HRESULT W32Proc::setMem(uint32_t addr, int32_t count, const uint8_t* buf, int32_t* nWrit) {
    *nWrit = 0;
    // A client's negative count is refused as a read's is: as a size it would be the whole space.
    if (count < 0) return HRESULT(kW32ProcBadCount);
    const NatHandle h = NatHandle(uintptr_t(procCreateInfo.hProcess));
    if (!h) return HRESULT(kW32ProcNoHandle);
    // Off the NT family a process is not yet mapped has no pages whose protection could help.
    bool mayProtect = session.multiProcOk || _procState == DbkPState_MAPPED;
    flushMemCache();
    NatDebugApi& api = natDebugApi();
    const uint32_t page = addr & ~(kW32ProcProtectPage - 1);
    bool protectChanged = false;
    uint32_t oldProtect = 0;
    HRESULT rc = S_OK;
    for (;;) {
        size_t done = 0;
        if (api.writeProcessMemory(h, addr, buf, size_t(count), &done)) {
            *nWrit = int32_t(done);
            api.flushInstructionCache(h);
            break;
        }
        const uint32_t osErr = api.lastError();
        if (mayProtect) {
            mayProtect = false;
            if (api.virtualProtectEx(h, page, kW32ProcProtectPage, kW32ProcPageExecuteReadWrite, &oldProtect)) {
                protectChanged = true;
                continue;
            }
        }
        *nWrit = int32_t(done);
        if (dbkDebugEnabled)
            dbkOds("W32Proc::setMem addr 0x%x nask %d nWrit %d ERR %d handle 0x%x", unsigned(addr), int(count),
                   int(done), int(osErr), unsigned(procCreateInfo.hProcess));
        rc = HRESULT(session.setOSErrCode(kW32ProcInvalidMemAccess, int32_t(osErr)));
        break;
    }
    if (protectChanged) {
        uint32_t ignored = 0;
        api.virtualProtectEx(h, page, kW32ProcProtectPage, oldProtect, &ignored);
    }
    return rc;
}

HRESULT DBK_CALL W32Proc::getMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nRead) {
    DBK_API_ENTER(iDbk, "IProc::getMem");
    return getMem(addr->u.a32.off, count, buf, nRead);
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::setMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nWrit) {
    DBK_API_ENTER(iDbk, "IProc::setMem");
    return setMem(addr->u.a32.off, count, buf, nWrit);
    DBK_API_LEAVE
}

}  // namespace kvn
