// The breakpoint base: verification bookkeeping, enabling and list membership.
#include "IBkPt.h"

#include "DbkAssert.h"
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

IBkPt::IBkPt(ProcBreakpoints* o, IDbkBkPtClntOps* ops) : iProc(o ? o->bkProc : nullptr), callBacks(ops), owner(o) {
    if (owner) owner->bkPtMade(this);
}

namespace {

// The traces of the native kernel write its flags in capitals.
const char* bkPtFlagText(bool on) {
#ifdef DBK_NATIVE_BKPTS
    return on ? "TRUE" : "FALSE";
#else
    return on ? "true" : "false";
#endif
}

// Off whichever list holds it; false when none does.
bool takeOffLists(ProcBreakpoints& o, IBkPt* bp) {
    if (o.unVerifiedBkPts.isOnList(bp)) {
        o.unVerifiedBkPts.unlink(bp);
        return true;
    }
    if (o.verifiedBkPts.isOnList(bp)) {
        o.verifiedBkPts.unlink(bp);
        return true;
    }
    return false;
}

}  // namespace

// A client that drops its last reference without deleting the breakpoint through the process
// leaves it listed and holding the callbacks.
IBkPt::~IBkPt() {
    if (owner) {
        takeOffLists(*owner, this);
        owner->bkPtGone(this);
    }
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

void IBkPt::listByVerified() {
    if (!owner) return;
    IListOfPtrs<IBkPt>& from = _isVerified ? owner->unVerifiedBkPts : owner->verifiedBkPts;
    IListOfPtrs<IBkPt>& to = _isVerified ? owner->verifiedBkPts : owner->unVerifiedBkPts;
    if (!from.isOnList(this)) return;
    from.unlink(this);
    to.append(this);
    if (_isVerified && dbkDebugEnabled)
        dbkOds("IBkPt::verify() bkPt 0x%x unverified->verified", unsigned(uintptr_t(this)));
}

#ifdef DBK_NATIVE_BKPTS
// The client hears of the change at once; the next pass clears the mark without telling it again.
void IBkPt::setEnabled(bool on) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IBkPt::setEnable(%s)", bkPtFlagText(on));
    if (on == isEnabled) return;
    isEnabled = on;
    if (on == _isVerified) return;
    // Only this change is told here; a mark left by an earlier one was told already.
    _needNtfy = false;
    if (on)
        verify();
    else
        unVerify();
    if (_needNtfy && callBacks) {
        if (dbkDebugEnabled) scope.trace("IDbkBkPtClntOps::onVerified");
        callBacks->onVerified(_isVerified ? 1 : 0, _isInvalid ? 1 : 0);
    }
}

// A released breakpoint has been unverified: it must be on the unverified list.
void IBkPt::unList() {
    if (dbkDebugEnabled) dbkOds("IBkPt::unList(0x%x)", unsigned(uintptr_t(this)));
    if (!owner) return;
    const bool removed = owner->unVerifiedBkPts.isOnList(this);
    if (removed)
        owner->unVerifiedBkPts.unlink(this);
    else
        takeOffLists(*owner, this);
    dbkAssert((removed));
}
#else
void IBkPt::setEnabled(bool on) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IBkPt::setEnable(%s)", bkPtFlagText(on));
    if (on == isEnabled) return;
    isEnabled = on;
    if (on)
        verify();
    else
        unVerify();
}

void IBkPt::unList() {
    if (dbkDebugEnabled) dbkOds("IBkPt::unList(0x%x)", unsigned(uintptr_t(this)));
    if (owner) takeOffLists(*owner, this);
}
#endif

void IBkPt::releaseBkPt() {
    unVerify();
    unList();
    if (IDbkBkPtClntOps* ops = callBacks) {
        callBacks = nullptr;
        ops->Release();
    }
}

void IBkPt::detach() {
    owner = nullptr;
    iProc = nullptr;
}

bool IBkPt::reVerify(ILinkUnit* lu, bool wasAdded) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("IBkPt::reVerify(%lu, %s)", (unsigned long)(lu ? lu->_linkUnitId : 0), bkPtFlagText(wasAdded));
#ifdef DBK_NATIVE_BKPTS
    return wasAdded;
#else
    unVerify();
    return _isVerified;
#endif
}

void IBkPt::print() {
    if (dbkDebugEnabled) dbkOds("IBkPt print??");
}

void IBkPt::getFlagsBody(DbkBkPtState_t* st, int32_t* opts) const {
    if (st) *st = state;
    if (opts) *opts = _optsMask;
}
