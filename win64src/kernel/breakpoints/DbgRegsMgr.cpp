// The debug-register manager: slot bookkeeping, the DR7 image and DR6 decoding.
#include "DbgRegsMgr.h"

#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IAddrBkPt.h"
#include "ITContext.h"

namespace w64 {

namespace {

// Looked up once: the setting applies to the library's whole life.
bool noAlignRequired() {
    // Only the variable's presence counts; its value is not looked at.
    static const bool noAlign = std::getenv("VESSIK_HARDBP_NOALIGN") != nullptr;
    return noAlign;
}

// The processor's length field: 1, 2 and 4 bytes are their length - 1, 8 bytes is 2 (10b).
int lengthCode(int32_t len) {
    switch (len) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 3;
        case 8: return 2;
        default: return -1;
    }
}

constexpr uint64_t dr7FixedBit = 0x400;
// Bits 11 to 15, which include general detect (bit 13). doApply masks them off last, so nothing a
// thread's DR7 held there survives.
constexpr uint64_t dr7ReservedBits = 0xF800;

}  // namespace

DbgRegsMgr::DbgRegsMgr(DbgRegsProc& proc) : iProc(proc) {}

// Sets both enable bits of the slot, then its access field (1 for writes, 3 for reads and writes)
// and its length field. Slot 1, write only, 4 bytes: 0xC | 0x100000 | 0xC00000 = 0xD0000C.
uint32_t DbgRegsMgr::slotBits(int n, bool writeOnly, int32_t len) {
    int code = lengthCode(len);
    if (n < 0 || n > 3 || code < 0) return 0;
    return (3u << (2 * n)) | ((writeOnly ? 1u : 3u) << (16 + 4 * n)) | (uint32_t(code) << (18 + 4 * n));
}

bool DbgRegsMgr::addBkPt(IAddrBkPt* bp) {
    if (dbkDebugEnabled) dbkOds("DbgRegsMgr::addBkPt");
    dbkAssert(bp && bp->acc != DbkMemAcc_EXECUTE);
    if (!bp || bp->acc == DbkMemAcc_EXECUTE) return false;
    if (nBkPts >= 4) return false;
    // A length the processor cannot watch would be a watch of some other length.
    if (lengthCode(bp->len) < 0) return false;
    // The accepted lengths are powers of two, so len - 1 masks the address bits that must be 0. A
    // 4-byte watch at 0x1002 gives 3 & 0x1002 = 2 and is refused unless the setting lifts the
    // check.
    uint64_t lb = uint64_t(bp->len - 1);
    if (!noAlignRequired() && (lb & bp->addr) != 0) return false;
    // Fewer than four slots are in use here, so the search finds an empty one before it runs off
    // the array. This relies on nBkPts staying in step with bkPts.
    int n = 0;
    while (bkPts[n]) ++n;
    dr7 = (dr7 & ~slotMask(n)) | slotBits(n, bp->acc == DbkMemAcc_WRITE, bp->len);
    drAddrs[n] = bp->addr;
    bkPts[n] = bp;
    ++nBkPts;
    // The slot of a read watch fires on writes as well. The bytes saved here are what
    // doCheckContext later compares with memory to tell the two apart.
    if (bp->acc == DbkMemAcc_READ) {
        auto* copy = new uint8_t[size_t(bp->len)];
        if (iProc.readDebuggee(bp->addr, copy, uint32_t(bp->len)) < uint32_t(bp->len))
            std::memset(copy, 0, size_t(bp->len));
        bp->origData = copy;
    }
    if (dbkDebugEnabled)
        dbkOds("new hardware bkpt addr %p len %u  dr7 %p", reinterpret_cast<void*>(uintptr_t(bp->addr)),
               unsigned(bp->len), reinterpret_cast<void*>(uintptr_t(dr7)));
    doApply();
    return true;
}

bool DbgRegsMgr::delBkPt(IAddrBkPt* bp) {
    // A null bp must match nothing: compared directly, it would equal the first empty slot.
    int n = 0;
    while (n < 4 && (!bp || bkPts[n] != bp)) ++n;
    if (n == 4) return false;
    dr7 &= ~slotMask(n);
    drAddrs[n] = 0;
    bkPts[n] = nullptr;
    delete[] static_cast<uint8_t*>(bp->origData);
    bp->origData = nullptr;
    // The slot is emptied first, because doApply clears in each thread the fields of slots whose
    // bkPts entry is null. It is called directly, not through apply, so removing the last watch
    // still reaches the threads.
    doApply();
    --nBkPts;
    return true;
}

void DbgRegsMgr::apply(ITContext& ctx, int tid, uint32_t osTid) {
    if (nBkPts > 0) doApply(ctx, tid, osTid);
}

void DbgRegsMgr::doApply(ITContext& ctx, int tid, uint32_t osTid) {
    if (dbkDebugEnabled) dbkOds("DbgRegsMgr::apply %d (%d)", tid, int(osTid));
    if (!ctx.get(RContext_GP)) {
        if (dbkDebugEnabled) dbkOds("error! invalid context");
        return;
    }
    if (!ctx.get(RContext_DBG)) {
        if (dbkDebugEnabled) dbkOds("error! unable to get debug registers");
        return;
    }
    DbgRegs& d = ctx.dregs();
    for (int n = 0; n < 4; ++n) d.r[n] = drAddrs[n];
    // A released slot's fields go too: merging alone would leave its watch enabled at address 0.
    uint64_t released = 0;
    for (int n = 0; n < 4; ++n)
        if (!bkPts[n]) released |= slotMask(n);
    // Released fields are cleared before the current image is merged in. With a 4-byte write watch
    // in slot 0 and a thread DR7 of 0, the result is 0xD0003 | 0x400 = 0xD0403.
    d.r[7] = ((d.r[7] & ~released) | dr7 | dr7FixedBit) & ~dr7ReservedBits;
}

void DbgRegsMgr::doApply() {
    iProc.forEachThreadContext([this](ITContext& ctx, int tid, uint32_t osTid) { doApply(ctx, tid, osTid); });
}

IAddrBkPt* DbgRegsMgr::checkContext(ITContext& ctx) {
    if (nBkPts == 0) return nullptr;
    return doCheckContext(ctx);
}

IAddrBkPt* DbgRegsMgr::doCheckContext(ITContext& ctx) {
    if (dbkDebugEnabled) dbkOds("DbgRegsMgr::doCheckContext at 0x%08x", unsigned(ctx.currAddr()));
    dbkAssert(nBkPts > 0);
    if (!ctx.get(RContext_GP) || !ctx.get(RContext_DBG)) {
        if (dbkDebugEnabled) dbkOds("unable to get debug registers");
        return nullptr;
    }
    DbgRegs& d = ctx.dregs();
    uint64_t hits = d.r[6] & bN;
    if (hits == 0) return nullptr;
    int n = -1;
    switch (hits) {
        case b0: n = 0; break;
        case b1: n = 1; break;
        case b2: n = 2; break;
        case b3: n = 3; break;
        default: break;
    }
    // The processor sets DR6 bits but does not clear them, so a hit left here would be credited to
    // a later single step as well.
    d.r[6] = 0;
    if (n < 0) return nullptr;
    IAddrBkPt* bp = bkPts[n];
    if (!bp) return nullptr;
    bool wasWrite = bp->acc == DbkMemAcc_WRITE;
    if (bp->acc == DbkMemAcc_READ && bp->origData) {
        auto* now = new uint8_t[size_t(bp->len)];
        // A write that stores the same bytes compares equal and so counts as a read. After a
        // change the saved copy is refreshed, so the next hit is judged against the latest
        // contents.
        if (iProc.readDebuggee(bp->addr, now, uint32_t(bp->len)) == uint32_t(bp->len)) {
            wasWrite = std::memcmp(now, bp->origData, size_t(bp->len)) != 0;
            if (wasWrite) std::memcpy(bp->origData, now, size_t(bp->len));
        }
        delete[] now;
    }
    // The address given is the start of the watch, not the exact byte accessed within it.
    bp->occurDetails.set(drAddrs[n], wasWrite);
    return bp;
}

}  // namespace w64
