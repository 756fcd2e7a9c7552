// The 27 stub classes, one per kernel interface a client can reach, with the remote method codes
// each one's dispatch accepts: the session, process and OS process-list stubs here, the others in the
// headers of their families.
#pragma once

#include "DisasmStub.h"
#include "BreakpointStubs.h"
#include "LineAndCallSiteStubs.h"
#include "EvaluatorStubs.h"
#include "StubShapes.h"
#include "ThreadStubs.h"

class RS_IDbkOsProcInfo : public PlainStub<IDbkOsProcInfo> {
public:
    RS_IDbkOsProcInfo(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {129, 130}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_next();
    void invoke_skip();
};

class RS_IDbkProc : public ClntOpsStub<IDbkProc, IDbkProcClntOps> {
public:
    RS_IDbkProc(RDbgSrv* srv, const char* className, uint32_t value) : ClntOpsStub(srv, className, {131, 171}, value) {}
    bool serve(uint32_t code) override;

    HRESULT DBK_CALL ntfyNewEventLogData() override;
    HRESULT DBK_CALL ntfyProcGone() override;
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t threadId) override;
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t threadId, IDbkThreadClntOps** callBacks) override;
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t* addr, IDbkThread* thread, DbkShouldStop_t* decision) override;
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t* addr, uint32_t word, LPSTR buf, uint32_t bufSize,
                                  int32_t* value) override;
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t evalTy, BOOL added, IDbkEvaluatorClntOps** callBacks) override;
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR path, BOOL* ignoreSyms, LPSTR* symDirs) override;

protected:
    const IID& opsIid() const override { return IID_IDbkProcClntOps; }

private:
    void invoke_addrOfEnclosingProcedure();
    void invoke_clearPendingLogEvents();
    void invoke_convertAddr();
    void invoke_dbkHostId();
    void invoke_dbkProcId();
    void invoke_delAllBkPts();
    void invoke_delBkPt();
    void invoke_detach();
    void invoke_disasmAt();
    void invoke_findLineCodes();
    void invoke_findSourceLine();
    void invoke_getDisasm();
    void invoke_getEvaluator();
    void invoke_getEvaluatorIds();
    void invoke_getLinkName();
    void invoke_getLinkUnit();
    void invoke_getMem();
    void invoke_getNearestSymName();
    void invoke_getNextEvent();
    void invoke_getOpt();
    void invoke_getSrcLines();
    void invoke_getThread();
    void invoke_getThreadIds();
    void invoke_isEvaluatorBusy();
    void invoke_newAddrBkPt();
    void invoke_newSrcBkPt();
    void invoke_procOsInfo();
    void invoke_procState();
    void invoke_procType();
    void invoke_reStart();
    void invoke_reloadLinkUnit();
    void invoke_run();
    void invoke_runToFirstSource();
    void invoke_setHLEvBkPt();
    void invoke_setMem();
    void invoke_setOpt();
    void invoke_setOrbEvBkPt();
    void invoke_setXEvBkPt();
    void invoke_stop();
    void invoke_terminate();
    // An operation without arguments or outs.
    void invokePlain(HRESULT (DBK_CALL IDbkProc::*op)());
    // The breakpoint a delBkPt request names.
    IDbkBkPt* bkPtNamed(uint32_t id);
};

class RS_IDbkSession : public ClntOpsStub<IDbkSession, IDbkSessionClntOps> {
public:
    RS_IDbkSession(RDbgSrv* srv, const char* className, uint32_t value)
        : ClntOpsStub(srv, className, {190, 205}, value) {}
    bool serve(uint32_t code) override;

    HRESULT DBK_CALL apiComplete(DbkErrInfo* errInfo) override;
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t evalTy, DbkHMODULE* handle) override;
    HRESULT DBK_CALL procSpawn(IDbkProc* newProc, IDbkProcClntOps** callBacks) override;
    HRESULT DBK_CALL ntfyProcObjectDeleted(IDbkProc* proc) override;
    HRESULT DBK_CALL ntfyHostDisconnected(DbkHostId_t host) override;
    HRESULT DBK_CALL getSubSessionAPI(SubSessionOps** ops, SubSessionCallbacks* api) override;
    HRESULT DBK_CALL eventsPending() override;
    HRESULT DBK_CALL msgBox(LPCSTR title, LPCSTR message, LPCSTR query, uint32_t buttons, DbkMsgBtn_t* answer) override;

protected:
    const IID& opsIid() const override { return IID_IDbkSessionClntOps; }

private:
    void invoke_attachProcess();
    void invoke_createProcess();
    void invoke_destroyProcess();
    void invoke_destruct();
    void invoke_getLastErrInfo();
    void invoke_getOpt();
    void invoke_getOsProcs();
    void invoke_setOpt();
    // A fresh process stub for a request's client-ops id; getProc gives it its interface.
    RS_IDbkProc* newProcStub();
    void attachProcStub(RS_IDbkProc* proc, DbkProcId_t dbkPid);
};
