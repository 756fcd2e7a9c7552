#include "WMCProc.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "LMDRdr.h"

#include "ApiLock.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "IDbk.h"
#include "ILinkUnit.h"
#include "IThread.h"
#include "PCntrlCodes.h"
#include "W32ConstEval.h"
#include "WMCAppDom.h"
#include "WMCCodeAccess.h"
#include "WMCCodePos.h"
#include "WMCDisasm.h"
#include "WMCEvaluator.h"
#include "WMCEvaluatorCS.h"
#include "WMCEvaluatorOstrel.h"
#include "WMCReturnStep.h"
#include "WMCExecBkPtHndlr.h"
#include "WMCFunction.h"
#include "WMCFuncBkPt.h"
#include "WMCModule.h"
#include "WMCModuleLoad.h"
#include "WMCPCntrl.h"
#include "WMCPCntrlReply.h"
#include "WMCProcDefaultHndlr.h"
#include "WMCProcCmdHndlrs.h"
#include "WMCRefusedOps.h"
#include "WMCShMemPCntrl.h"
#include "WMCSrcBkPt.h"
#include "WMCTContext.h"
#include "WMCThread.h"
#include "WMCThreadDisasm.h"
#include "WMCXEvBkPt.h"

namespace {

bool wmcProcListsEvaluator(IProc* proc, IEvaluator* e) {
    IListIter<IEvaluator> it(proc->evaluators);
    while (IEvaluator* listed = it.next())
        if (listed == e) return true;
    return false;
}

// The file header of a PE image marks a library with IMAGE_FILE_DLL.
bool wmcImageFileIsProgram(const char* path) {
    if (!path || !*path) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t dos[64] = {};
    uint8_t hdr[24] = {};
    bool program = false;
    if (std::fread(dos, 1, sizeof dos, f) == sizeof dos && dos[0] == 'M' && dos[1] == 'Z') {
        uint32_t peAt = uint32_t(dos[60]) | uint32_t(dos[61]) << 8 | uint32_t(dos[62]) << 16 | uint32_t(dos[63]) << 24;
        if (std::fseek(f, long(peAt), SEEK_SET) == 0 && std::fread(hdr, 1, sizeof hdr, f) == sizeof hdr &&
            std::memcmp(hdr, "PE\0\0", 4) == 0) {
            uint16_t characteristics = uint16_t(hdr[22] | hdr[23] << 8);
            program = (characteristics & IMAGE_FILE_DLL) == 0;
        }
    }
    std::fclose(f);
    return program;
}

}  // namespace

WMCProc::WMCProc(WMCPCntrl* pcntrl, IDbk* session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks, uint32_t entryTok,
                 const char* ostrelLibrary)
    : KernelProc(session, dbkProcId, callBacks),
      evMgr(this, this),
      decision(this, this, &evMgr),
      _pcntrl(pcntrl),
      _entryTok(entryTok),
      ostrelLibraryPath(ostrelLibrary ? ostrelLibrary : "") {
    _procType = DbkProcTy_WIN32_MANAGED;
    if (dbkDebugEnabled) dbkOds("WMCProc::WMCProc dbkPid %d entryTok 0x%x", int(dbkProcId), unsigned(entryTok));
    auto* shm = dynamic_cast<WMCShMemPCntrl*>(pcntrl);
    HWND window = shm ? static_cast<HWND>(shm->sessionWindow) : nullptr;
    decision.postOsEvent = [window](uintptr_t wp, uint32_t lp) {
        if (window) PostMessageA(window, WMC_OS_EVENT_MSG, WPARAM(wp), LPARAM(lp));
    };
    WMCProc::loadEvaluator(DbkEval_CSHARP_MSIL);
    WMCProc::loadEvaluator(DbkEval_OSTREL_MSIL);
    if (clrEval) clrEval->init();
}

WMCProc::~WMCProc() {
    if (dbkDebugEnabled) dbkOds("WMCProc::~WMCProc dbkPid %d", int(_dbkProcId));
    endLauncherWait();
    if (xEvBkPt) xEvBkPt->heldBy = nullptr;
    if (_launcherProcess) CloseHandle(_launcherProcess);
    delete[] _symPath;
    if (constEval) {
        constEval->handleProcGone(false);
        constEval->Release();
    }
    // A process the session let go of without its release still ends its server side here.
    releaseEvaluatorsAndThreads();
    destructServerSide();
    lmdRdr.reset();
}

void WMCProc::DbkRelease() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCProc::DbkRelease()");
    // The breakpoint itself is the client's; the process only forgets it.
    if (xEvBkPt) xEvBkPt->heldBy = nullptr;
    xEvBkPt = nullptr;
    // The launcher's wait thread reads the C#-syntax evaluator, which goes next.
    endLauncherWait();
    // The evaluators' clean-up still talks to the server (their evaluation threads, the domains'
    // modules and breakpoints), so it runs before the server's side of the process is destroyed.
    releaseEvaluatorsAndThreads();
    destructServerSide();
    delete[] _symPath;
    _symPath = nullptr;
    lmdRdr.reset();
    KernelProc::DbkRelease();
}

WMCModuleDescriber* WMCProc::localMetadataReader() {
    if (!lmdRdr) lmdRdr = std::make_unique<LMDRdr>();
    return lmdRdr.get();
}

void WMCProc::releaseEvaluatorsAndThreads() {
    // The threads and evaluators still reach the process through its services, so they go
    // while it is whole; the evaluators that never joined the process are ours as well.
    decision.pendingSteppers.clear();
    if (codeDisasm) codeDisasm->dropEvaluator();
    while (IEvaluator* e = evaluators.first()) {
        evaluators.unlink(e);
        if (e == clrEval || e == ostrelEval) e->handleProcGone(true);
        e->Release();
        if (e == clrEval) clrEval = nullptr;
        if (e == ostrelEval) ostrelEval = nullptr;
    }
    for (WMCEvaluator** e : {&ostrelEval, &clrEval}) {
        if (!*e) continue;
        (*e)->handleProcGone(true);
        (*e)->Release();
        *e = nullptr;
    }
    while (IThread* t = threads.first()) {
        threads.unlink(t);
        t->Release();
    }
}

void WMCProc::endLauncherWait() { browserWait.stop(); }

void WMCProc::destructServerSide() {
    if (!_pcntrl) return;
    _pcntrl->destruct();
    delete _pcntrl;
    _pcntrl = nullptr;
}

IEvaluator* WMCProc::loadEvaluator(DbkEvalTy_t evalTy) {
    if (evalTy == DbkEval_CSHARP_MSIL) {
        if (!clrEval) {
            if (dbkDebugEnabled) dbkOds("loadEvaluator creating C# eval");
            clrEval = new WMCEvaluatorCS(this, this);
        }
        return clrEval;
    }
    if (evalTy == DbkEval_OSTREL_MSIL) {
        if (!ostrelEval) {
            // Without its library the Ostrel evaluator is not made: Ostrel modules stay with the
            // C#-syntax evaluator and nothing calls the missing evaluator object.
            auto* e =
                new WMCEvaluatorOstrel(this, this, ostrelLibraryPath.empty() ? nullptr : ostrelLibraryPath.c_str());
            if (e->init()) {
                ostrelEval = e;
            } else {
                e->handleProcGone(true);
                e->Release();
            }
        }
        return ostrelEval;
    }
    return clrEval;
}

void WMCProc::init(const WMCProcStartReply& reply) {
    if (dbkDebugEnabled) dbkOds("WMCProc::init dbkPID %d osPID %d ", int(_dbkProcId), int(reply.osPid));
    _howCreated = DbkPCreate_CREATE;
    _osProcId = reply.osPid;
    _osProcHandle = reply.procValue;
    defaultHndlr = new WMCProcDefaultHndlr(this, this);
    DbkRetVal rc = evMgr.addHndlr(defaultHndlr);
    dbkAssert(rc.isOk());
    evMgr.procDefaultHndlr = defaultHndlr;
    if (_launcherProcess) browserWait.start(_launcherProcess, browserWaitEnded, this);
}

void WMCProc::browserWaitEnded(void* arg, bool launcherEnded) {
    auto* p = static_cast<WMCProc*>(arg);
    if (launcherEnded) {
        uint32_t appDomId = 0;
        WMCEvaluator* eval = p->clrEval;
        if (eval && eval->currAppDom)
            appDomId = eval->currAppDom->id;
        else if (dbkDebugEnabled)
            dbkOds("browserWaitThreadStart : currAppDom still undefined");
        uint32_t lp = packOsEvLParam(WMCOsEv_BROWSER_EXIT, p->_dbkProcId, appDomId, 0);
        if (dbkDebugEnabled)
            dbkOds("browserWaitThreadStart: exit msg %d dbkPId %d appDomId %d  dbkTId %d clntdata %p lp %p",
                   int(WMC_OS_EVENT_MSG), int(p->_dbkProcId), int(appDomId), 0, nullptr,
                   reinterpret_cast<void*>(uintptr_t(lp)));
        if (p->decision.postOsEvent) p->decision.postOsEvent(0, lp);
    }
    if (dbkDebugEnabled) dbkOds("browserWaitThread exiting");
}

void WMCProc::handleOsEvent(WMCOSEvent& ev) { decision.handleOsEvent(ev); }

void WMCProc::handleProcEnd() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCProc::handleProcEnd()");
    // The end is run once: by the session after the exit event, or by detach.
    if (procExitDone) return;
    procExitDone = true;
    _procState = DbkPState_NONE;
    unVerifyBkPts();
    while (IThread* t = threads.first()) {
        if (nThread == 1) {
            if (clrEval) {
                std::vector<WMCModule*> mods;
                IListIter<ILinkUnit> it(clrEval->linkUnitPtrList);
                while (ILinkUnit* lu = it.next())
                    if (auto* m = dynamic_cast<WMCModule*>(lu)) mods.push_back(m);
                for (WMCModule* m : mods)
                    if (clrEval->findModule(uint32_t(m->stabIndex)) == m) clrEval->delModule(m, t->osThreadId());
            }
            logEvMgr.procExitEv(t->osThreadId());
        }
        delThread(t, false);
        t->Release();
    }
    // The disassembler reads the C#-syntax evaluator's functions, which go with it.
    if (codeDisasm) codeDisasm->dropEvaluator();
    while (IEvaluator* e = evaluators.first()) {
        e->handleProcGone(true);
        if (e == clrEval) clrEval = nullptr;
        if (e == ostrelEval) ostrelEval = nullptr;
        delEvaluator(e);
    }
    if (dbkDebugEnabled) dbkOds("exitProcess CallBacks ntfyProcGone");
    if (callBacks) callBacks->ntfyProcGone();
    if (_launcherProcess) {
        if (dbkDebugEnabled) dbkOds("terminating associated browser");
        // The wait thread goes first: it waits on the handle closed next, and the end of a launcher
        // the session ends itself is not reported.
        endLauncherWait();
        TerminateProcess(_launcherProcess, 0);
        CloseHandle(_launcherProcess);
        _launcherProcess = nullptr;
    }
}

void WMCProc::handleThreadDelta(uint32_t osTid, DbkThreadId_t dbkTid, bool isAdd) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCProc::procThreadDelta( osTid %d dbkTID %d )", int(osTid), int(dbkTid));
    if (!isAdd) {
        // The last thread stays until the process ends.
        if (nThread <= 1) return;
        IThread* t = findThreadByOsId(osTid);
        if (!t) {
            if (dbkDebugEnabled) dbkOds("thread exit of unknown osTid %d ignored", int(osTid));
            return;
        }
        delThread(t, false);
        t->Release();
        return;
    }
    auto* t = new WMCThread(this, this, dbkTid, osTid, nullptr);
    t->threadState(DbkTState_STOPPED);
    t->changeWhyStopped(DbkTStop_TINIT);
    addThread(t);
    if (nThread == 1) {
        procInitDone();
        return;
    }
    if (!callBacks) return;
    IDbkThreadClntOps* ops = nullptr;
    if (dbkDebugEnabled)
        dbkOds("secondary thread ntfyNewThread osTid:%lu dbkTid:%lu", static_cast<unsigned long>(osTid),
               static_cast<unsigned long>(dbkTid));
    callBacks->ntfyNewThread(dbkTid, &ops);
    t->callBacks = ops;
    if (ops) {
        if (dbkDebugEnabled) dbkOds("secondary thread ntfyThread CREATE");
        ops->ntfyThread(DbkThreadEv_CREATE);
    }
    logEvMgr.procStartEv(osTid);
}

void WMCProc::procInitDone() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCProc::procInitDone() %p", static_cast<void*>(callBacks));
    IListIter<IThread> iter(threads);
    auto* thread = static_cast<WMCThread*>(iter.next());
    dbkAssert(thread && !iter.next());
    if (!thread) return;
    // Modules load before the first thread; the evaluators have no client yet.
    dbkAssert(clrEval && clrEval->callBacks == nullptr);
    for (WMCEvaluator* e : {clrEval, ostrelEval})
        if (e && !wmcProcListsEvaluator(this, e)) addEvaluator(e);
    if (callBacks) {
        IDbkThreadClntOps* ops = nullptr;
        if (dbkDebugEnabled)
            dbkOds("ntfyNewThread osTid:%lu dbkTid:%lu", static_cast<unsigned long>(thread->osThreadId()),
                   static_cast<unsigned long>(thread->dbkThreadIdValue()));
        callBacks->ntfyNewThread(thread->dbkThreadIdValue(), &ops);
        thread->callBacks = ops;
        if (ops) {
            if (dbkDebugEnabled) dbkOds("ntfyThread CREATE");
            ops->ntfyThread(DbkThreadEv_CREATE);
        }
        DbkProcAddr_t at = thread->currentAddr();
        if (dbkDebugEnabled) dbkOds("stopOnFirstAddr( ) @ addr 0x%x", unsigned(at.u.wmcil.off));
        DbkShouldStop_t shouldStop = DbkShouldStop_t(0);
        callBacks->stopOnFirstAddr(&at, thread, &shouldStop);
        if (dbkDebugEnabled) dbkOds("stopOnFirstAddr()->shouldStop %d", int(shouldStop));
        if (shouldStop == DbkShouldStop_STOP) setProcContinue(ContVal_NO_CONTINUE, 0);
    }
    if (clrEval) clrEval->issueDelayedLinkUnitNtfy();
    logEvMgr.procStartEv(thread->osThreadId());
}

void WMCProc::handleAppDomDelta(uint32_t appDomId, bool isAdd) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCProc::handleAppDomDelta appDomId %d isAdd %d)", int(appDomId), int(isAdd));
    if (!clrEval) return;
    if (isAdd) {
        std::unique_ptr<WMCAppDomReply> reply(_pcntrl ? _pcntrl->appDomInfo(_dbkProcId, appDomId) : nullptr);
        // A refused request leaves the domain unknown: its events are continued.
        if (reply && reply->rc.isOk()) clrEval->addAppDom(*reply);
    } else {
        clrEval->delAppDom(appDomId);
    }
    if (clrEval->callBacks) {
        if (dbkDebugEnabled) dbkOds("ntfyRootScopeDelta");
        clrEval->callBacks->ntfyRootScopeDelta(isAdd);
    }
}

void WMCProc::handleModuleDelta(uint32_t modId, uint32_t appDomId, bool isAdd) {
    if (isAdd)
        loadManagedModule(this, modId, appDomId);
    else
        unloadManagedModule(this, modId);
}

void WMCProc::handleClassDelta(uint32_t modId, uint32_t appDomId, bool isAdd, uint32_t classTok) {
    if (isAdd) {
        loadManagedClass(this, modId, appDomId, classTok);
        return;
    }
    // A class unloaded leaves its module as it is.
    if (dbkDebugEnabled)
        dbkOds("WMCProc::handleClassDelta appDomId %d modId %d %s classTok 0x%x", int(appDomId), int(modId), "del",
               unsigned(classTok));
}

void WMCProc::addModuleImage(ExeFile* image) { addExeFile(image, 0); }

void WMCProc::verifyModuleBkPts(ILinkUnit* mod) { verifyBkPts(mod, true); }

void WMCProc::removeModule(uint32_t modId, uint32_t appDomId) { handleModuleDelta(modId, appDomId, false); }

void WMCProc::delImage(ExeFile* image, uint32_t osThreadId) {
    if (!image) return;
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* e = it.next()) {
        if (e != image) continue;
        delExeFile(image, osThreadId);
        return;
    }
    // An image the process does not hold: only its link units go.
    for (ILinkUnit* lu : linkUnitsOf(image)) lu->_ourEvaluator->delLinkUnit(lu);
}

bool WMCProc::isProgramImage(ExeFile* image) { return image && wmcImageFileIsProgram(image->fullNameOfFile); }

bool WMCProc::setInitialBkPt(const DbkProcAddr_t& addr) {
    if (!defaultHndlr) return false;
    defaultHndlr->setInitBkPt(addr);
    return true;
}

std::vector<WMCFunction*> WMCProc::frameFunctions(IThread* thread) {
    auto* t = dynamic_cast<WMCThread*>(thread);
    WMCTContext::StackInfo* info = t && t->context ? t->context->refreshStackInfo() : nullptr;
    if (!info) return {};
    return info->funcs;
}

dbeval32::DbEval32* WMCProc::constantEvaluator() {
    if (!constEvalTried) {
        constEvalTried = true;
        constEval = new W32ConstEval(*iDbk);
        if (!constEval->loadEvaluator()) {
            if (dbkDebugEnabled) dbkOds("WMCProc: constant evaluator not loaded");
            constEval->Release();
            constEval = nullptr;
        }
    }
    return constEval ? constEval->compEval(nullptr) : nullptr;
}

IDbkDisasm* WMCProc::newThreadDisasm(WMCThread* thread) { return new WMCThreadDisasm(thread, &disasmSite, clrEval); }

IDbkDisasm* WMCProc::newDisasm() {
    codeDisasm = new WMCDisasm(&disasmSite, clrEval);
    return codeDisasm;
}

IEvaluator* WMCProc::managedEvaluator() { return clrEval; }

void WMCProc::discardImages() {
    if (clrEval) {
        IListIter<ILinkUnit> it(clrEval->linkUnitPtrList);
        while (ILinkUnit* lu = it.next()) {
            if (auto* m = dynamic_cast<WMCModule*>(lu)) m->image = nullptr;
            lu->_ourFile = nullptr;
        }
    }
    KernelProc::discardImages();
}

void WMCProc::interpretIL(WMCThread* thread) {
    if (dbkDebugEnabled) dbkOds("WMCProc::interpretIL interpretIL");
    if (!thread || !clrEval || !_pcntrl) return;
    DbkProcAddr_t at = thread->currentAddr();
    // Only a native position can be stepped from.
    if (at.form != DAF_WMCIL || (at.u.wmcil.off & wmcILOffsetFlag)) return;
    WMCModule* mod = clrEval->findModule(at.u.wmcil.modId);
    WMCFunction* func = mod ? mod->findFunctionByToken(at.u.wmcil.funcTok) : nullptr;
    if (func && !func->auxInfo) func->loadAuxInfo();
    const WMCFuncReply* info = func && func->auxInfo ? func->auxInfo->funcInfo : nullptr;
    if (dbkDebugEnabled)
        dbkOds("mod %s func %s ilOff %d natOff %d", mod ? mod->imagePath() : "?", func && func->name ? func->name : "?",
               -1, int(at.u.wmcil.off));
    if (!info) return;
    int32_t target = wmcLastRetNativeEnd(*info);
    if (target < 0) return;
    int32_t current = int32_t(at.u.wmcil.off);
    int32_t diff = wmcNativeDistance(current, target, info->nativeSize, [&](int32_t natOff) {
        DbkProcAddr_t addr = at;
        addr.u.wmcil.off = uint32_t(natOff);
        uint32_t size = 0, flags = 0;
        char text[128] = {};
        decodeInstr(addr, &size, &flags, text, int32_t(sizeof text));
        if (dbkDebugEnabled) dbkOds("addr %s \"%s\" size %d", wmcAddrStr(addr), text, int(size));
        return size;
    });
    if (dbkDebugEnabled) dbkOds("retAddr %s endOff %d diff %d", wmcAddrStr(at), int(target), int(diff));
    // A walk that passes the end or leaves the code moves nothing.
    if (diff <= 0) return;
    std::unique_ptr<WMCContextReply> ctx(_pcntrl->threadGetContext(_dbkProcId, thread->osThreadId()));
    if (!ctx || !ctx->rc.isOk()) return;
    uint32_t regs[9];
    std::memcpy(regs, ctx->regs, sizeof regs);
    if (dbkDebugEnabled) dbkOds("EIP 0x%x->0x%x", unsigned(regs[0]), unsigned(regs[0] + uint32_t(diff)));
    regs[0] += uint32_t(diff);
    std::unique_ptr<WMCGenericReply> set(_pcntrl->threadSetContext(_dbkProcId, thread->osThreadId(), regs));
}

IThread* WMCProc::findThreadByOsId(uint32_t osTid) {
    IListIter<IThread> it(threads);
    while (IThread* t = it.next())
        if (t->osThreadId() == osTid) return t;
    return nullptr;
}

IEvaluator* WMCProc::importCodePos(CodePos& cp) {
    if (cp.file_index == 0 && cp.line_no == 0 && cp.symtab_no == 0) return nullptr;
    uint32_t asked = cp.symtab_no;
    IEvaluator* eval = nullptr;
    STabIndx stab = 0;
    // The position comes from the client: an id no link unit has is answered with no
    // evaluator, never with an assertion that would end the session.
    if (!codePosMap.lookupLinkUnitId(cp.symtab_no, &eval, &stab)) {
        if (dbkDebugEnabled) dbkOds("WMCProc::importCodePos: unknown link unit 0x%x", unsigned(asked));
        return nullptr;
    }
    if (eval && eval->_evalTy == DbkEval_CSHARP_MSIL && ostrelEval) {
        WMCModule* m = static_cast<WMCEvaluator*>(eval)->findModule(uint32_t(stab));
        if (m && m->evalTy == DbkEval_OSTREL_MSIL) {
            eval = ostrelEval;
            stab = STabIndx(m->stabIndex);
        }
    }
    if (dbkDebugEnabled)
        dbkOds("WMCProc::importCodePos(f:%u, l:%u, s:%x) => %d [%s])", unsigned(cp.file_index), unsigned(cp.line_no),
               unsigned(asked), int(stab), eval ? evalTypeStr(int(eval->_evalTy)) : "none");
    cp.symtab_no = uint32_t(stab);
    return eval;
}

// ---- process commands

HRESULT DBK_CALL WMCProc::procOsInfo(uint32_t* procHandle, uint32_t* procId, DbkProcAddr_t* baseAddr) {
    DBK_API_ENTER(iDbk, "WMCProc::procOsInfo()")
    if (procHandle) *procHandle = _osProcHandle;
    if (procId) *procId = _osProcId;
    if (baseAddr) *baseAddr = kEmptyWmcAddr;
    if (dbkDebugEnabled)
        dbkOds("procH 0x%x procId 0x%x baseAddr %s", unsigned(_osProcHandle), unsigned(_osProcId),
               baseAddr ? wmcAddrStr(*baseAddr) : "NULL");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCProc::stop() {
    DBK_API_ENTER(iDbk, "WMCProc::stop")
    return HRESULT(evMgr.addHndlr(new WMCProcStopHndlr(this, this, false)).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCProc::run() {
    DBK_API_ENTER(iDbk, "WMCProc::run")
    auto* h = new WMCProcRunHndlr(this, this, false);
    DbkRetVal rv = evMgr.addHndlr(h);
    if (rv.isOk() && h->state == EvHndlrState_COMPLETED) decision.applyStopOrContinue();
    return HRESULT(rv.hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCProc::runToFirstSource() {
    DBK_API_ENTER(iDbk, "WMCProc::runToFirstSource()")
    runToFirstSourceFlag = true;
    run();
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCProc::terminate(BOOL) {
    DBK_API_ENTER(iDbk, "WMCProc::terminate")
    return HRESULT(evMgr.addHndlr(new WMCProcTerminateHndlr(this, this, false)).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCProc::detach() {
    DBK_API_ENTER(iDbk, "WMCProc::detach()")
    // An ended process is no longer the session's: nothing is left to let go.
    if (procExitDone) return S_OK;
    _procState = DbkPState_TERMINATING;
    std::unique_ptr<WMCGenericReply> reply(_pcntrl ? _pcntrl->procDetach(_dbkProcId) : nullptr);
    handleProcEnd();
    // The session lets go of the process: nothing of it may be touched after this.
    iDbk->removeProc(this);
    return S_OK;
    DBK_API_LEAVE
}

// ---- breakpoints

HRESULT DBK_CALL WMCProc::newSrcBkPt(IDbkSrcBkPtClntOps* ops, BOOL createDisabled, IDbkSrcBkPt** out) {
    if (out) *out = nullptr;
    DBK_API_ENTER(iDbk, "WMCProc::newSrcBkPt")
    LPSTR file = nullptr;
    if (!ops || ops->getFn(&file) != S_OK || !file) return S_OK;
    auto* bp = new WMCSrcBkPt(ops, this, this);
    ops->AddRef();
    if (createDisabled) bp->isEnabled = false;
    addBkPt(bp);
    if (_procState == DbkPState_MAPPED && !createDisabled) verifyBkPts();
    if (dbkDebugEnabled)
        dbkOds("WMCProc::newSrcBkPt(createDisabled %d) -> 0x%x ", int(createDisabled), unsigned(uintptr_t(bp)));
    // The object's first reference is the caller's: its delBkPt ends it.
    if (out) *out = bp;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCProc::newAddrBkPt(IDbkBkPtClntOps* ops, const DbkProcAddr_t* addr, int32_t, DbkMemAcc_t,
                                      IDbkAddrBkPt** out) {
    if (out) *out = nullptr;
    DBK_API_ENTER(iDbk, "WMCProc::newAddrBkPt")
    if (!addr || addr->form != DAF_WMCIL) {
        if (dbkDebugEnabled) dbkOds("WMCProc::newAddrBkPt: form %d refused", addr ? int(addr->form) : -1);
        return HRESULT(0xE0000009u);
    }
    if (ops) ops->AddRef();
    auto* bp = new WMCFuncBkPt(*addr, ops, this, this);
    addBkPt(bp);
    if (_procState == DbkPState_MAPPED) verifyBkPts();
    if (dbkDebugEnabled) dbkOds("IProc::newAddrBkPt() -> 0x%x", unsigned(uintptr_t(bp)));
    if (out) *out = bp;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCProc::setXEvBkPt(IDbkBkPtClntOps* ops, IDbkXEvBkPt** out) {
    if (!out) return S_OK;
    *out = nullptr;
    DBK_API_ENTER(iDbk, "WMCProc::setXEvBkPt")
    if (ops) ops->AddRef();
    bool handedOutBefore = xEvBkPt != nullptr;
    if (xEvBkPt) {
        xEvBkPt->replaceCallBacks(ops);
    } else {
        xEvBkPt = new WMCXEvBkPt(ops, this, this);
        xEvBkPt->heldBy = &xEvBkPt;
        addBkPt(xEvBkPt);
    }
    WMCXEvBkPt* bp = xEvBkPt;
    if (!bp->bkPtIsVerified() && _procState == DbkPState_MAPPED) verifyBkPts();
    // Every hand-out carries a reference: the first one the object's own.
    if (handedOutBefore) bp->AddRef();
    *out = bp;
    return S_OK;
    DBK_API_LEAVE
}

IDbkBkPtClntOps* WMCProc::exceptionBkPtCallbacks() { return xEvBkPt ? xEvBkPt->callBacks : nullptr; }

WMCExecBkPtHndlr* WMCProc::verifyWMCFuncBkPt(const DbkProcAddr_t& addr, IDbkBkPtClntOps* ops, uint32_t stopReason) {
    return ::verifyWMCFuncBkPt(this, this, addr, ops, stopReason);
}

bool WMCProc::unVerifyWMCFuncBkPt(WMCExecBkPtHndlr* h, const DbkProcAddr_t& addr) {
    return ::unVerifyWMCFuncBkPt(this, h, addr);
}

bool WMCProc::verifyIAddrBkPt(IAddrBkPt*) {
    dbkAssert(!"verifyIAddrBkPt");
    return false;
}

bool WMCProc::unVerifyIAddrBkPt(IAddrBkPt*) {
    dbkAssert(!"unVerifyIAddrBkPt");
    return false;
}

// ---- code access

void WMCProc::setSymPath(const char* path) {
    if (!path || !*path) return;
    size_t n = std::strlen(path) + 1;
    char* copy = new char[n];
    std::memcpy(copy, path, n);
    delete[] _symPath;
    _symPath = copy;
}

void WMCProc::setLauncherProcess(void* process) {
    if (_launcherProcess && _launcherProcess != process) CloseHandle(_launcherProcess);
    _launcherProcess = process;
}

HRESULT DBK_CALL WMCProc::getMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* got) {
    return managedGetMemApi(iDbk, clrEval, addr, count, buf, got);
}

HRESULT DBK_CALL WMCProc::setMem(const DbkProcAddr_t*, int32_t, uint8_t*, int32_t* put) {
    return managedSetMemApi(iDbk, put);
}

HRESULT DBK_CALL WMCProc::disasmAt(const DbkProcAddr_t* addr, int32_t* size, uint32_t* flags, LPSTR text,
                                   int32_t textLen, BOOL) {
    return managedDisasmAtApi(iDbk, codeDisasm, addr, size, flags, text, textLen);
}

void WMCProc::decodeInstr(const DbkProcAddr_t& addr, uint32_t* size, uint32_t* flags, char* text, int32_t textLen) {
    // An IL offset names no machine instruction: there is nothing to decode (nor to fetch for it).
    if (codeDisasm && !(addr.u.wmcil.off & wmcILOffsetFlag)) {
        codeDisasm->disasmAtFor(&addr, size, flags, text, textLen);
        return;
    }
    if (size) *size = 0;
    if (flags) *flags = 0;
    if (text && textLen > 0) text[0] = '\0';
}

HRESULT DBK_CALL WMCProc::addrOfEnclosingProcedure(const DbkProcAddr_t* addr, DbkProcAddr_t* out) {
    return managedEnclosingProcedureApi(iDbk, clrEval, addr, out);
}

HRESULT DBK_CALL WMCProc::convertAddr(const DbkProcAddr_t* src, DbkProcAddr_t* dst) {
    return managedConvertAddrApi(iDbk, clrEval, src, dst);
}

int32_t WMCProc::getMemInternal(uint32_t, void*, int32_t) { return refuseManagedMemInternal("WMCProc::getMem"); }

int32_t WMCProc::setMemInternal(uint32_t, const void*, int32_t) { return refuseManagedMemInternal("WMCProc::setMem"); }

HRESULT DBK_CALL WMCProc::setOpt(DbkOption*) {
    // An answer of success would tell the client an option took effect that nothing reads.
    if (dbkDebugEnabled) dbkOds("NOT IMPLEMENTED: WMCProc::setOpt");
    return HRESULT(0xE0000009u);
}

HRESULT DBK_CALL WMCProc::reStart(LPSTR) { return refuseManagedProcOp(iDbk, "WMCProc::reStart"); }

HRESULT DBK_CALL WMCProc::getLinkName(const DbkProcAddr_t*, LPSTR, int32_t, BOOL*) {
    return refuseManagedProcOp(iDbk, "WMCProc::getLinkName");
}

HRESULT DBK_CALL WMCProc::setOrbEvBkPt(IDbkBkPtClntOps*, IDbkOrbEvBkPt** bkPt) {
    if (bkPt) *bkPt = nullptr;
    return refuseManagedProcOp(iDbk, "WMCProc::setOrbEvBkPt");
}
