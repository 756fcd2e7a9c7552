// Writing and pulling the int3 of an execution breakpoint in a Win64 debuggee.
#include "W64ExecBkPtPlatform.h"

#include "DbkTrace.h"
#include "W64Proc.h"

namespace w64 {

namespace {

constexpr uint8_t int3Byte = 0xCC;

class W64ExecBkPtOps final : public ExecBkPtPlatform {
public:
    void toggleSet(ExecBkPt& bkPt, bool setIt, IProc& iproc) override {
        DbkPState_t st = iproc.procState();
        // A process that is going or gone keeps no int3: its memory is no longer ours to change.
        if (st == DbkPState_TERMINATING || st == DbkPState_NONE) {
            bkPt.isSet(false);
            return;
        }
        dbkAssert(st == DbkPState_MAPPED);
        auto* proc = dynamic_cast<W64Proc*>(&iproc);
        dbkAssert(proc);
        if (!proc) return;
        uint64_t addr = bkPt.addr();
        if (setIt && !bkPt.isSet()) {
            if (dbkDebugEnabled) dbkOds("ExecBkPt::toggleSet set at 0x%x", unsigned(addr));
            uint8_t saved = 0;
            int32_t nRead = 0;
            int osErr = 0;
            if (proc->readMemoryNoPatch(addr, 1, &saved, &nRead, osErr)) {
                bkPt.savedByte(saved);
                uint8_t cc = int3Byte;
                int32_t nWritten = 0;
                proc->setMem(addr, 1, &cc, &nWritten);
                bkPt.isSet(true);
                if (dbkDebugEnabled) dbkOds("savedByte 0x%x", unsigned(saved));
            } else if (dbkDebugEnabled) {
                dbkOds("readMemoryNoPatch failed: %p, %d, %d", reinterpret_cast<void*>(addr), 1, int(nRead));
            }
        } else if (!setIt && bkPt.isSet()) {
            uint8_t saved = bkPt.savedByte();
            int32_t nWritten = 0;
            if (!proc->setMem(addr, 1, &saved, &nWritten).isOk() && dbkDebugEnabled)
                dbkOds("ExecBkPt::toggleSet setMem failed for addr: %p", reinterpret_cast<void*>(addr));
            if (dbkDebugEnabled)
                dbkOds("ExecBkPt::toggleSet pull at 0x%x byte 0x%x nWrit %d", unsigned(addr), unsigned(saved),
                       int(nWritten));
            bkPt.isSet(false);
        }
    }
    // No page of a Win64 debuggee is protected, so no cluster holds a memory-protection breakpoint.
    ExecBkPt* memProtToBkPt(ExecBkPtCluster&, IProc*, BkPtAddr) override { return nullptr; }
    void applyMemProtBkPts(ExecBkPtCluster&, IProc*, bool) override {}
};

}  // namespace

ExecBkPtPlatform& w64ExecBkPtPlatform() {
    static W64ExecBkPtOps ops;
    return ops;
}

}  // namespace w64
