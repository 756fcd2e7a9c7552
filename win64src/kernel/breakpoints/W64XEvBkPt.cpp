// The exception-event breakpoint: placing it on the notification routines and taking it away.
#include "W64XEvBkPt.h"

#include "ApiLock.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "ILinkUnit.h"
#include "W64ExecBkPtHndlr.h"
#include "W64Proc.h"

namespace w64 {

namespace {

struct NotifyRoutine {
    const char* symbol;
    DbkXEvLang_t lang;
};

constexpr NotifyRoutine notifyRoutines[] = {
    {"@DbgExcNotify", DbkXEvLang_OSTREL},
    {"@System@DbgExcNotify", DbkXEvLang_OSTREL},
    {"@System@@DbgExcNotify$qipvp28System@%SmallString$iuc$255%t2t2", DbkXEvLang_OSTREL},
    {"_TovrandelCppDbgExcNotify", DbkXEvLang_KVC},
};

}  // namespace

W64XEvBkPt::W64XEvBkPt(W64Proc& proc, IDbkBkPtClntOps* ops) : IXEvBkPt(ops, &proc) {
    bpHndlr = new W64ExecBkPtHndlr(proc, nullptr, ops, DbkTStop_XEV);
    proc.getEvHndlrMgr().addHndlr(bpHndlr);
}

W64Proc* W64XEvBkPt::w64Proc() const { return iProc ? static_cast<W64Proc*>(iProc) : nullptr; }

void W64XEvBkPt::replaceCallBacks(IDbkBkPtClntOps* ops) {
    if (callBacks) callBacks->Release();
    callBacks = ops;
    if (bpHndlr && w64Proc()) bpHndlr->callBacks = ops;
}

bool W64XEvBkPt::addLoc(const Loc& loc) {
    if (!bpHndlr || !bpHndlr->addAddr(loc._addr)) return false;
    locs.push_back(loc);
    return true;
}

bool W64XEvBkPt::verify(ExeFile& exe) {
    int32_t found = 0;
    for (const NotifyRoutine& r : notifyRoutines) {
        uint64_t at = exe.getSymAddr(r.symbol);
        if (!at) continue;
        ++found;
        if (dbkDebugEnabled) dbkOds("W64XEvBkPt adding bp at 0x%08x for %s", unsigned(at), r.symbol);
        addLoc(Loc{at, r.lang});
    }
    nLocs += found;
    if (dbkDebugEnabled) dbkOds("W64XEvBkPt::verify(%s) => %d (%d) locs", exe.uiName(), int(found), int(nLocs));
    return found != 0;
}

void W64XEvBkPt::verify() {
    W64Proc* proc = w64Proc();
    if (!proc) return;
    bool didVerify = false;
    IListIter<ExeFile> images(proc->exeFiles);
    while (ExeFile* exe = images.next()) {
        // A module on its way out keeps its exports no longer.
        if (exe == proc->unloadingExe) continue;
        if (verify(*exe)) didVerify = true;
    }
    if (dbkDebugEnabled) dbkOds("didVerify %d", int(didVerify));
    if (didVerify) markVerified(true);
}

void W64XEvBkPt::unVerify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64XEvBkPt::unVerify");
    if (!_isVerified) return;
    if (w64Proc() && bpHndlr)
        for (const Loc& l : locs) bpHndlr->delAddr(l._addr);
    locs.clear();
    markVerified(false);
}

bool W64XEvBkPt::reVerify(ILinkUnit* lu, bool wasAdded) {
    W64Proc* proc = w64Proc();
    auto* exe = lu ? static_cast<ExeFile*>(lu->_ourFile) : nullptr;
    if (!proc || !exe || exe->dbgInfoTy() != DbkEval_ASM) return _isVerified;
    if (wasAdded) {
        verify(*exe);
        return _isVerified;
    }
    for (auto it = locs.begin(); it != locs.end();) {
        if (proc->exeFileMap.findExe(it->_addr) != exe) {
            ++it;
            continue;
        }
        if (bpHndlr) bpHndlr->delAddr(it->_addr);
        it = locs.erase(it);
        --nLocs;
    }
    if (nLocs == 0) unVerify();
    return _isVerified;
}

void W64XEvBkPt::DbkRelease() {
    if (W64Proc* proc = w64Proc())
        if (proc->_xEvBkPt == this) proc->_xEvBkPt = nullptr;
    IXEvBkPt::DbkRelease();
}

HRESULT DBK_CALL W64XEvBkPt::clearException(IDbkThread*) {
    DBK_API_ENTER(session(), "W64XEvBkPt::clearException");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64XEvBkPt::inspXObj(IDbkThread*, IDbkInspect** insp) {
    DBK_API_ENTER(session(), "W64XEvBkPt::inspXObj");
    if (insp) *insp = nullptr;
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace w64
