// The process's breakpoint passes. Each pass takes the next object before handling the current
// one, because handling may move the current one to the other list.
#include "ProcBreakpoints.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ComImpl.h"
#include "DbkTrace.h"
#include "IAddrBkPt.h"
#include "ILinkUnit.h"
#include "IProc.h"

ProcBreakpoints::ProcBreakpoints(IProc* proc) : bkProc(proc) {}

ProcBreakpoints::~ProcBreakpoints() {
    for (IListOfPtrs<IBkPt>* list : {&verifiedBkPts, &unVerifiedBkPts})
        while (IBkPt* bp = list->first()) list->unlink(bp);
    for (IBkPt* bp : std::exchange(pointingBkPts, {})) bp->detach();
}

void ProcBreakpoints::bkPtGone(IBkPt* bp) {
    pointingBkPts.erase(std::remove(pointingBkPts.begin(), pointingBkPts.end(), bp), pointingBkPts.end());
}

IDbkAddrBkPt* ProcBreakpoints::addAddrBkPt(IDbkBkPtClntOps* ops, uint64_t offset, DbkMemAcc_t ty, int32_t len) {
    auto* bp = new IAddrBkPt(offset, ty, len, ops, this);
    unVerifiedBkPts.append(bp);
    if (bkProc->procState() == DbkPState_MAPPED) verifyBkPts();
    return bp;
}

void ProcBreakpoints::addBkPt(IBkPt* bp) { unVerifiedBkPts.append(bp); }

bool ProcBreakpoints::isMapped() {
    if (bkProc->procState() == DbkPState_MAPPED) return true;
    if (dbkDebugEnabled) dbkOds("skipping verify - process not mapped");
    return false;
}

// A change made outside a pass (setEnable, the back end) is posted by the next pass.
bool ProcBreakpoints::anyChangePending() const {
    for (const IListOfPtrs<IBkPt>* list : {&verifiedBkPts, &unVerifiedBkPts}) {
        IListIter<IBkPt> it(*list);
        while (IBkPt* bp = it.next())
            if (bp->_needNtfy) return true;
    }
    return false;
}

#ifdef DBK_NATIVE_BKPTS
// The breakpoints a module's unload drops are unbound only after the pass that binds the
// unverified ones, so that the pass does not bind them again in the module on its way out. Every
// change is posted once: each object's mark is cleared before it is looked at.
void ProcBreakpoints::verifyBkPts(ILinkUnit* lu, bool wasAdded) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("verifyBkPts(%lu, %s)", (unsigned long)(lu ? lu->_linkUnitId : 0), wasAdded ? "TRUE" : "FALSE");
    if (bkProc->procState() == DbkPState_TERMINATING || bkProc->procExitDone) return;
    if (dbkDebugEnabled) prtBkPts();
    bool remembered = false;
    std::vector<IBkPt*> dropped;
    for (IBkPt* bp = verifiedBkPts.first(); bp;) {
        IBkPt* next = bp == verifiedBkPts.lastElem() ? nullptr : static_cast<IBkPt*>(bp->next);
        bp->_needNtfy = false;
        if (bp->isEnabled) {
            if (!bp->reVerify(lu, wasAdded))
                dropped.push_back(bp);
            else if (bp->_needNtfy)
                remembered = true;
        }
        bp = next;
    }
    if (remembered) postBkptNtfyChanges();
    verifyBkPts();
    for (IBkPt* bp : dropped) bp->unVerify();
    postBkptNtfyChanges();
    if (dbkDebugEnabled) prtBkPts();
}

void ProcBreakpoints::verifyBkPts() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("verifyBkPts");
    if (!isMapped()) return;
    if (dbkDebugEnabled) prtBkPts();
    bool remembered = false;
    for (IBkPt* bp = unVerifiedBkPts.first(); bp;) {
        IBkPt* next = bp == unVerifiedBkPts.lastElem() ? nullptr : static_cast<IBkPt*>(bp->next);
        dbkAssert((!bp->bkPtIsVerified()));
        bp->_needNtfy = false;
        if (bp->isEnabled) bp->verify();
        if (bp->_needNtfy) remembered = true;
        bp = next;
    }
    if (remembered) postBkptNtfyChanges();
    if (dbkDebugEnabled) prtBkPts();
}
#else
void ProcBreakpoints::verifyBkPts(ILinkUnit* lu, bool wasAdded) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("verifyBkPts(%lu, %s)", (unsigned long)(lu ? lu->_linkUnitId : 0), wasAdded ? "true" : "false");
    if (!isMapped()) return;
    if (dbkDebugEnabled) prtBkPts();
    for (IBkPt* bp = verifiedBkPts.first(); bp;) {
        IBkPt* next = bp == verifiedBkPts.lastElem() ? nullptr : static_cast<IBkPt*>(bp->next);
        if (bp->isEnabled) bp->reVerify(lu, wasAdded);
        bp = next;
    }
    if (anyChangePending()) postBkptNtfyChanges();
    if (dbkDebugEnabled) prtBkPts();
    verifyBkPts();
}

void ProcBreakpoints::verifyBkPts() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("verifyBkPts");
    if (!isMapped()) return;
    for (IBkPt* bp = unVerifiedBkPts.first(); bp;) {
        IBkPt* next = bp == unVerifiedBkPts.lastElem() ? nullptr : static_cast<IBkPt*>(bp->next);
        dbkAssert((!bp->bkPtIsVerified()));
        if (bp->isEnabled) bp->verify();
        bp = next;
    }
    if (anyChangePending()) postBkptNtfyChanges();
}
#endif

void ProcBreakpoints::unVerifyBkPts() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IProc::unVerifyBkPts()");
    bool any = !verifiedBkPts.isEmpty();
    for (IBkPt* bp = verifiedBkPts.first(); bp;) {
        IBkPt* next = bp == verifiedBkPts.lastElem() ? nullptr : static_cast<IBkPt*>(bp->next);
        dbkAssert(bp->bkPtIsVerified());
        bp->unVerify();
        bp = next;
    }
    if (any || anyChangePending()) postBkptNtfyChanges();
    bkPtsAllUnbound();
}

void ProcBreakpoints::deleteAllBkPts() {
    unVerifyBkPts();
    // Releasing takes each object off its list, so the objects are gathered first.
    std::vector<IBkPt*> all;
    for (IListOfPtrs<IBkPt>* list : {&verifiedBkPts, &unVerifiedBkPts}) {
        IListIter<IBkPt> it(*list);
        while (IBkPt* bp = it.next()) all.push_back(bp);
    }
    for (IBkPt* bp : all)
        if (auto* obj = dynamic_cast<DbkCom*>(bp)) obj->DbkRelease();
}

void ProcBreakpoints::postBkptNtfyChanges() {
    for (IListOfPtrs<IBkPt>* list : {&verifiedBkPts, &unVerifiedBkPts}) {
        IListIter<IBkPt> it(*list);
        while (IBkPt* bp = it.next()) {
            if (bp->_needNtfy && bkProc->callBacks) {
                DBK_ENTRY_TRACE(scope);
                if (dbkDebugEnabled)
                    scope.trace("postBkptNtfyChanges bkPt 0x%x isVer %d isInv %d", unsigned(uintptr_t(bp)),
                                int(bp->_isVerified), int(bp->_isInvalid));
                if (bp->callBacks) bp->callBacks->onVerified(bp->_isVerified ? 1 : 0, bp->_isInvalid ? 1 : 0);
            }
            bp->_needNtfy = false;
        }
    }
}

void ProcBreakpoints::prtBkPts() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IProc::prtBkPts");
    for (IListOfPtrs<IBkPt>* list : {&verifiedBkPts, &unVerifiedBkPts}) {
        IListIter<IBkPt> it(*list);
        while (IBkPt* bp = it.next()) bp->print();
    }
}
