// The process base joined to the process's loaded images, event log and user breakpoints: the
// base's hooks for images, breakpoints and log records are answered here, so that a back end
// adds only process control, memory access and the binding of breakpoints.
#pragma once

#include <cstdint>

#include "ExeFileMap.h"
#include "IProc.h"
#include "LogEvMgr.h"
#include "ProcBreakpoints.h"

class ExeFile;

class KernelProc : public IProc, public ProcBreakpoints {
public:
    KernelProc(IDbk* session, DbkProcId_t dbkProcId, IDbkProcClntOps* clntOps);
    ~KernelProc() override;

    // The back end's running event number, which every log record carries.
    virtual uint32_t evCounter() = 0;

    // A module was loaded: the image joins the process (owned from now on), its evaluators
    // learn of it and a module-load record is logged.
    void addExeFile(ExeFile* exe, uint32_t threadOsId);
    // A module was unloaded: its link units leave their evaluators, a module-unload record is
    // logged and the image is destroyed.
    void delExeFile(ExeFile* exe, uint32_t threadOsId);

    // IDbkProc methods of the log.
    HRESULT DBK_CALL getNextEvent(DbkLogEvent* ev, BOOL* got) override;
    HRESULT DBK_CALL clearPendingLogEvents() override;
    // Every breakpoint of the process goes, each client told it is unbound.
    HRESULT DBK_CALL delAllBkPts() override;

    // The base's hooks.
    bool imageEvalTyAt(uint32_t off, DbkEvalTy_t* evalTy) override;
    void discardImages() override;
    IDbkAddrBkPt* newAddrBkPtObject(IDbkBkPtClntOps* ops, uint32_t offset, DbkMemAcc_t ty, int32_t len) override;
    void linkUnitAdded(ILinkUnit* lu) override { verifyBkPts(lu, true); }
    void linkUnitRemoved(ILinkUnit* lu) override { verifyBkPts(lu, false); }
    void logThreadEvent(DbkEvTy_t ev, IThread* t) override;
    void announceImagesTo(IEvaluator* e) override;
    ExeFile* imageAt(uint64_t address) override { return exeFileMap.findExe(address); }

    ExeFileMap exeFileMap;
    IListOfPtrs<ExeFile> exeFiles;  // owned
    LogEvMgr logEvMgr;
    // The image delExeFile is taking away. Its link units go while it is still in the map (the
    // passes find the breakpoints inside it there), so the pass that follows must not bind
    // a breakpoint in it again: a back end's verifyIAddrBkPt refuses addresses inside it.
    ExeFile* unloadingExe = nullptr;
};
