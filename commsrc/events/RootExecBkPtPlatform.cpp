// The root kernel's breakpoint platform operations: its own back ends never use execution
// breakpoints of this kind, so every use is reported as an internal fault.
#include "DbkTrace.h"
#include "ExecBkPt.h"

namespace {

class RootExecBkPtPlatform final : public ExecBkPtPlatform {
public:
    void toggleSet(ExecBkPt&, bool, IProc&) override { dbkAssert(!"ExecBkPt::toggleSet"); }
    ExecBkPt* memProtToBkPt(ExecBkPtCluster& cluster, IProc*, BkPtAddr addr) override {
        cluster.findMemProtBkPt(addr);
        dbkAssert(!"ExecBkPtCluster::memProtToBkPt");
        return nullptr;
    }
    void applyMemProtBkPts(ExecBkPtCluster& cluster, IProc*, bool toggleOn) override {
        DBK_ENTRY_TRACE(scope);
        if (dbkDebugEnabled)
            scope.trace("applyMemProtBkPts(%d) pgStart %p nMemProt %d", int(toggleOn),
                        reinterpret_cast<void*>(cluster.pgStart), int(cluster.nMemProtBkPts));
        dbkAssert(!"ExecBkPtCluster::applyMemProtBkPts");
    }
};

}  // namespace

ExecBkPtPlatform& rootExecBkPtPlatform() {
    static RootExecBkPtPlatform ops;
    return ops;
}
