// The breakpoint base: verification bookkeeping, enabling and list membership.
#include "IBkPt.h"

#include "DbkTrace.h"
#include "IProc.h"
#include "ILinkUnit.h"
#include "ProcBreakpoints.h"

const char* bkPtAccessName(DbkMemAcc_t acc) {
    switch (acc) {
        case DbkMemAcc_EXECUTE: return "EXEC";
        case DbkMemAcc_READ: return "READ";
        case DbkMemAcc_WRITE: return "WRITE";
        default: return "UNKNOWN ACCCES";
    }
}

IBkPt::IBkPt(ProcBreakpoints* o, IDbkBkPtClntOps* ops) : iProc(o ? o->bkProc : nullptr), callBacks(ops), owner(o) {}

// A client that drops its last reference without deleting the breakpoint through the process
// leaves it listed and holding the callbacks.
IBkPt::~IBkPt() {
    if (owner) unList();
    if (callBacks) callBacks->Release();
}

IDbk* IBkPt::session() const { return iProc ? iProc->iDbk : nullptr; }

void IBkPt::markVerified(bool v) {
    if (v == _isVerified) return;
    if (owner) {
        IListOfPtrs<IBkPt>& from = v ? owner->unVerifiedBkPts : owner->verifiedBkPts;
        IListOfPtrs<IBkPt>& to = v ? owner->verifiedBkPts : owner->unVerifiedBkPts;
        if (from.isOnList(this)) from.unlink(this);
        to.append(this);
    }
    state = v ? DbkBkPtState_VERIFIED : DbkBkPtState_UNVERIFIED;
    _isVerified = v;
    _isInvalid = false;
    _needNtfy = true;
}

void IBkPt::setEnabled(bool on) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IBkPt::setEnable(%s)", on ? "true" : "false");
    if (on == isEnabled) return;
    isEnabled = on;
    if (on)
        verify();
    else
        unVerify();
}

void IBkPt::unList() {
    if (dbkDebugEnabled) dbkOds("IBkPt::unList(0x%x)", unsigned(uintptr_t(this)));
    if (!owner) return;
    if (owner->unVerifiedBkPts.isOnList(this))
        owner->unVerifiedBkPts.unlink(this);
    else if (owner->verifiedBkPts.isOnList(this))
        owner->verifiedBkPts.unlink(this);
}

void IBkPt::detach() {
    owner = nullptr;
    iProc = nullptr;
}

void IBkPt::reVerify(ILinkUnit* lu, bool wasAdded) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("IBkPt::reVerify(%lu, %s)", (unsigned long)(lu ? lu->_linkUnitId : 0), wasAdded ? "true" : "false");
    unVerify();
}

void IBkPt::print() {
    if (dbkDebugEnabled) dbkOds("IBkPt print??");
}

void IBkPt::getFlagsBody(DbkBkPtState_t* st, int32_t* opts) const {
    if (st) *st = state;
    if (opts) *opts = _optsMask;
}
