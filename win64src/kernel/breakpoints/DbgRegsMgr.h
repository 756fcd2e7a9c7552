// The debug-register manager of a Win64 process: the four data-watch slots DR0 to DR3 with their
// DR7 fields, copied into every thread's context, and the reading of DR6 after a single step.
#pragma once

#include <cstdint>
#include <functional>

class IAddrBkPt;
class ITContext;

namespace w64 {

// What the manager needs of its process: the debuggee's memory and the contexts of its threads.
class DbgRegsProc {
public:
    virtual ~DbgRegsProc() = default;
    // Reads up to len bytes at addr; the count read, 0 on failure.
    virtual uint32_t readDebuggee(uint64_t addr, void* buf, uint32_t len) = 0;
    // Calls fn with each thread's context and its kernel and OS thread ids.
    virtual void forEachThreadContext(const std::function<void(ITContext&, int, uint32_t)>& fn) = 0;
};

class DbgRegsMgr {
public:
    enum StatusBits : uint32_t { b0 = 1, b1 = 2, b2 = 4, b3 = 8, bN = 15 };

    explicit DbgRegsMgr(DbgRegsProc& proc);

    bool addBkPt(IAddrBkPt* bp);
    bool delBkPt(IAddrBkPt* bp);
    // The breakpoint whose watch made this single step, or null.
    IAddrBkPt* checkContext(ITContext& ctx);
    // Gives a thread the current slots, when any is in use.
    void apply(ITContext& ctx, int tid, uint32_t osTid);
    void doApply(ITContext& ctx, int tid, uint32_t osTid);
    void doApply();

    // The DR7 fields of slot n for an access kind and a length; 0 when the length has no encoding.
    static uint32_t slotBits(int n, bool writeOnly, int32_t len);
    // Every DR7 bit that belongs to slot n.
    static uint32_t slotMask(int n) { return (3u << (2 * n)) | (0xFu << (16 + 4 * n)); }

    int nBkPts = 0;
    IAddrBkPt* bkPts[4] = {};
    uint64_t drAddrs[4] = {};
    uint32_t dr7 = 0;

private:
    IAddrBkPt* doCheckContext(ITContext& ctx);

    DbgRegsProc& iProc;
};

}  // namespace w64
