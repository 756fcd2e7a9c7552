// The kernel's thread object of a managed thread: the client's thread interface over the
// process-control server, with the thread's register context, its server steppers (made once per
// kind and reused) and evaluation through the session's constant evaluator or the thread's
// current managed evaluator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IThread.h"

class WMCProcServices;
class WMCTContext;

class WMCThread : public IThread {
public:
    WMCThread(IProc* proc, WMCProcServices* services, DbkThreadId_t dbkThreadId, uint32_t osThreadId,
              IDbkThreadClntOps* clntOps);
    ~WMCThread() override;

    HRESULT DBK_CALL threadType(DbkThreadTy_t* threadTyPtr) override;
    HRESULT DBK_CALL threadState(DbkTState_t* threadStatePtr) override;
    HRESULT DBK_CALL faultString(LPSTR* strPtr) override;
    HRESULT DBK_CALL threadOsInfo(DbkThreadOsInfo* info) override;
    HRESULT DBK_CALL run() override;
    HRESULT DBK_CALL stop() override;
    HRESULT DBK_CALL stmtStep(BOOL) override;
    HRESULT DBK_CALL stmtStepOver(BOOL) override;
    HRESULT DBK_CALL instrStep() override;
    HRESULT DBK_CALL instrStepOver() override;
    HRESULT DBK_CALL returnFromFunction() override;
    HRESULT DBK_CALL getEvaluator(IDbkEvaluator** evalPtr) override;
    HRESULT DBK_CALL setEvaluator(IDbkEvaluator* evalPtr) override;
    HRESULT DBK_CALL evaluate(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                              int32_t sideEffectsAllowed, CodePos sp, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                              int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* evaluatorResultVal) override;
    HRESULT DBK_CALL modify(LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* evaluatorResult) override;
    HRESULT DBK_CALL evalCondition(LPSTR expStr, LPSTR errStr, uint32_t errSize, int32_t* result) override;
    HRESULT DBK_CALL getInterpThread(IDbkThread** threadPtr) override;
    HRESULT DBK_CALL getInterpHostThread(IDbkThread** threadPtr) override;

    IDbkTContext* iGetContext() override;
    void DbkRelease() override;
    using IThread::threadState;

    // The process is about to continue: the thread runs, its context is no longer valid.
    void prepareToResume();
    // The first free server stepper of the kind (source or instruction), made when none is free;
    // 0 when the server refuses to make one.
    int32_t getStepper(bool source);
    void releaseStepper(int32_t id);
    // The thread's position; the empty managed address while the process is not mapped.
    DbkProcAddr_t currentAddr();
    // A managed exception stopped the thread at addr: first chance or unhandled. The type name
    // is the exception breakpoint's to fetch.
    void setXEvInfo(const DbkProcAddr_t& addr, bool unhandled);

    struct ThreadStepper {
        int32_t id;
        bool inUse;
        uint8_t kind;  // 1 source stepper, 0 instruction stepper
    };

    WMCProcServices* services;
    WMCTContext* context;
    std::vector<ThreadStepper> steppers;
    int32_t waitingForThreadInstrStep = 0;
    bool excptPending = false;
    // The last exception event and the type name its breakpoint fetched for it.
    DbkXEvInfo_t xEvInfo{};
    std::string xEvTypeName;
    int32_t funcCallsInProgress = 0;

private:
    enum class StepKind { stmtInto, stmtOver, instrInto, instrOver, returnFromFunc };
    // A step request: refused unless the thread is stopped; otherwise its handler starts and the
    // process carries out the decision it recorded.
    HRESULT startStep(StepKind kind);
};
