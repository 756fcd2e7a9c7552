// The 27 stub classes, one per kernel interface a client can reach, with the remote method codes
// each one's dispatch accepts. Handlers are added per class as its interface is served.
#pragma once

#include "EvaluatorStubs.h"
#include "StubShapes.h"

#define RS_PLAIN_STUB(I, first, last)                                                             \
    class RS_##I : public PlainStub<I> {                                                          \
    public:                                                                                       \
        RS_##I(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {first, last}) {} \
    };

RS_PLAIN_STUB(IDbkBkPt70, 16, 20)
RS_PLAIN_STUB(IDbkDisasm, 36, 58)
RS_PLAIN_STUB(IDbkSrcLines, 227, 228)
RS_PLAIN_STUB(IDbkStackCallSites, 229, 230)
RS_PLAIN_STUB(IDbkTContext, 231, 233)
RS_PLAIN_STUB(IDbkTContextIA32, 234, 240)
RS_PLAIN_STUB(IDbkTContextIA64, 241, 247)
#undef RS_PLAIN_STUB

class RS_IDbkOsProcInfo : public PlainStub<IDbkOsProcInfo> {
public:
    RS_IDbkOsProcInfo(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {129, 130}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_next();
    void invoke_skip();
};

// Client-ops stubs whose callbacks are not forwarded yet: each raises "Not implemented remotely".
class RS_NotForwarded {
protected:
    static HRESULT notForwarded();
};

template <class Intf>
class BkPtStub : public ClntOpsStub<Intf, IDbkBkPtClntOps>, protected RS_NotForwarded {
public:
    BkPtStub(RDbgSrv* srv, const char* className, StubCodes codes, uint32_t value)
        : ClntOpsStub<Intf, IDbkBkPtClntOps>(srv, className, codes, value) {}
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return notForwarded(); }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return notForwarded(); }

protected:
    const IID& opsIid() const override { return IID_IDbkBkPtClntOps; }
};

#define RS_BKPT_STUB(I, first, last)                                \
    class RS_##I : public BkPtStub<I> {                             \
    public:                                                         \
        RS_##I(RDbgSrv* srv, const char* className, uint32_t value) \
            : BkPtStub(srv, className, {first, last}, value) {}     \
    };

RS_BKPT_STUB(IDbkAddrBkPt, 1, 8)
RS_BKPT_STUB(IDbkBkPt, 9, 15)
RS_BKPT_STUB(IDbkHLEvBkPt, 23, 31)
RS_BKPT_STUB(IDbkOrbEvBkPt, 121, 128)
RS_BKPT_STUB(IDbkXEvBkPt, 279, 288)
#undef RS_BKPT_STUB

class RS_IDbkSrcBkPt : public ClntOpsStub<IDbkSrcBkPt, IDbkSrcBkPtClntOps>, protected RS_NotForwarded {
public:
    RS_IDbkSrcBkPt(RDbgSrv* srv, const char* className, uint32_t value)
        : ClntOpsStub(srv, className, {214, 222}, value) {}
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return notForwarded(); }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return notForwarded(); }
    HRESULT DBK_CALL getFn(LPSTR*) override { return notForwarded(); }
    HRESULT DBK_CALL getLn(int32_t*) override { return notForwarded(); }

protected:
    const IID& opsIid() const override { return IID_IDbkSrcBkPtClntOps; }
};

class RS_IDbkThread : public ClntOpsStub<IDbkThread, IDbkThreadClntOps>, protected RS_NotForwarded {
public:
    RS_IDbkThread(RDbgSrv* srv, const char* className, uint32_t value)
        : ClntOpsStub(srv, className, {248, 276}, value) {}
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t) override { return notForwarded(); }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t, int32_t*) override { return notForwarded(); }

protected:
    const IID& opsIid() const override { return IID_IDbkThreadClntOps; }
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
