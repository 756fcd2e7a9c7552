// The thread base behind IDbkThread: identity, state, why-stopped mask, the inspectors created
// on the thread and its merged call stack. Back ends supply run control, evaluation and registers.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "DbkList.h"
#include "StackComposite.h"

class IDbk;
class IEvaluator;
class IInspect;
class IProc;
class ITContext;

enum DbkTSuspend_t : uint32_t {
    DbkTSuspend_EVENT_REPORTED = 0,
    DbkTSuspend_EVENT_SYMPATHY = 1,
    DbkTSuspend_SUSPENDED = 2,
    DbkTSuspend_EVREPORTED_AND_SUSPENDED = 3,
    DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED = 4,
    DbkTSuspend_NOT_SUSPENDED = 5,
    DbkTSuspend_BLOCKED = 6,
};

class IThread : public IDbkThread, public DbkCom, public ListLink {
public:
    IThread(DbkThreadTy_t ty, IDbk* session, IProc* proc, DbkThreadId_t dbkThreadId, uint32_t osThreadId,
            IDbkThreadClntOps* clntOps);
    ~IThread() override;

    DBK_COM_IUNKNOWN

    // IDbkThread methods answered by the base.
    HRESULT DBK_CALL dbkThreadId(DbkThreadId_t* threadIdPtr) override;
    HRESULT DBK_CALL whyStoppedMask(int32_t* maskPtr) override;
    HRESULT DBK_CALL ourProc(IDbkProc** procPtr) override;
    HRESULT DBK_CALL getContext(IDbkTContext** contextPtr) override;
    HRESULT DBK_CALL getDisasm(IDbkDisasm** disasmPtr) override;
    HRESULT DBK_CALL getCallCount(int32_t* callCountPtr) override;
    HRESULT DBK_CALL getCallHeader(uint32_t index, LPSTR hdr, uint32_t hdrSize) override;
    HRESULT DBK_CALL getCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                                DbkProcAddr_t* addr, CodePos* codePosPtr) override;
    HRESULT DBK_CALL getStackCallSites(IDbkStackCallSites** p) override;
    HRESULT DBK_CALL newInsp(LPSTR expr, CodePos* sp, int32_t frameNo, IDbkInspect** inspPtr) override;
    HRESULT DBK_CALL newInspLocals(CodePos* sp, int32_t frameNo, IDbkInspect** inspPtr) override;

    void DbkRelease() override;
    // The stack of a stopped thread as getCallCount and getCallPos read it; this base collects it
    // anew for every count.
    virtual int32_t stackCallCount();
    // False, with nothing filled in, for a frame the stack does not have.
    virtual bool stackCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                              DbkProcAddr_t* addr, CodePos* codePos);
    virtual bool stackCallHeader(uint32_t index, char* hdr, int32_t hdrSize);
    virtual IThread* _getInterpThread() { return nullptr; }
    virtual IThread* _getInterpHostThread() { return nullptr; }
    // The thread's register context (a back end object).
    virtual IDbkTContext* iGetContext() = 0;
    virtual IEvaluator* getCurrEvaluator() { return currEval; }
    virtual void setCurrEvaluator(IEvaluator* e) { currEval = e; }
    void* qi(REFIID iid) override;

    // Internal operations.
    DbkTState_t threadState() const { return _threadState; }
    void threadState(DbkTState_t newState);
    void changeWhyStopped(uint32_t mask);
    uint32_t osThreadId() const { return _osThreadId; }
    DbkThreadId_t dbkThreadIdValue() const { return _dbkThreadId; }

    bool inFuncEval = false;
    IDbkThreadClntOps* callBacks = nullptr;
    DbkThreadTy_t _threadTy;
    DbkTState_t _threadState = DbkTState_NONE;
    DbkTSuspend_t _whySuspended = DbkTSuspend_NOT_SUSPENDED;
    DbkThreadId_t _dbkThreadId;
    uint32_t _osThreadId;
    uint32_t _stopMask = 0;
    bool _ntfyStopped = false;
    IDbk* iDbk;
    IProc* iProc;
    IDbkDisasm* disasm = nullptr;
    IEvaluator* currEval = nullptr;
    IListOfPtrs<IInspect> inspectors;
    StackComposite callStack;

private:
    HRESULT makeInsp(bool locals, LPSTR expr, CodePos* sp, int32_t frameNo, IDbkInspect** inspPtr);
};
