// The evaluator's room in the debuggee: pieces of the process's stack-area page, handed out from
// the top downwards, and the safe-call routine written once at the page's base.
#include <cstdint>
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "NatEval32.h"
#include "NatProc.h"
#include "W32Proc.h"

namespace kvn {

namespace {
constexpr uint32_t natPageLast = 4095;
constexpr uint8_t natSafeCallBytes[] = {
#include "SafeCallCode.inc"
};
// Where the routine's call of RtlUnwind keeps its operand, relative to the next instruction.
constexpr uint32_t natSafeCallRtlUnwindAt = 123;
static_assert(sizeof natSafeCallBytes == 171, "the safe-call routine is 171 bytes");
}  // namespace

Eval32::ADDRESS NatEval32::reserveStackSpace(unsigned n) {
    SafeCallParm* area = proc ? proc->stackArea() : nullptr;
    if (area && area->pageStart && uint64_t(area->pageNAlloc) + n <= area->pageNAvail) {
        uint32_t addr = area->pageStart + natPageLast - area->pageNAlloc;
        area->pageNAlloc += n;
        if (dbkDebugEnabled)
            dbkOds("Eval32::reserveStackSpace(%d) -> 0x%x, new nAlloc %d, nAvail %d", int(n), addr,
                   int(area->pageNAlloc), int(area->pageNAvail));
        return addr;
    }
    if (dbkDebugEnabled)
        dbkOds("ERROR!:Eval32::reserveStackSpace(%d bytes) failed. nAalloc %d nAvail %d", int(n),
               area ? int(area->pageNAlloc) : 0, area ? int(area->pageNAvail) : 0);
    return n == 0 ? 0xFFFFFFFFu : 0u;
}

void NatEval32::releaseStackSpace(ADDRESS addr) {
    if (addr == 0xFFFFFFFFu) {
        if (dbkDebugEnabled) dbkOds("ERROR!!! ignoring attempt to release unallocated space");
        return;
    }
    SafeCallParm* area = proc ? proc->stackArea() : nullptr;
    if (!area || !area->pageStart) return;
    uint32_t nBytes = uint32_t(addr) - (area->pageStart + natPageLast - area->pageNAlloc);
    // Only an address inside the reserved part gives anything back; any other would make the
    // reservation grow or wrap.
    if (nBytes > area->pageNAlloc) {
        dbkAssertFct("(nBytes <= nAlloc)", __FILE__, __LINE__);
        return;
    }
    area->pageNAlloc -= nBytes;
    if (dbkDebugEnabled)
        dbkOds("Eval32::releaseStackSpace(0x%x), released %d bytes, new nAlloc %d", unsigned(addr), int(nBytes),
               int(area->pageNAlloc));
}

void NatEval32::initSafeCall(bool init) {
    if (dbkDebugEnabled) dbkOds("Eval32::EvalArgs::initSafeCall %s", init ? "init" : "uninit");
    if (!init || !proc) return;
    SafeCallParm* area = proc->stackArea();
    uint32_t rtlUnwind = proc->rtlUnwindAddress();
    if (!area || area->safeCallCode || !rtlUnwind || !area->pageStart) return;
    constexpr unsigned nBytes = sizeof natSafeCallBytes;
    if (!(nBytes < 512)) dbkAssertFct("(nBytes < 512)", __FILE__, __LINE__);
    uint8_t code[nBytes];
    std::memcpy(code, natSafeCallBytes, nBytes);
    uint32_t rel = rtlUnwind - (area->pageStart + natSafeCallRtlUnwindAt + 4);
    std::memcpy(code + natSafeCallRtlUnwindAt, &rel, sizeof rel);
    if (setDebugMem(area->pageStart, code, nBytes) != nBytes) {
        dbkAssertFct("Eval32::initSafeCall could not write safeCall code", __FILE__, __LINE__);
        return;
    }
    area->pageNAvail -= nBytes;
    area->safeCallCode = area->pageStart;
}

}  // namespace kvn
