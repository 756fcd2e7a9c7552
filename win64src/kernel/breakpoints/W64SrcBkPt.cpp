// The Win64 source breakpoint: binding to the evaluators' line codes and unbinding.
#include "W64SrcBkPt.h"

#include <algorithm>

#include "ApiLock.h"
#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "Eval32.h"
#include "LinkUnit32.h"
#include "W64ExecBkPtHndlr.h"
#include "W64Proc.h"

namespace w64 {

namespace {

// The breakpoint and position of the binding under way. Binding runs under the session's API lock,
// one at a time: the evaluator's callback takes no context of its own.
struct bindToLinkUnit_Data_t {
    W64SrcBkPt* bp = nullptr;
    CodePos cp{0, 0, 0};
} bindData;

}  // namespace

W64SrcBkPt::W64SrcBkPt(IDbkSrcBkPtClntOps* ops, W64Proc& proc) : ISrcBkPt(ops, &proc) {}

W64Proc* W64SrcBkPt::w64Proc() const { return iProc ? static_cast<W64Proc*>(iProc) : nullptr; }

void W64SrcBkPt::verify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64SrcBkPt::verify");
    W64Proc* proc = w64Proc();
    if (!proc || !proc->callBacks) return;
    if (!callBacks) {
        markInvalid();
        if (dbkDebugEnabled) scope.trace("ISrcBkPt::verify() unverifiable bkpt: no callbacks!");
        return;
    }
    if (!_hndlr) {
        _hndlr = new W64ExecBkPtHndlr(*proc, nullptr, callBacks, DbkTStop_AT_BP);
        DbkRetVal rv = proc->getEvHndlrMgr().addHndlr(_hndlr);
        dbkAssert(rv.isOk());
    }
    IListIter<ExeFile> images(proc->exeFiles);
    while (ExeFile* exe = images.next())
        for (ILinkUnit* lu : proc->linkUnitsOf(exe)) {
            if (!lu->_hasDbgInfo) continue;
            auto* lu32 = dynamic_cast<LinkUnit32*>(lu);
            dbkAssert(lu32);
            if (lu32) bindToLinkUnit(*lu32);
        }
    markVerified(_nLocs != 0);
}

void W64SrcBkPt::bindToLinkUnit(LinkUnit32& lu) {
    dbkAssert(callBacks);
    W64Proc* proc = w64Proc();
    if (!callBacks || !proc || !proc->callBacks) return;
    LPSTR fileName = nullptr;
    callBacks->getFn(&fileName);
    if (!fileName) return;
    int32_t line = 0;
    callBacks->getLn(&line);
    bindData.bp = this;
    bindData.cp = CodePos{0, uint32_t(line), uint32_t(lu.stabIndex)};
    if (lu.eval && lu.eval->bound()) {
        dbeval32::DbEval32* compEval = lu.eval->compEval(nullptr);
        int index = compEval->getFileIndex(lu.stabIndex, fileName);
        if (index > 0) {
            bindData.cp.file_index = uint32_t(index);
            compEval->findLineCodes(bindData.cp, bindToLinkUnit_FindLineCodesIter);
        }
    }
    bindData.bp = nullptr;
    if (dbkDebugEnabled)
        dbkOds("W64SrcBkPt::bindToLinkUnit(%s) (%s,%d)-> %d locs", lu.imageModuleName(), fileName, int(line),
               int(_nLocs));
}

int W64SrcBkPt::bindToLinkUnit_FindLineCodesIter(uint64_t addr) {
    W64SrcBkPt* bp = bindData.bp;
    if (!bp) return 0;
    for (const SrcBkPtLoc& l : bp->locs)
        if (l._addr == addr) {
            if (dbkDebugEnabled) dbkOds("ISrcBkPt ignoring duplicate location at 0x%x", unsigned(addr));
            return 1;
        }
    bp->addLoc(bindData.cp, addr);
    return 1;
}

void W64SrcBkPt::addLoc(const CodePos& cp, uint64_t addr) {
    bool placed = _hndlr && _hndlr->addAddr(addr);
    if (dbkDebugEnabled)
        dbkOds("addLoc(%d, %d, %d) -> %p", int(cp.file_index), int(cp.line_no), int(cp.symtab_no),
               reinterpret_cast<void*>(uintptr_t(addr)));
    if (!placed) {
        if (dbkDebugEnabled)
            dbkOds("addLoc - unable to set breakpoint at %p", reinterpret_cast<void*>(uintptr_t(addr)));
        return;
    }
    locs.push_back(SrcBkPtLoc{cp, addr});
    ++_nLocs;
}

void W64SrcBkPt::unVerify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64SrcBkPt::unVerify()");
    if (!_isVerified) return;
    // A breakpoint whose process has gone has nothing in memory any more.
    if (w64Proc() && _hndlr)
        for (const SrcBkPtLoc& l : locs) _hndlr->delAddr(l._addr);
    locs.clear();
    _nLocs = 0;
    markVerified(false);
}

bool W64SrcBkPt::reVerify(ILinkUnit* lu, bool wasAdded) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("W64SrcBkPt::reVerify(%p, %s)", static_cast<void*>(lu), wasAdded ? "true" : "false");
    auto* lu32 = dynamic_cast<LinkUnit32*>(lu);
    if (!lu32 || !w64Proc()) return _isVerified;
    const int32_t before = _nLocs;
    if (wasAdded) {
        if (lu32->_hasDbgInfo) bindToLinkUnit(*lu32);
        if (_nLocs != 0) markVerified(true);
    } else {
        for (auto it = locs.begin(); it != locs.end();) {
            if (it->_cp.symtab_no != uint32_t(lu32->stabIndex)) {
                ++it;
                continue;
            }
            if (_hndlr) _hndlr->delAddr(it->_addr);
            it = locs.erase(it);
            --_nLocs;
        }
        if (_nLocs == 0) markVerified(false);
    }
    if (_nLocs != before) _needNtfy = true;
    return _isVerified;
}

HRESULT DBK_CALL W64SrcBkPt::getLocs(DbkProcAddr_t* vec, int32_t vecSize, int32_t* nLocs) {
    DBK_API_ENTER(session(), "W64SrcBkPt::getLocs");
    if (nLocs) *nLocs = _nLocs;
    const size_t fill = vec && vecSize > 0 ? std::min(locs.size(), size_t(vecSize)) : 0;
    for (size_t i = 0; i < fill; ++i) vec[i] = DbkProcAddr64(locs[i]._addr);
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace w64
