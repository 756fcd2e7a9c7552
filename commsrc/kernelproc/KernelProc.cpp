// Images, log records and breakpoint passes of a process.
#include "KernelProc.h"

#include <vector>

#include "ApiLock.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "IEvaluator.h"
#include "ILinkUnit.h"
#include "IThread.h"

// The log gets a callback and not a number, because the event number moves on and evCounter
// belongs to the derived class, which is not yet constructed here.
KernelProc::KernelProc(IDbk* session, DbkProcId_t id, IDbkProcClntOps* clntOps)
    : IProc(session, id, clntOps), ProcBreakpoints(this), logEvMgr(this, [this] { return evCounter(); }) {}

KernelProc::~KernelProc() {
    while (ExeFile* exe = exeFiles.first()) {
        // Unlinking is what moves the loop on, and both lists must drop the image before it is
        // deleted. No unload record is logged, unlike in delExeFile.
        exeFiles.unlink(exe);
        exeFileMap.delExe(exe);
        delete exe;
    }
}

void KernelProc::addExeFile(ExeFile* exe, uint32_t threadOsId) {
    if (dbkDebugEnabled) dbkOds("IProc::addExeFile %s", exe->fullNameOfFile);
    findDbgSyms(exe->fullNameOfFile);
    exe->loadDbgEval();
    exeFiles.append(exe);
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next())
        if (e->_evalTy != DbkEval_CONSTANT) e->handleNewExeFile(exe);
    // The image owns the address ranges of its sections.
    for (int32_t i = 0; i < exe->nObjects(); ++i) {
        // The end is exclusive: a section at 0x401000 of length 0x234 gives the range 0x401000 to
        // 0x401234.
        const ObjInfo& o = exe->object(i);
        exeFileMap.addExe({o.base, o.base + o.len, uint32_t(o.isText), exe});
    }
    logEvMgr.modLoadEv(exe, threadOsId);
}

void KernelProc::delExeFile(ExeFile* exe, uint32_t threadOsId) {
    if (dbkDebugEnabled) dbkOds("IProc::delExeFile %s", exe->fullNameOfFile);
    // Collected first, because the loop below removes these units from their evaluators.
    std::vector<ILinkUnit*> built = linkUnitsOf(exe);
    unloadingExe = exe;
    for (ILinkUnit* lu : built) lu->_ourEvaluator->delLinkUnit(lu);
    unloadingExe = nullptr;
    // The record is made from the image, so it has to come before the delete.
    logEvMgr.modUnloadEv(exe, threadOsId);
    exeFileMap.delExe(exe);
    exeFiles.unlink(exe);
    delete exe;
}

HRESULT DBK_CALL KernelProc::getNextEvent(DbkLogEvent* ev, BOOL* got) { return logEvMgr.getNextEvent(ev, got); }

HRESULT DBK_CALL KernelProc::clearPendingLogEvents() { return logEvMgr.clearPendingLogEvents(); }

HRESULT DBK_CALL KernelProc::delAllBkPts() {
    DBK_API_ENTER(iDbk, "IProc::delAllBkPts");
    if (dbkDebugEnabled) dbkOds("IProc::delAllBkPts()");
    deleteAllBkPts();
    return S_OK;
    DBK_API_LEAVE
}

bool KernelProc::imageEvalTyAt(uint32_t off, DbkEvalTy_t* evalTy) {
    ExeFile* exe = exeFileMap.findExe(off);
    // Leaves *evalTy untouched when no image holds the address.
    if (!exe) return false;
    *evalTy = exe->evalTy;
    return true;
}

void KernelProc::discardImages() {
    while (ExeFile* exe = exeFiles.first()) {
        exeFiles.unlink(exe);
        exeFileMap.delExe(exe);
        delete exe;
    }
}

IDbkAddrBkPt* KernelProc::newAddrBkPtObject(IDbkBkPtClntOps* ops, uint32_t offset, DbkMemAcc_t ty, int32_t len) {
    return addAddrBkPt(ops, offset, ty, len);
}

// Other event kinds are ignored without a record.
void KernelProc::logThreadEvent(DbkEvTy_t ev, IThread* t) {
    if (ev == DbkEv_THREAD_START)
        logEvMgr.threadStartEv(t->osThreadId());
    else if (ev == DbkEv_THREAD_EXIT)
        logEvMgr.threadExitEv(t->osThreadId());
}

// Brings an evaluator up to date with the images loaded so far; addExeFile tells it only of later
// ones.
void KernelProc::announceImagesTo(IEvaluator* e) {
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next()) e->handleNewExeFile(exe);
}
