#include "IProc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ApiLock.h"
#include "DbkNames.h"
#include "DbkOs.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "ILinkUnit.h"
#include "IThread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

const DbgSymExt dbgSymExts[3] = {{"rsm", DbkEval_OSTREL}, {"xqg", DbkEval_OSTREL}, {"qds", DbkEval_KVC}};

namespace {

const char* procBoolText(BOOL b) { return b ? "TRUE" : "FALSE"; }
HRESULT hr(DbkErr_t e) { return HRESULT(DbkRetVal(e, false).hr()); }
DbkProcAddr_t procZeroAddr(uint32_t form) {
    DbkProcAddr_t a;
    std::memset(&a, 0, sizeof a);
    a.form = form;
    return a;
}
bool formOk(uint32_t form) { return form == DAF_32; }

bool fileExists(const std::string& path) {
#ifdef _WIN32
    int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, w.data(), n);
    return GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    return access(path.c_str(), F_OK) == 0;
#endif
}

}  // namespace

const char* wmcAddrStr(const DbkProcAddr_t& addr) {
    static char buf[64];
    // The traces name what a client sent, of whatever form.
    if (addr.form != DAF_WMCIL) {
        std::snprintf(buf, sizeof buf, "@(form %u)", unsigned(addr.form));
        return buf;
    }
    std::snprintf(buf, sizeof buf, "@(%d,0x%x,0x%x(%s))", int(addr.u.wmcil.modId), unsigned(addr.u.wmcil.funcTok),
                  unsigned(addr.u.wmcil.off), (addr.u.wmcil.off & 0x80000000u) ? "IL" : "N");
    return buf;
}

// ---- code position map

void IProc::CodePosMap::addLinkUnitMapping(IEvaluator* eval, STabIndx stab, DbkLinkUnitId_t id) {
    items.push_back({id, stab, eval});
}

void IProc::CodePosMap::delLinkUnitMapping(IEvaluator* eval, STabIndx stab) {
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it->eval == eval && it->stabIndx == stab) {
            items.erase(it);
            return;
        }
}

DbkLinkUnitId_t IProc::CodePosMap::getLinkUnitId(IEvaluator* eval, STabIndx stab) const {
    for (const MapItem& m : items)
        if (m.eval == eval && m.stabIndx == stab) return m.linkUnitId;
    return InvalidDbkLinkUnitId;
}

bool IProc::CodePosMap::lookupLinkUnitId(DbkLinkUnitId_t id, IEvaluator** eval, STabIndx* stab) const {
    for (const MapItem& m : items)
        if (m.linkUnitId == id) {
            if (eval) *eval = m.eval;
            if (stab) *stab = m.stabIndx;
            return true;
        }
    return false;
}

void IProc::CodePosMap::exportCodePos(IEvaluator* eval, CodePos& cp) const {
    cp.symtab_no = getLinkUnitId(eval, STabIndx(cp.symtab_no));
}

IEvaluator* IProc::CodePosMap::importCodePos(CodePos& cp) const {
    if (cp.file_index == 0 && cp.line_no == 0 && cp.symtab_no == 0) return nullptr;
    IEvaluator* eval = nullptr;
    STabIndx stab = 0;
    bool rc = lookupLinkUnitId(cp.symtab_no, &eval, &stab);
    if (dbkDebugEnabled)
        dbkOds("IProc::CodePosMap::importCodePosFromMap(f:%u, l:%u, s:%x) => %d [%s])", unsigned(cp.file_index),
               unsigned(cp.line_no), unsigned(cp.symtab_no), int(stab),
               eval ? evalTypeStr(int(eval->_evalTy)) : "none");
    // A position the client names in a link unit that is gone (or never was) belongs to no
    // evaluator: the request finds nothing there, and the session goes on.
    if (!rc) return nullptr;
    cp.symtab_no = uint32_t(stab);
    return eval;
}

// ---- construction

IProc::IProc(IDbk* session, DbkProcId_t id, IDbkProcClntOps* clntOps)
    : iDbk(session),
      callBacks(clntOps),
      _initEvalTy(session ? session->iDbkOpts.defaultEval : DbkEval_OSTREL),
      _dbkProcId(id) {
    if (callBacks) callBacks->AddRef();
}

IProc::~IProc() {
    std::free(_createPath);
    std::free(_createArgs);
    std::free(iProcOpts.stopOn1stChanceExcpt.ranges);
    std::free(iProcOpts.disasmHexConstOption);
    while (IThread* t = threads.first()) {
        threads.unlink(t);
        t->Release();
    }
    while (IEvaluator* e = evaluators.first()) {
        evaluators.unlink(e);
        e->Release();
    }
}

void* IProc::qi(REFIID iid) { return IsEqualIID(iid, IID_IDbkProc) ? static_cast<IDbkProc*>(this) : nullptr; }

void IProc::DbkRelease() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IProc::DbkRelease()");
    if (disasm) {
        IDbkDisasm* d = disasm;
        disasm = nullptr;
        d->Release();
    }
    if (callBacks) {
        IDbkProcClntOps* cb = callBacks;
        callBacks = nullptr;
        cb->Release();
    }
    DbkCom::DbkRelease();
}

// ---- IDbkProc

HRESULT DBK_CALL IProc::procType(DbkProcTy_t* pt, DbkPCreate_t* pc, DbkDebugAs_t* dbgAs) {
    DBK_API_ENTER(iDbk, "IProc::procType");
    dbkAssert(pt != NULL);
    dbkAssert(pc != NULL);
    if (pt) *pt = _procType;
    if (pc) *pc = _howCreated;
    if (dbgAs) *dbgAs = debugAs;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::procState(DbkPState_t* ps) {
    DBK_API_ENTER(iDbk, "IProc::procState");
    if (ps) *ps = _procState;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::dbkProcId(DbkProcId_t* pid) {
    DBK_API_ENTER(iDbk, "IProc::dbkProcId");
    if (pid) *pid = _dbkProcId;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::dbkHostId(DbkHostId_t* host) {
    DBK_API_ENTER(iDbk, "IProc::dbkHostId");
    if (host) *host = hostId;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::getThreadIds(DbkThreadId_t* vec, int32_t vecNelem, int32_t* nThreadAvail) {
    DBK_API_ENTER(iDbk, "IProc::getThreadIds");
    if (nThreadAvail) *nThreadAvail = nThread;
    IListIter<IThread> it(threads);
    int32_t n = 0;
    while (IThread* t = it.next()) {
        if (!vec || n >= vecNelem) break;
        vec[n++] = t->_dbkThreadId;
    }
    return S_OK;
    DBK_API_LEAVE
}

IThread* IProc::getThread(DbkThreadId_t id) {
    IListIter<IThread> it(threads);
    while (IThread* t = it.next()) {
        if (t->_dbkThreadId == id) return t;
        IThread* interp = t->_getInterpThread();
        if (interp && interp->_dbkThreadId == id) return interp;
    }
    return nullptr;
}

HRESULT DBK_CALL IProc::getThread(DbkThreadId_t id, IDbkThread** threadPtr) {
    DBK_API_ENTER(iDbk, "IProc::getThread");
    IThread* t = getThread(id);
    if (t) {
        t->AddRef();
    } else if (dbkDebugEnabled) {
        dbkOds("bogus DbkThreadId_t passed to IProc::getThread: %d", int(id));
    }
    if (threadPtr) *threadPtr = t;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::findLineCodes(CodePos cp, DbkProcAddr_t* buf, int32_t size, int32_t* n) {
    DBK_API_ENTER(iDbk, "IProc::findLinecodes");
    if (n) *n = 0;
    CodePos pos = cp;
    IEvaluator* e = importCodePos(pos);
    int32_t count = e ? e->findLineCodes(pos, buf, size, 1) : 0;
    if (n) *n = count;
    if (dbkDebugEnabled)
        dbkOds("findLineCodes(%d %d %d)->%d addrs", int(cp.file_index), int(cp.line_no), int(cp.symtab_no), int(count));
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::findSourceLine(const DbkProcAddr_t* addr, DbkProcAddr_t* lineStart, int32_t* lineSize,
                                       CodePos* sourceLine) {
    DBK_API_ENTER(iDbk, "IProc::findSourceLine");
    dbkAssert(addr && lineStart && lineSize && sourceLine);
    if (!(addr && lineStart && lineSize && sourceLine)) return S_OK;
    *lineStart = procZeroAddr(addr->form);
    *sourceLine = CodePos{0, 0, 0};
    *lineSize = 0;
    if (IEvaluator* e = evaluatorAtAddr(*addr)) {
        *lineSize = e->findSourceLine(*addr, lineStart, sourceLine);
        if (sourceLine->file_index != 0 && sourceLine->line_no != 0) codePosMap.exportCodePos(e, *sourceLine);
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::getSrcLines(CodePos cp, IDbkSrcLines** p) {
    DBK_API_ENTER(iDbk, "IProc::getSrcLines");
    CodePos pos = cp;
    IEvaluator* e = importCodePos(pos);
    if (!e) {
        if (p) *p = nullptr;
    } else if (IDbkSrcLines* lines = e->getSrcLines(pos)) {
        lines->AddRef();
        if (p) *p = lines;
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) {
    DBK_API_ENTER(iDbk, "IProc::getNearestSymName");
    int32_t len = addr ? internalGetNearestSymName(*addr, buf, bufLen) : 0;
    if (retPtr) *retPtr = len;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::getDisasm(IDbkDisasm** disasmPtr) {
    DBK_API_ENTER(iDbk, "IProc::getDisasm");
    if (disasm) disasm->AddRef();
    if (disasmPtr) *disasmPtr = disasm;
    return S_OK;
    DBK_API_LEAVE
}

namespace {
bool badProcOptionRecord(const DbkOption* opt) {
    return !opt || opt->dbkOptionStructSize != int32_t(sizeof(DbkOption));
}
}  // namespace

HRESULT DBK_CALL IProc::getOpt(DbkOption* opt) {
    DBK_API_ENTER(iDbk, "IProc::getOpt");
    if (badProcOptionRecord(opt)) return hr(DbkErr_INVALID_GETOPT_ARG);
    DbkOptionSetting& s = opt->optionSetting;
    IProcOpts& o = iProcOpts;
    switch (opt->optionCode) {
        case DbkProcOpt_STOP_ON_DLL_UNLOAD: s.stopOnDllUnload.onOff = o.stopOnDllUnload; break;
        case DbkProcOpt_STOP_ON_DLL_LOAD: s.stopOnDllLoad.onOff = o.stopOnDllLoad; break;
        case DbkProcOpt_STOP_ON_1STCHANCE_EXCPT: {
            auto& x = s.stopOn1stChanceExcpt;
            int32_t stored = o.stopOn1stChanceExcpt.nRanges;
            if (x.nRanges > 0 && x.ranges && o.stopOn1stChanceExcpt.ranges)
                std::memcpy(x.ranges, o.stopOn1stChanceExcpt.ranges,
                            sizeof(DbkExcptRange_t) * size_t(std::min(stored, x.nRanges)));
            x.nRangesSet = stored;
            break;
        }
        case DbkProcOpt_ON_RESUME_SET_HANDLED: s.onResumeSetHandled.onOff = o.onResumeSetHandled; break;
        case DbkProcOpt_TRACED_EVENTS_MASK: s.tracedEvents.evMask = o.tracedEvents; break;
        case DbkProcOpt_VARIABLE_VIEW_MASK: s.dataView.dataMask = o.dataView; break;
        case DbkProcOpt_EVALUATOR_OPTION: {
            EvaluatorOption& eo = s.evaluatorOpt;
            dbkAssert(eo.kind < evaluatorOptionKinds);
            for (const EvaluatorOption& stored : o.evalOpts)
                if (stored.kind == eo.kind) {
                    eo = stored;
                    return S_OK;
                }
            return hr(DbkErr_INVALID_GETOPT_ARG);
        }
        case DbkProcOpt_OLERPC_ATTACH:
        case DbkProcOpt_CORBARPC_ATTACH: break;
        case DbkProcOpt_FORCE_DEFAULTEVAL: s.forceDefaultEval.onOff = o.forceDefaultEval; break;
        case DbkProcOpt_STOP_ON_THREAD_EXIT: s.stopOnThreadExit.onOff = o.stopOnThreadExit; break;
        case DbkProcOpt_QUALIFY_METHODS: s.qualifyMethods.onOff = o.qualifyMethods; break;
        default:  // the hex-constant format and ungrab-on-stop are write-only; the rest are not ours
            return hr(DbkErr_INVALID_GETOPT_ARG);
    }
    return S_OK;
    DBK_API_LEAVE
}

void IProc::applyEvalOpts(IEvaluator* e) {
    for (const EvaluatorOption& eo : iProcOpts.evalOpts) e->setOpt(eo);
}

HRESULT DBK_CALL IProc::setOpt(DbkOption* opt) {
    DBK_API_ENTER(iDbk, "IProc::setOpt");
    if (badProcOptionRecord(opt)) return hr(DbkErr_INVALID_GETOPT_ARG);
    DbkOptionSetting& s = opt->optionSetting;
    IProcOpts& o = iProcOpts;
    switch (opt->optionCode) {
        case DbkProcOpt_STOP_ON_DLL_UNLOAD:
            o.stopOnDllUnload = s.stopOnDllUnload.onOff;
            if (dbkDebugEnabled) dbkOds("IProc::setOpt STOP_ON_DLL_UNLOAD %s", procBoolText(o.stopOnDllUnload));
            break;
        case DbkProcOpt_STOP_ON_DLL_LOAD:
            o.stopOnDllLoad = s.stopOnDllLoad.onOff;
            if (dbkDebugEnabled) dbkOds("IProc::setOpt STOP_ON_DLL_LOAD %s", procBoolText(o.stopOnDllLoad));
            break;
        case DbkProcOpt_STOP_ON_1STCHANCE_EXCPT: {
            auto& x = s.stopOn1stChanceExcpt;
            auto& mine = o.stopOn1stChanceExcpt;
            std::free(mine.ranges);
            mine.ranges = nullptr;
            mine.nRanges = mine.nRangesSet = 0;
            if (x.nRanges > 0 && x.ranges) {
                mine.ranges = static_cast<DbkExcptRange_t*>(std::malloc(sizeof(DbkExcptRange_t) * size_t(x.nRanges)));
                if (mine.ranges) {
                    std::memcpy(mine.ranges, x.ranges, sizeof(DbkExcptRange_t) * size_t(x.nRanges));
                    mine.nRanges = mine.nRangesSet = x.nRanges;
                }
            }
            if (dbkDebugEnabled) {
                dbkOds("IProc::setOpt 1STCHANCE_EXCPT nranges %d", int(mine.nRanges));
                for (int i = 0; i < mine.nRanges; ++i)
                    dbkOds("IProc::setOpt 1STCHANCE_EXCPT low 0x%x high 0x%x", unsigned(mine.ranges[i].lowVal),
                           unsigned(mine.ranges[i].highVal));
            }
            break;
        }
        case DbkProcOpt_ON_RESUME_SET_HANDLED:
            o.onResumeSetHandled = s.onResumeSetHandled.onOff;
            if (dbkDebugEnabled) dbkOds("IProc::setOpt ON_RESUME_SET_HANDLED %s", procBoolText(o.onResumeSetHandled));
            break;
        case DbkProcOpt_TRACED_EVENTS_MASK:
            o.tracedEvents = s.tracedEvents.evMask;
            if (dbkDebugEnabled) dbkOds("IProc::setOpt TRACED_EVENTS_MASK 0x%x", unsigned(o.tracedEvents));
            break;
        case DbkProcOpt_VARIABLE_VIEW_MASK:
            o.dataView = s.dataView.dataMask;
            if (dbkDebugEnabled) dbkOds("IProc::setOpt VARIABLE_VIEW_MASK 0x%x", unsigned(o.dataView));
            break;
        case DbkProcOpt_EVALUATOR_OPTION: {
            const EvaluatorOption& eo = s.evaluatorOpt;
            if (dbkDebugEnabled) dbkOds("IProc::setOpt EVALUATOR_OPTION %d %s", int(eo.kind), evalOptStr(int(eo.kind)));
            bool replaced = false;
            for (EvaluatorOption& stored : o.evalOpts)
                if (stored.kind == eo.kind) {
                    stored = eo;
                    replaced = true;
                }
            if (!replaced) o.evalOpts.push_back(eo);
            IListIter<IEvaluator> it(evaluators);
            while (IEvaluator* e = it.next()) applyEvalOpts(e);
            break;
        }
        case DbkProcOpt_DISASM_HEX_CONST_OPTION: {
            const char* fmt = s.disasmHexConstOption_t.formatSpecifier;
            std::free(o.disasmHexConstOption);
            o.disasmHexConstOption = fmt ? strdup(fmt) : nullptr;
            if (dbkDebugEnabled) dbkOds("IProc::setOpt DISASM_HEX_CONST_OPTION %s", fmt ? fmt : "null");
            break;
        }
        case DbkProcOpt_OLERPC_ATTACH:
        case DbkProcOpt_CORBARPC_ATTACH: break;
        case DbkProcOpt_FORCE_DEFAULTEVAL: o.forceDefaultEval = s.forceDefaultEval.onOff; break;
        case DbkProcOpt_STOP_ON_THREAD_EXIT:
            o.stopOnThreadExit = s.stopOnThreadExit.onOff;
            if (dbkDebugEnabled) dbkOds("IProc::setOpt STOP_ON_THREAD_EXIT %s", procBoolText(o.stopOnThreadExit));
            break;
        case DbkProcOpt_UNGRAB_ON_STOP:
            o.unGrabOnStop = s.unGrabOnStop.onOff;
            if (dbkDebugEnabled) dbkOds("IProc::setOpt UNGRAB_ON_STOP %s", procBoolText(o.unGrabOnStop));
            break;
        case DbkProcOpt_QUALIFY_METHODS:
            o.qualifyMethods = s.qualifyMethods.onOff;
            if (dbkDebugEnabled) dbkOds("IProc::setOpt QUALIFY_METHODS %s", procBoolText(o.qualifyMethods));
            break;
        default: return hr(DbkErr_INVALID_GETOPT_ARG);
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::getEvaluatorIds(DbkEvalTy_t* vec, int32_t vecNelem, int32_t* nAvail) {
    DBK_API_ENTER(iDbk, "IProc::getEvaluatorIds");
    int32_t n = 0;
    IListIter<IEvaluator> it(evaluators);
    IEvaluator* e = nullptr;
    while (n < vecNelem && (e = it.next()) != nullptr) {
        if (vec) vec[n] = e->_evalTy;
        ++n;
    }
    if (n > 0 && it.next()) ++n;  // tells the caller that more are there
    if (nAvail) *nAvail = n;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::getEvaluator(DbkEvalTy_t evalTy, IDbkEvaluator** evaluatorPtr) {
    DBK_API_ENTER(iDbk, "IProc::getEvaluator");
    IEvaluator* e = findEvaluator(evalTy);
    if (e) e->AddRef();
    if (evaluatorPtr) *evaluatorPtr = e;
    return S_OK;
    DBK_API_LEAVE
}

std::vector<ILinkUnit*> IProc::linkUnitsOf(const void* image) {
    std::vector<ILinkUnit*> built;
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next()) {
        IListIter<ILinkUnit> li(e->linkUnitPtrList);
        while (ILinkUnit* lu = li.next())
            if (lu->_ourFile == image) built.push_back(lu);
    }
    return built;
}

ILinkUnit* IProc::getLinkUnit(DbkLinkUnitId_t id) {
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next()) {
        IListIter<ILinkUnit> li(e->linkUnitPtrList);
        while (ILinkUnit* lu = li.next())
            if (lu->_linkUnitId == id) return lu;
    }
    return nullptr;
}

HRESULT DBK_CALL IProc::getLinkUnit(DbkLinkUnitId_t index, IDbkLinkUnit** linkUnitPtr) {
    DBK_API_ENTER(iDbk, "IProc::getLinkUnit");
    // Link unit ids carry bit 31: another value names none and is the client's request error.
    if (!(index & 0x80000000) || index == InvalidDbkLinkUnitId) {
        if (linkUnitPtr) *linkUnitPtr = nullptr;
        return dbkNotOffered();
    }
    if (ILinkUnit* lu = getLinkUnit(index)) {
        lu->AddRef();
        if (linkUnitPtr) *linkUnitPtr = lu;
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::reloadLinkUnit(DbkLinkUnitId_t, LPSTR, LPSTR) { return S_OK; }

HRESULT DBK_CALL IProc::newAddrBkPt(IDbkBkPtClntOps* ops, const DbkProcAddr_t* startArg, int32_t len, DbkMemAcc_t ty,
                                    IDbkAddrBkPt** addrBkPtPtr) {
    DBK_API_ENTER(iDbk, "IProc::newAddrBkPt");
    if (addrBkPtPtr) *addrBkPtPtr = nullptr;
    // An address of another form than the process's, or none, is a request it does not offer.
    if (!startArg || !formOk(startArg->form)) return dbkNotOffered();
    const DbkProcAddr_t& arg = *startArg;
    IDbkAddrBkPt* bp = nullptr;
    if (arg.u.a32.off != 0) {
        if (ops) ops->AddRef();
        bp = newAddrBkPtObject(ops, arg.u.a32.off, ty, len);
        if (!bp && ops) ops->Release();
        if (dbkDebugEnabled) dbkOds("IProc::newAddrBkPt() -> 0x%x", unsigned(uintptr_t(bp)));
    }
    if (addrBkPtPtr) *addrBkPtPtr = bp;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::setHLEvBkPt(IDbkBkPtClntOps*, IDbkHLEvBkPt** bkPtPtr) {
    if (bkPtPtr) *bkPtPtr = nullptr;
    return dbkNotOffered();
}

HRESULT DBK_CALL IProc::delBkPt(IDbkBkPt* p) {
    DBK_API_ENTER(iDbk, "IProc::delBkPt");
    if (p) {
        DBK_ENTRY_TRACE(scope);
        if (dbkDebugEnabled) scope.trace("delBkPt 0x%x", unsigned(uintptr_t(p)));
        ReleaseDbkIntf(p);
        dispatchPendingEvents();
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::delAllBkPts() {
    if (!DBK_STUB_ASSERT("DBK not implemented: IProc::delAllBkPts()")) return HRESULT(DBK_NOT_CONNECTED);
    return S_OK;
}

bool IProc::anyEvaluatorsBusy() {
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next())
        if (e->_isBusy) {
            if (dbkDebugEnabled) dbkOds("eval %s busy", evalTypeStr(int(e->_evalTy)));
            return true;
        }
    return false;
}

HRESULT DBK_CALL IProc::isEvaluatorBusy(BOOL* b) {
    DBK_API_ENTER(iDbk, "IProc::isEvaluatorBusy");
    bool busy = anyEvaluatorsBusy();
    if (b) *b = busy ? TRUE : FALSE;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::convertAddr(const DbkProcAddr_t*, DbkProcAddr_t*) {
    DBK_API_ENTER(iDbk, "IProc::convertAddr");
    return hr(DbkErr_INVALID_REQUEST);
    DBK_API_LEAVE
}

HRESULT DBK_CALL IProc::setClntOps(IDbkProcClntOps* p) {
    DBK_API_ENTER(iDbk, "IProc::setClntOps");
    if (p) p->AddRef();
    if (callBacks) callBacks->Release();
    callBacks = p;
    return S_OK;
    DBK_API_LEAVE
}

// ---- internal operations

uint32_t IProc::getMemAddr(uint32_t addr) {
    uint32_t v = 0;
    return getMemInternal(addr, &v, 4) == 4 ? v : 0;
}

IEvaluator* IProc::evaluatorAtAddr(const DbkProcAddr_t& addr) {
    IEvaluator* rc = nullptr;
    if (addr.form == DAF_32) {
        DbkEvalTy_t ty;
        if (imageEvalTyAt(addr.u.a32.off, &ty))
            rc = findEvaluator(ty);
        else
            rc = loadEvaluator(DbkEval_ASM);
        dbkAssert(rc);
        if (dbkDebugEnabled)
            dbkOds("evaluatorAtAddr: addr %p => %s", reinterpret_cast<void*>(uintptr_t(addr.u.a32.off)),
                   rc ? evalTypeStr(int(rc->_evalTy)) : "none");
    } else if (addr.form == DAF_WMCIL) {
        // A client's managed address in a process without managed code names no place of it.
        rc = managedEvaluator();
        if (dbkDebugEnabled)
            dbkOds("evaluatorAtAddr: addr %s => %s", wmcAddrStr(addr), rc ? evalTypeStr(int(rc->_evalTy)) : "none");
    }
    return rc;
}

namespace {
bool answeredNothing(const DbkProcAddr_t& a) { return a.form == DAF_Invalid || (a.form == DAF_32 && a.u.a32.off == 0); }
}  // namespace

int32_t IProc::internalGetNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t size) {
    // Only an address of a form the process holds no code of has no evaluator.
    IEvaluator* e = evaluatorAtAddr(addr);
    if (!e) return 0;
    int32_t len = e->getNearestSymName(addr, buf, size);
    if (len > 0 && buf && !isSymName(buf)) len = 0;
    if (len == 0 && e->_evalTy != DbkEval_ASM)
        if (IEvaluator* a = loadEvaluator(DbkEval_ASM)) len = a->getNearestSymName(addr, buf, size);
    return len;
}

DbkProcAddr_t IProc::internalAddrOfEnclosingProcedure(const DbkProcAddr_t& addr) {
    IEvaluator* e = evaluatorAtAddr(addr);
    if (!e) return procZeroAddr(DAF_Invalid);
    DbkProcAddr_t r = e->addrOfEnclosingProcedure(addr);
    if (answeredNothing(r) && e->_evalTy != DbkEval_ASM)
        if (IEvaluator* a = loadEvaluator(DbkEval_ASM)) r = a->addrOfEnclosingProcedure(addr);
    return r;
}

void IProc::createDisasm() {
    dbkAssert(disasm == 0);
    if (!disasm) disasm = newDisasm();
}

IEvaluator* IProc::importCodePos(CodePos& cp) { return codePosMap.importCodePos(cp); }

void IProc::addThread(IThread* t) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("IProc::addThread  osTid:%lu dbkTid:%lu", static_cast<unsigned long>(t->_osThreadId),
                    static_cast<unsigned long>(t->_dbkThreadId));
    IListIter<IThread> it(threads);
    while (IThread* ip = it.next()) dbkAssert(t->osThreadId() != ip->osThreadId());
    if (!initThread) initThread = t;
    threads.append(t);
    ++nThread;
    if (iProcOpts.tracedEvents & DbkEv_THREAD_START) logThreadEvent(DbkEv_THREAD_START, t);
}

void IProc::delThread(IThread* t, bool keep) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("IProc::delThread osTid:%lu dbkTid:%lu callBacks:%p", static_cast<unsigned long>(t->_osThreadId),
                    static_cast<unsigned long>(t->_dbkThreadId), static_cast<void*>(t->callBacks));
    t->threadState(DbkTState_NONE);
    if (t->callBacks) {
        dbkAssert(callBacks);
        if (dbkDebugEnabled)
            dbkOds(DbkODS_CLNTOP | DbkODS_THREAD, "ntfyThreadGone osTid:%lu dbkTid:%lu",
                   static_cast<unsigned long>(t->_osThreadId), static_cast<unsigned long>(t->_dbkThreadId));
        if (callBacks) callBacks->ntfyThreadGone(t->_dbkThreadId);
    }
    bool wasInit = (t == initThread);
    if (!keep) {
        if (iProcOpts.tracedEvents & DbkEv_THREAD_EXIT) logThreadEvent(DbkEv_THREAD_EXIT, t);
        threads.unlink(t);
        --nThread;
    }
    if (dbkDebugEnabled) dbkOds("IProc::delThread nThread %d", nThread);
    if (nThread == 0 || wasInit) initThread = nullptr;
}

IEvaluator* IProc::findEvaluator(DbkEvalTy_t evalTy) {
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next())
        if (e->_evalTy == evalTy) return e;
    return nullptr;
}

bool IProc::addEvaluator(IEvaluator* e) {
    if (!e->init()) return false;
    evaluators.append(e);
    if (callBacks) {
        IDbkEvaluatorClntOps* external = nullptr;
        DBK_ENTRY_TRACE(scope);
        if (dbkDebugEnabled)
            scope.trace("ntfyEvaluatorDelta(%s, true, %p)", evalTypeStr(int(e->_evalTy)),
                        static_cast<void*>(&external));
        DbkRetVal rv = callBacks->ntfyEvaluatorDelta(e->_evalTy, TRUE, &external);
        if (rv.isOk() && external) e->callBacks = external;
    }
    if (e->_evalTy != DbkEval_CONSTANT) {
        applyEvalOpts(e);
        announceImagesTo(e);
    }
    return true;
}

void IProc::delEvaluator(IEvaluator* e) {
    if (callBacks) {
        IDbkEvaluatorClntOps* callBacksExternal = nullptr;
        DBK_ENTRY_TRACE(scope);
        if (dbkDebugEnabled)
            scope.trace("ntfyEvaluatorDelta(%s, false, %p)", evalTypeStr(int(e->_evalTy)),
                        static_cast<void*>(&callBacksExternal));
        callBacks->ntfyEvaluatorDelta(e->_evalTy, FALSE, &callBacksExternal);
        dbkAssert(callBacksExternal == NULL);
    }
    evaluators.unlink(e);
    e->DbkRelease();
}

std::vector<DbkEvalTy_t> IProc::dbgSymKinds(const char* imagePath) {
    std::vector<DbkEvalTy_t> kinds;
    if (!imagePath || !*imagePath) return kinds;
    std::string work = imagePath;
    size_t nameStart = work.find_last_of("\\/");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = work.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        work += '.';
        dot = work.size() - 1;
    }
    const char* searchPath = nullptr;
    for (const EvaluatorOption& eo : iProcOpts.evalOpts)
        if (eo.kind == EOK_SEARCH_PATH) searchPath = eo.searchPath;
    for (const DbgSymExt& row : dbgSymExts) {
        std::string candidate = work.substr(0, dot + 1) + row.ext;
        bool found = fileExists(candidate);
        if (!found && searchPath && *searchPath) {
            std::string base = candidate.substr(nameStart);
            const char* rest = nullptr;
            char* hit = findFile(base.c_str(), searchPath, &rest, ';');
            found = hit != nullptr;
            std::free(hit);
        }
        if (found) kinds.push_back(row.evalTy);
    }
    return kinds;
}

void IProc::findDbgSyms(const char* imagePath) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IProc::findDbgSyms(%s)", imagePath ? imagePath : "");
    for (DbkEvalTy_t kind : dbgSymKinds(imagePath)) loadEvaluator(kind);
}
