// Stack space for the evaluator's function calls, in the process's safe-call region: handed out
// from the region's end downwards, each address the upper end of its block, and given back
// together with everything handed out after it.
#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "W64Eval32.h"
#include "W64Proc.h"

namespace w64 {

namespace {

// The part of the region the evaluator's blocks lie in.
constexpr uint64_t pageSize = 4096;
// The evaluator's mark: handed out for a size of 0 and given back without effect.
constexpr uint64_t markAddr = ~uint64_t(0);

}  // namespace

Eval32::ADDRESS W64Eval32::reserveStackSpace(unsigned size) {
    if (size == 0) return markAddr;
    if (!_w64Proc) return 0;
    SafeCallParm& p = _w64Proc->safeCallParm;
    if (dbkDebugEnabled)
        dbkOds("W64Eval32::reserveStackSpace(%lu) [%s] page start %p nAlloc %d nAvail %d", (unsigned long)size,
               evalTypeStr(int(_evalTy)), reinterpret_cast<void*>(uintptr_t(p.pageStart)), int(p.pageNAlloc),
               int(p.pageNAvail));
    if (!p.pageStart || int64_t(p.pageNAlloc) + int64_t(size) > int64_t(p.pageNAvail)) {
        if (dbkDebugEnabled)
            dbkOds("ERROR!: W64Eval32::reserveStackSpace(%d bytes) failed. nAalloc %d nAvail %d", int(size),
                   int(p.pageNAlloc), int(p.pageNAvail));
        return 0;
    }
    ADDRESS block = p.pageStart + pageSize - uint64_t(p.pageNAlloc);
    p.pageNAlloc += int32_t(size);
    if (dbkDebugEnabled)
        dbkOds("W64Eval32::reserveStackSpace(%d) -> %p, new nAlloc %d, nAvail %d", int(size),
               reinterpret_cast<void*>(uintptr_t(block)), int(p.pageNAlloc), int(p.pageNAvail));
    return block;
}

void W64Eval32::releaseStackSpace(ADDRESS addr) {
    if (addr == markAddr || !_w64Proc) return;
    SafeCallParm& p = _w64Proc->safeCallParm;
    if (!p.pageStart) {
        if (dbkDebugEnabled) dbkOds("W64Eval32::releaseStackSpace() null pageStart");
        return;
    }
    const uint64_t end = p.pageStart + pageSize;
    // Only an address of the part handed out can be given back: any other would make the count
    // of bytes in use a number of no block.
    if (addr > end || addr < end - uint64_t(p.pageNAlloc)) {
        if (dbkDebugEnabled)
            dbkOds("W64Eval32::releaseStackSpace(%p) outside the %d bytes handed out: refused",
                   reinterpret_cast<void*>(uintptr_t(addr)), int(p.pageNAlloc));
        return;
    }
    const int32_t nAlloc = int32_t(end - addr);
    const int32_t released = p.pageNAlloc - nAlloc;
    dbkAssert(released <= 4095);
    p.pageNAlloc = nAlloc;
    if (dbkDebugEnabled)
        dbkOds("W64Eval32::releaseStackSpace(0x%x), released %d bytes, new nAlloc %d", unsigned(addr), int(released),
               int(p.pageNAlloc));
}

}  // namespace w64
