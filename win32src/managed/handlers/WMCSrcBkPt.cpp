// The managed source breakpoint: file matching, binding to a module's line, unbinding.
#include "WMCSrcBkPt.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "WMCCodePos.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvaluator.h"
#include "WMCExecBkPtHndlr.h"
#include "WMCModule.h"
#include "WMCProcServices.h"

namespace {

// Folds only the letters A to Z; other bytes must match exactly. The final comparison is true only
// if both strings end together, so a prefix does not match.
bool srcNameEqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
        char cb = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

// The text after the last backslash; forward slashes are part of the name.
const char* srcBaseName(const char* path) {
    // "C:\src\Main.cs" gives "Main.cs", while "src/Main.cs" comes back whole. A path ending in a
    // backslash gives an empty name, which isSameFile() refuses to match.
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

bool srcSameAddr(const DbkProcAddr_t& a, const DbkProcAddr_t& b) {
    return a.form == b.form && a.u.wmcil.modId == b.u.wmcil.modId && a.u.wmcil.funcTok == b.u.wmcil.funcTok &&
           a.u.wmcil.off == b.u.wmcil.off;
}

}  // namespace

WMCSrcBkPt::WMCSrcBkPt(IDbkSrcBkPtClntOps* ops, ProcBreakpoints* proc, WMCProcServices* svc)
    : ISrcBkPt(ops, proc), services(svc) {
    if (dbkDebugEnabled) dbkOds("WMCSrcBkPt::WMCSrcBkPt");
}

// Compares the full paths first and the base names second, so "C:\a\Main.cs" matches
// "D:\b\main.cs". A null or empty argument matches nothing.
bool WMCSrcBkPt::isSameFile(const char* a, const char* b) {
    bool same = false;
    if (a && b) {
        same = *a && *b && srcNameEqualNoCase(a, b);
        if (!same) {
            const char* na = srcBaseName(a);
            const char* nb = srcBaseName(b);
            same = *na && *nb && srcNameEqualNoCase(na, nb);
        }
    }
    if (dbkDebugEnabled) dbkOds("isSameFile(%s,%s)->%d", a ? a : "", b ? b : "", int(same));
    return same;
}

// A file listed under the very path asked for is the one meant, wherever it stands in the table;
// only without one does the first file of the same name take the breakpoint.
int32_t WMCSrcBkPt::sourceFileIndex(WMCModule& mod, const char* fileName) {
    // Index 0 is the "no file" answer, which is why the scan starts at 1 and bindToLinkUnit()
    // binds nothing for it.
    if (!fileName || !*fileName) return 0;
    int32_t byName = 0;
    for (int32_t i = 1; i < mod.sourceFileCount; ++i) {
        WMCSourceFile* f = mod.sourceFile(i);
        if (!f || !f->name) continue;
        if (*f->name && srcNameEqualNoCase(fileName, f->name)) return i;
        // Only the first match by name is kept, and the loop goes on because a later entry may
        // still match the full path.
        if (!byName && isSameFile(fileName, f->name)) byName = i;
    }
    return byName;
}

// Looks for native code of the line first and falls back to an IL address only when there is none.
// Each lookup asks for a single address, so one call adds at most one location. verify() uses this
// for the modules already loaded, reVerify() for one that has just arrived.
void WMCSrcBkPt::bindToLinkUnit(WMCModule& mod, const char* fileName, int32_t line) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("WMCSrcBkPt::bindToLinkUnit(lu 0x%x %s)", unsigned(mod._linkUnitId), mod.imageModuleName());
    dbkAssert(callBacks != NULL);
    WMCProcServices* svc = liveServices();
    if (!callBacks || !svc) return;
    CodePos cp{uint32_t(sourceFileIndex(mod, fileName)), uint32_t(line), mod.moduleId};
    DbkProcAddr_t addr{};
    addr.form = DAF_WMCIL;
    if (cp.file_index != 0) {
        WMCEvaluator* eval = svc->defaultEvaluator();
        if (findLineCodes(eval, cp, &addr, 1, true) == 1) {
            if (dbkDebugEnabled) scope.trace("bound to native addr %s", wmcAddrStr(addr));
            addLoc(cp, addr);
        } else if (findLineCodes(eval, cp, &addr, 1, false) == 1) {
            if (dbkDebugEnabled) scope.trace("bound to il prolog %s", wmcAddrStr(addr));
            addLoc(cp, addr);
        }
    }
    if (dbkDebugEnabled)
        scope.trace("WMCSrcBkPt::bindToLinkUnit() (%s,%d)-> %d locs addr %s", fileName ? fileName : "", int(line),
                    int(_nLocs), wmcAddrStr(addr));
}

// A location counts even when the server refused its breakpoint. Binding a module twice (its
// classes arrive after it) finds the same code again, which is one location, not two.
void WMCSrcBkPt::addLoc(const CodePos& cp, const DbkProcAddr_t& addr) {
    // The check comes before both the list entry and the handler registration, so a repeated bind
    // changes neither, and reVerify() sees an unchanged count.
    for (const WMCSrcBkPtLoc& l : locs)
        if (srcSameAddr(l.addr, addr)) {
            if (dbkDebugEnabled) dbkOds("WMCSrcBkPt ignoring duplicate location at %s", wmcAddrStr(addr));
            return;
        }
    locs.push_back(WMCSrcBkPtLoc{cp, addr});
    dbkAssert(hndlr());
    if (_hndlr) _hndlr->addAddr(addr);
    // _nLocs must keep step with the size of locs: verification, change notification and getLocs()
    // all read the counter rather than the list.
    ++_nLocs;
}

// Binds the breakpoint in each loaded module that has debug information. It ends verified if at
// least one location exists, otherwise it is also marked invalid.
void WMCSrcBkPt::verify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCSrcBkPt::verify");
    WMCProcServices* svc = liveServices();
    if (!svc || !iProc->callBacks) return;
    if (!callBacks) {
        markInvalid();
        if (dbkDebugEnabled) scope.trace("WMCSrcBkPt::verify() unverifiable bkpt: no callbacks!");
    } else {
        // The execution handler has to exist before any module is bound, because addLoc()
        // registers its addresses there. A handler left from an earlier call is reused.
        if (!_hndlr) {
            _hndlr = new WMCExecBkPtHndlr(iProc, svc, nullptr, callBacks, DbkTStop_AT_BP);
            DbkRetVal rc = svc->handlerManager()->addHndlr(_hndlr);
            dbkAssert(rc.isOk());
        }
        LPSTR fileName = nullptr;
        int32_t line = 0;
        callBacks->getFn(&fileName);
        callBacks->getLn(&line);
        // The primary evaluator holds every loaded module, in load order.
        WMCEvaluator* eval = svc->defaultEvaluator();
        // The modules are gathered first and bound afterwards, so the list iterator is no longer
        // in use while binding runs.
        std::vector<WMCModule*> mods;
        if (eval) {
            IListIter<ILinkUnit> it(eval->linkUnitPtrList);
            while (ILinkUnit* lu = it.next())
                if (auto* m = dynamic_cast<WMCModule*>(lu)) mods.push_back(m);
        }
        for (WMCModule* m : mods) {
            if (dbkDebugEnabled)
                scope.trace("scanning Exe %s %s(%d) hasInfo %d", m->imageModuleName(), evalTypeStr(int(m->evalTy)),
                            int(m->moduleId), int(m->_hasDbgInfo));
            if (m->_hasDbgInfo) bindToLinkUnit(*m, fileName, line);
        }
    }
    markVerified(_nLocs > 0);
    if (_nLocs == 0) markInvalid();
}

void WMCSrcBkPt::unVerify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCSrcBkPt::unVerify()");
    if (!_isVerified) return;
    WMCProcServices* svc = liveServices();
    // A location the server refused was never registered: there is nothing to remove for it.
    if (svc && _hndlr)
        for (const WMCSrcBkPtLoc& l : locs)
            if (_hndlr->nAddrs > 0) _hndlr->delAddr(l.addr);
    // The list is emptied only after its addresses have been taken out of the handler. The handler
    // itself is cancelled last through its manager, which owns it, so the pointer is dropped here
    // and not deleted.
    locs.clear();
    _nLocs = 0;
    markVerified(false);
    if (svc && _hndlr) svc->handlerManager()->cancelHndlr(_hndlr);
    _hndlr = nullptr;
}

// Adjusts the locations for one module that came or went, leaving those of other modules alone.
// Anything that is not a WMCModule changes nothing and returns the current state.
bool WMCSrcBkPt::reVerify(ILinkUnit* lu, bool wasAdded) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("WMCSrcBkPt::reVerify(%s, wasAdded %d)", lu ? lu->imageModuleName() : "", int(wasAdded));
    auto* mod = dynamic_cast<WMCModule*>(lu);
    if (!mod || !liveServices()) return _isVerified;
    const int32_t before = _nLocs;
    if (wasAdded) {
        if (mod->_hasDbgInfo && callBacks) {
            LPSTR fileName = nullptr;
            int32_t line = 0;
            callBacks->getFn(&fileName);
            callBacks->getLn(&line);
            bindToLinkUnit(*mod, fileName, line);
        }
        if (_nLocs > 0) markVerified(true);
    } else {
        for (auto it = locs.begin(); it != locs.end();) {
            // With locations in modules 3, 5 and 3, removing module 3 drops two, leaves _nLocs at
            // 1 and keeps the breakpoint verified. Only when the count reaches 0 does it become
            // unverified.
            if (it->addr.u.wmcil.modId != mod->moduleId) {
                ++it;
                continue;
            }
            if (dbkDebugEnabled) scope.trace("removing loc at %s", wmcAddrStr(it->addr));
            if (_hndlr && _hndlr->nAddrs > 0) _hndlr->delAddr(it->addr);
            it = locs.erase(it);
            --_nLocs;
        }
        if (_nLocs == 0) markVerified(false);
    }
    // A notification is wanted only when the count changed, so finding an already known address
    // again does not cause one.
    if (_nLocs != before) _needNtfy = true;
    return _isVerified;
}

HRESULT DBK_CALL WMCSrcBkPt::getLocs(DbkProcAddr_t* vec, int32_t vecNelem, int32_t* nAvail) {
    DBK_API_ENTER(session(), "WMCSrcBkPt::getLocs()");
    // The full count is reported even if the array is null or too small: with 3 locations and room
    // for 2, two addresses are written and nAvail becomes 3.
    if (nAvail) *nAvail = _nLocs;
    if (vec && vecNelem > 0) {
        int32_t i = 0;
        for (auto it = locs.begin(); it != locs.end() && i < vecNelem; ++it) vec[i++] = it->addr;
    }
    return S_OK;
    DBK_API_LEAVE
}
