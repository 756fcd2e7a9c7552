#include "WMCEvaluator.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "DbkAssert.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "IProc.h"
#include "WMCAppDom.h"
#include "WMCCodePos.h"
#include "WMCExecBkPt.h"
#include "WMCModule.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCSrcLines.h"

WMCEvaluator::WMCEvaluator(DbkEvalTy_t evalTy, IProc* proc, WMCProcServices* ps)
    : IEvaluator(proc, evalTy),
      services(ps),
      bkPtsByAddr(50, 12, &WMCAddrKey<WMCExecBkPt*>::hash, &WMCAddrKey<WMCExecBkPt*>::equal),
      bkPtsById(50, 12, &IntKeyHash<WMCExecBkPt*>::hash, &IntKeyHash<WMCExecBkPt*>::equal) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::WMCEvaluator()");
    evalThread.setRunner([this](uint32_t op) { runEvalOp(op); });
    // The process's managed frames come from its C#-syntax evaluator; the Ostrel one would give the
    // same frames again.
    if (proc && evalTy == DbkEval_CSHARP_MSIL) {
        proc->stackSources.push_back(this);
        inStackSources = true;
    }
}

void WMCEvaluator::leaveStackSources() {
    // Once left (at the process's end) the process is not looked at again: it may be gone.
    if (!inStackSources || !_ourProc) return;
    inStackSources = false;
    auto& sources = _ourProc->stackSources;
    sources.erase(std::remove(sources.begin(), sources.end(), static_cast<StackSource*>(this)), sources.end());
}

void WMCEvaluator::stopEvalThread() {
    // Aborted, the thread has no hand-over left to wait at: it ends once the command it may be
    // sending has its reply. Until then it uses the evaluator, which must not go before it.
    // Released on the thread itself, it cannot wait for its own end.
    if (os_threadid() == evalThread.threadId()) return;
    evalThread.stop(-1);
}

WMCEvaluator::~WMCEvaluator() {
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::~WMCEvaluator()");
    stopEvalThread();
    leaveStackSources();
    while (WMCExecBkPt* bp = execBkPts.first()) {
        execBkPts.unlink(bp);
        delete bp;
    }
    // Modules still loaded leave their domains before the domains go; the base releases them later.
    IListIter<ILinkUnit> it(linkUnitPtrList);
    while (ILinkUnit* lu = it.next()) static_cast<WMCModule*>(lu)->detachClasses();
    while (WMCAppDom* d = appDoms.first()) {
        appDoms.unlink(d);
        delete d;
    }
}

bool WMCEvaluator::init() {
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::init()");
    return true;
}

void WMCEvaluator::handleProcGone(bool) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::handleProcEnd()");
    leaveStackSources();
    bool exited = evalThread.stop(2000);
    if (dbkDebugEnabled) dbkOds(exited ? " Evaluator Thread exit" : " ERROR : Evaluator Thread did not exit normally");
    // A thread still running its request may still look at the domains: they then go with the
    // evaluator, which waits for the thread first.
    if (!exited) return;
    while (WMCAppDom* d = appDoms.first()) delAppDom(d->id);
}

void WMCEvaluator::handleNewExeFile(void*) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluatorBase::handleNewExeFile");
}

IDbkSrcLines* WMCEvaluator::getSrcLines(const CodePos& cp) { return ::getSrcLines(primary(), cp); }

int32_t WMCEvaluator::getNearestSymName(const DbkProcAddr_t& addr, char*, int32_t) {
    // Managed code has no link names to give; a client's address of another form names none either.
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::getNearestSymName(%s)", wmcAddrStr(addr));
    return 0;
}

WMCEvaluator* WMCEvaluator::primary() {
    IEvaluator* e = _ourProc ? _ourProc->findEvaluator(DbkEval_CSHARP_MSIL) : nullptr;
    return e ? static_cast<WMCEvaluator*>(e) : this;
}

WMCModule* WMCEvaluator::addModule(ExeFile* image, uint32_t modId, const WMCModuleReply& reply, uint32_t appDomId,
                                   bool dynamic, uint32_t baseAddress) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::addModule");
    // The reply's last word names the language of the module's sources.
    DbkEvalTy_t modTy = DbkEval_MSIL;
    if (reply.words[2] == 2) modTy = DbkEval_CSHARP_MSIL;
    if (reply.words[2] == 1) modTy = DbkEval_OSTREL_MSIL;
    WMCAppDom* appDom = findAppDom(appDomId);
    dbkAssert(appDom);
    auto* mod = new WMCModule(this, modId, reply, int32_t(modId), reply.symsPresent, image, dynamic, modTy, appDom,
                              baseAddress);
    if (image) image->linkUnits.append(mod);
    addLinkUnit(mod);
    dbkAssert((modId | 0x80000000u) == mod->_linkUnitId);
    if (_ourProc) {
        IEvaluator* posEval = _ourProc->findEvaluator(modTy);
        _ourProc->codePosMap.addLinkUnitMapping(posEval ? posEval : this, STabIndx(modId), mod->_linkUnitId);
    }
    return mod;
}

void WMCEvaluator::delModule(WMCModule* mod, uint32_t osThreadId) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::delModule");
    if (!services || !mod) return;
    WMCEvaluator* ostrel = services->ostrelEvaluator();
    if (ostrel && !mod->isDynamic) ostrel->moduleDelta(nullptr, nullptr, mod, false, nullptr);
    services->delImage(mod->image, osThreadId);
}

void WMCEvaluator::moduleDelta(ExeFile*, const WMCModuleReply*, WMCModule* mod, bool isAdd, const char* symDirs) {
    if (dbkDebugEnabled)
        dbkOds("WMCEvaluator::moduleDelta %s modId %d modSymPath <%s>: no Ostrel evaluator library",
               isAdd ? "add" : "del", mod ? int(mod->moduleId) : 0, symDirs ? symDirs : "");
}

int32_t WMCEvaluator::frameOfFunction(IThread* thread, WMCFunction* func, int32_t n) {
    if (!services || !func) return -1;
    std::vector<WMCFunction*> frames = services->frameFunctions(thread);
    int32_t seen = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i] == func && ++seen == n) return int32_t(i);
    return -1;
}

bool WMCEvaluator::isFrameOfFunction(int32_t frame, IThread* thread, WMCFunction* func, int32_t n) {
    int32_t found = frameOfFunction(thread, func, n);
    return found >= 0 && found == frame;
}

void WMCEvaluator::issueDelayedLinkUnitNtfy() {
    WMCEvaluator* p = primary();
    IListIter<ILinkUnit> it(p->linkUnitPtrList);
    while (ILinkUnit* lu = it.next()) {
        if (dbkDebugEnabled)
            dbkOds(" WMCEvaluator::issueDelayedLinkUnitNtfy() 0x%x(%d)", unsigned(lu->_linkUnitId),
                   int(lu->_linkUnitId & 0x7FFFFFFFu));
        if (!p->callBacks) continue;
        IDbkLinkUnitClntOps* external = nullptr;
        DbkRetVal rv =
            p->callBacks->ntfyLinkUnitDelta(lu->_linkUnitId, TRUE, lu->_hasDbgInfo ? TRUE : FALSE, &external);
        if (rv.isOk() && external) lu->callBacks = external;
    }
}

WMCModule* WMCEvaluator::findModule(uint32_t modId) {
    IListIter<ILinkUnit> it(primary()->linkUnitPtrList);
    while (ILinkUnit* lu = it.next()) {
        auto* m = static_cast<WMCModule*>(lu);
        if (uint32_t(m->stabIndex) == modId) return m;
    }
    return nullptr;
}

WMCModule* WMCEvaluator::findModuleByName(const char* name, uint32_t appDomId) {
    if (!name) return nullptr;
    IListIter<ILinkUnit> it(primary()->linkUnitPtrList);
    while (ILinkUnit* lu = it.next()) {
        auto* m = static_cast<WMCModule*>(lu);
        if (m->appDom && m->appDom->id == appDomId && std::strcmp(m->imagePath(), name) == 0) return m;
    }
    return nullptr;
}

WMCAppDom* WMCEvaluator::addAppDom(const WMCAppDomReply& reply) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::addAppDom");
    auto* d = new WMCAppDom(this, reply.id, reply.name);
    appDoms.append(d);
    if (services) services->logAppDomDelta(d->name(), true);
    return d;
}

void WMCEvaluator::delAppDom(uint32_t appDomId) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::delAppDom %d", int(appDomId));
    WMCAppDom* d = findAppDom(appDomId);
    if (!d) return;  // a domain never announced: nothing to remove
    IListIter<ILinkUnit> it(primary()->linkUnitPtrList);
    while (ILinkUnit* lu = it.next()) {  // the next element is taken before the removal
        auto* m = static_cast<WMCModule*>(lu);
        if (m->appDom == d && services) services->removeModule(m->moduleId, appDomId);
    }
    // A module the process did not remove keeps no way into the domain.
    IListIter<ILinkUnit> left(primary()->linkUnitPtrList);
    while (ILinkUnit* lu = left.next()) {
        auto* m = static_cast<WMCModule*>(lu);
        if (m->appDom == d) m->detachClasses();
    }
    if (services) services->logAppDomDelta(d->name(), false);
    if (currAppDom == d) currAppDom = nullptr;
    appDoms.unlink(d);
    delete d;
}

void WMCEvaluator::setCurrAppDom(int32_t appDomId) {
    if (appDomId > 0) {
        currAppDom = findAppDom(uint32_t(appDomId));
        if (currAppDom && dbkDebugEnabled) dbkOds("currAppDom->%s id %d", currAppDom->name(), int(appDomId));
    }
    if ((!currAppDom || appDomId <= 0) && dbkDebugEnabled) dbkOds("WARNING: currAppDom NOT set, id %d", int(appDomId));
}

WMCAppDom* WMCEvaluator::findAppDom(uint32_t appDomId) {
    IListIter<WMCAppDom> it(appDoms);
    while (WMCAppDom* d = it.next())
        if (d->id == appDomId) return d;
    return nullptr;
}

DbkRetVal WMCEvaluator::addExecBkPt(WMCModule* mod, WMCFunction* func, bool il, uint32_t offset) {
    WMCPCntrl* pc = services ? services->pcntrlClient() : nullptr;
    std::unique_ptr<WMCGenericReply> reply(
        pc ? pc->procFuncBkPt(services->kernelProcId(), mod->moduleId, func->token, offset, true, il, -1) : nullptr);
    if (!reply) return DbkRetVal(DbkErr_INVALID_REQUEST, false);
    if (!reply->rc.isOk()) {
        if (dbkDebugEnabled) dbkOds("cmdProcFuncBkPt FAILED err 0x%x", unsigned(reply->rc.hr()));
        return reply->rc;
    }
    auto* bp = new WMCExecBkPt(reply->val1, mod, func, il, offset);
    bp->refCount = 1;
    execBkPts.append(bp);
    bkPtsById.insert(int(bp->id), bp);
    bkPtsByAddr.insert(bp->address, bp);
    if (dbkDebugEnabled)
        dbkOds("addExecBkPt mod %s func %s off %d(%s) id %d", mod->imagePath(), func->name, int(offset),
               il ? "IL" : "Nat", int(bp->id));
    return reply->rc;
}

void WMCEvaluator::delExecBkPt(WMCExecBkPt* bp) {
    if (dbkDebugEnabled)
        dbkOds("delExecBkPt mod %s func %s off %d(%s) id %d", bp->module->imagePath(), bp->function->name,
               int(bp->offset), bp->isIL ? "IL" : "Nat", int(bp->id));
    DbkPState_t state = services ? services->managedProcState() : DbkPState_NONE;
    WMCPCntrl* pc = services ? services->pcntrlClient() : nullptr;
    if (state != DbkPState_NONE && state != DbkPState_TERMINATING && pc) {
        std::unique_ptr<WMCGenericReply> reply(pc->procFuncBkPt(services->kernelProcId(), bp->module->moduleId,
                                                                bp->function->token, bp->offset, false, bp->isIL,
                                                                int32_t(bp->id)));
        // A breakpoint the runtime will not clear, or a server that is gone, still leaves this
        // kernel's record: no event of it is reported again.
        if ((!reply || !reply->rc.isOk()) && dbkDebugEnabled)
            dbkOds("breakpoint %d not cleared by the server: 0x%08X", int(bp->id),
                   unsigned(reply ? reply->rc.hr() : 0u));
    } else if (dbkDebugEnabled) {
        dbkOds("skipped breakpoint deletion during process exitd");
    }
    execBkPts.unlink(bp);
    bkPtsById.remove(int(bp->id));
    bkPtsByAddr.remove(bp->address);
    delete bp;
}
