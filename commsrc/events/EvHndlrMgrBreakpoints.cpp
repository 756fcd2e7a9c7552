// The event handler manager's execution breakpoints: page clusters, lookups, the reference
// counting behind DbgEv_EXEC_BKPT registrations, and the replaced bytes of memory copies.
#include "DbkTrace.h"
#include "EvHndlrMgr.h"
#include "IProc.h"

namespace {

unsigned bkptTraceId(const void* p) { return unsigned(uintptr_t(p)); }

// End of the page piece that starts at a, cut at end.
BkPtAddr pieceEnd(BkPtAddr a, BkPtAddr end) {
    BkPtAddr pageEnd = pageStart(a) + bkPtPageSize;
    return (pageEnd > a && pageEnd < end) ? pageEnd : end;
}

}  // namespace

ExecBkPtCluster* EvHndlrMgr::findCluster(BkPtAddr addr, bool addIt) {
    ExecBkPtCluster* c = execBkPtClusters.find(pageStart(addr));
    if (c || !addIt) return c;
    c = new ExecBkPtCluster(addr);
    execBkPtClusters.add(c, c->pgStart);
    if (dbkDebugEnabled) dbkOds(" added cluster 0x%x at 0x%x", bkptTraceId(c), unsigned(c->pgStart));
    dbkAssert(findCluster(pageStart(addr), false));
    return c;
}

ExecBkPt* EvHndlrMgr::findBkPt(BkPtAddr addr) {
    ExecBkPtCluster* c = findCluster(addr, false);
    ExecBkPt* bp = c ? c->find(addr, false) : nullptr;
    if (dbkDebugEnabled)
        dbkOds("EvHndlrMgr::findBkPt( 0x%x) -> 0x%x cluster 0x%x", unsigned(addr), bkptTraceId(bp), bkptTraceId(c));
    return bp;
}

ExecBkPt* EvHndlrMgr::findBkPtInRange(BkPtAddr start, int32_t count) {
    BkPtAddr end = count > 0 ? start + BkPtAddr(count) : start;
    if (end < start) end = ~BkPtAddr(0);  // a range running past the top of memory stops there
    for (BkPtAddr a = start; a < end;) {
        BkPtAddr stop = pieceEnd(a, end);
        if (ExecBkPtCluster* c = findCluster(a, false)) {
            for (BkPtAddr x = a; x < stop; ++x) {
                if (ExecBkPt* bp = c->find(x, false)) {
                    if (dbkDebugEnabled)
                        dbkOds("EvHndlrMgr::findBkPtInRange( 0x%x, %d ) -> 0x%x cluster 0x%x", unsigned(x), int(count),
                               bkptTraceId(bp), bkptTraceId(c));
                    return bp;
                }
            }
        }
        a = stop;
    }
    if (dbkDebugEnabled)
        dbkOds("EvHndlrMgr::findBkPtInRange( 0x%x, %d ) -> 0x%x cluster 0x%x", unsigned(start), int(count), 0u, 0u);
    return nullptr;
}

bool EvHndlrMgr::testBreakLoc(BkPtAddr addr, ExecBkPt*& bkPt, bool& isMemProt) {
    isMemProt = false;
    bkPt = findBkPt(addr);
    ExecBkPtCluster* c = nullptr;
    bool result;
    if (bkPt) {
        result = bkPt->isSet();
    } else if ((c = findCluster(addr, false))) {
        isMemProt = c->findMemProtBkPt(addr);
        result = isMemProt;
    } else {
        result = false;
    }
#ifdef DBK_WIN64_EVENTS
    if (dbkDebugEnabled)
        dbkOds("testBreakLoc(0x%x) -> %d bkPt 0x%x isSet %d cluster 0x%x ", unsigned(addr), int(result),
               bkptTraceId(bkPt), bkPt ? int(bkPt->isSet()) : 0, bkptTraceId(bkPt ? &bkPt->cluster() : c));
#endif
    return result;
}

bool EvHndlrMgr::takeBkPtRef(BkPtAddr addr) {
    ExecBkPtCluster* cluster = findCluster(addr, true);
    // An armed memory-protection breakpoint becomes a set execution breakpoint with one reference.
    if (cluster->memProtToBkPt(iProc, addr)) return true;
    ExecBkPt* bkPt = cluster->find(addr, true);
    dbkAssert(bkPt);
    if (!bkPt) return false;
    if (bkPt->refCount() == 0) {
        bkPt->toggleSet(true, *iProc);
        if (!bkPt->isSet()) {
            cluster->remove(bkPt);
            return false;
        }
    }
    bkPt->incrRefCount();
    return true;
}

void EvHndlrMgr::dropBkPtRef(BkPtAddr addr) {
    // Looked up without creating: a reference dropped where no breakpoint exists must not leave a
    // breakpoint with a negative count behind.
    ExecBkPtCluster* cluster = findCluster(addr, false);
    ExecBkPt* bkpt = cluster ? cluster->find(addr, false) : nullptr;
    dbkAssert(bkpt);
    if (!bkpt) return;
    if (bkpt->decrRefCount() == 0) {
        bkpt->toggleSet(false, *iProc);
        cluster->remove(bkpt);
    }
}

#ifndef DBK_WIN64_EVENTS
void EvHndlrMgr::patchBkPts(BkPtAddr start, int32_t length, uint8_t* buffer) {
    BkPtAddr end = length > 0 ? start + BkPtAddr(length) : start;
    if (end < start) end = ~BkPtAddr(0);
    for (BkPtAddr a = start; a < end;) {
        BkPtAddr stop = pieceEnd(a, end);
        if (ExecBkPtCluster* c = findCluster(a, false)) c->patchBkPts(a, stop, buffer + (a - start));
        a = stop;
    }
}
#endif

void EvHndlrMgr::disableAllBkPts() {
    SkipList<ExecBkPtCluster, BkPtAddr, true>::Iter clusters(execBkPtClusters);
    while (ExecBkPtCluster* c = clusters.next()) {
        SkipList<ExecBkPt, BkPtAddr, true>::Iter it(c->bkPts);
        while (ExecBkPt* bp = it.next()) bp->disable(*iProc);
    }
}

void EvHndlrMgr::enableAllBkPts() {
    SkipList<ExecBkPtCluster, BkPtAddr, true>::Iter clusters(execBkPtClusters);
    while (ExecBkPtCluster* c = clusters.next()) {
        SkipList<ExecBkPt, BkPtAddr, true>::Iter it(c->bkPts);
        while (ExecBkPt* bp = it.next()) bp->enable(*iProc);
    }
}
