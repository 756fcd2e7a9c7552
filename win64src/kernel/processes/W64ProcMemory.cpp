// The Win64 process's debuggee memory: raw reads through the cache and the server, reads with the
// kernel's int3 bytes hidden, write-through writes, and the client's memory entries.
#include <cstring>

#include "ApiLock.h"
#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "W64Proc.h"

namespace w64 {

namespace {

HRESULT memHrOf(const DbkRetVal& rv) { return HRESULT(rv.hr()); }

// What getMemAddr answers for an address it cannot read.
constexpr uint64_t unreadableAddrValue = 0x12344321;

}  // namespace

int32_t W64Proc::readForCache(uint64_t addr, void* buf, int32_t count) {
    return _pCntrl->cmdGetMem(int32_t(_osProcId), buf, count, addr);
}

bool W64Proc::readMemoryNoPatch(uint64_t start, int32_t count, void* buf, int32_t* nRead, int&) {
    auto* out = static_cast<uint8_t*>(buf);
    int32_t n = memCache ? memCache->read(start, out, count, true) : 0;
    if (n < count) n += _pCntrl->cmdGetMem(int32_t(_osProcId), out + n, count - n, start + uint64_t(n));
    *nRead = n;
    return n > 0;
}

DbkRetVal W64Proc::getMem(uint64_t start, int32_t count, uint8_t* buf, int32_t* nRead) {
    int32_t dummy = 0;
    if (!nRead) nRead = &dummy;
    *nRead = 0;
    if (count <= 0) return DbkRetVal(DbkErr_INVALID_MEM_ACCESS, false);
    int osErr = 0;
    if (!readMemoryNoPatch(start, count, buf, nRead, osErr)) return DbkRetVal(DbkErr_PROC_NOT_INITIALIZED, false);
    // The client sees the code, not the kernel's int3 bytes.
    uint64_t from = start;
    int64_t left = count;
    while (left > 0) {
        ExecBkPt* bp = evHndlrMgrObj.findBkPtInRange(BkPtAddr(from), int32_t(left));
        if (!bp) break;
        uint64_t at = bp->addr();
        if (dbkDebugEnabled)
            dbkOds("getMem( start 0x%x count 0x%x) patched at 0x%x byte 0x%x was 0x%x", unsigned(start),
                   unsigned(count), unsigned(at), unsigned(bp->savedByte()), unsigned(buf[at - start]));
        buf[at - start] = bp->savedByte();
        from = at + 1;
        left = int64_t(start + uint64_t(count)) - int64_t(at) - 1;
    }
    return DbkRetVal();
}

DbkRetVal W64Proc::setMem(uint64_t start, int32_t count, const void* buf, int32_t* nWritten) {
    int32_t dummy = 0;
    if (!nWritten) nWritten = &dummy;
    *nWritten = count > 0 ? _pCntrl->cmdSetMem(int32_t(_osProcId), buf, count, start) : 0;
    if (memCache) memCache->flushRange(start, count);
    if (count > 0 && *nWritten == count) return DbkRetVal();
    return DbkRetVal(DbkErr_INVALID_MEM_ACCESS, false);
}

uint64_t W64Proc::getMemAddr(uint64_t addr) {
    uint64_t value = 0;
    int32_t nRead = 0;
    int osErr = 0;
    readMemoryNoPatch(addr, int32_t(sizeof value), &value, &nRead, osErr);
    return nRead < int32_t(sizeof value) ? unreadableAddrValue : value;
}

int32_t W64Proc::getMemInternal(uint32_t addr, void* buf, int32_t count) {
    int32_t nRead = 0;
    getMem(addr, count, static_cast<uint8_t*>(buf), &nRead);
    return nRead;
}

int32_t W64Proc::setMemInternal(uint32_t addr, const void* buf, int32_t count) {
    int32_t nWritten = 0;
    setMem(addr, count, buf, &nWritten);
    return nWritten;
}

HRESULT DBK_CALL W64Proc::getMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nMoved) {
    DBK_API_ENTER(iDbk, "W64Proc::getMem");
    if (nMoved) *nMoved = 0;
    // A process of this kind has only 64-bit addresses: any other form is a request it does not offer.
    if (!addr || addr->form != DAF_64) return dbkNotOffered();
    return memHrOf(getMem(addr->u.a64.off, count, buf, nMoved));
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::setMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nMoved) {
    DBK_API_ENTER(iDbk, "W64Proc::setMem");
    if (nMoved) *nMoved = 0;
    if (!addr || addr->form != DAF_64) return dbkNotOffered();
    return memHrOf(setMem(addr->u.a64.off, count, buf, nMoved));
    DBK_API_LEAVE
}

}  // namespace w64
