// One thread of a Win64 debuggee: its state and continuation, its register context, its fault
// text and OS information, the step entries, the evaluator choice and evaluation, and the run
// state kept around the evaluator's function calls. The process's event cycle and the
// disassembler cursors reach it through their own small interfaces.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "DisasmOwner.h"
#include "DbkRegs.h"
#include "DbkRetVal.h"
#include "IThread.h"
#include "W64ProcThread.h"

namespace w64 {

class W64OSEvent;
class W64TContext;
class W64ThreadOwner;

// Called by a stack scan for each stack slot that holds a possible return address; false ends
// the scan.
using StackCallSiteHandler = bool (*)(void* clientData, uint64_t slotAddr, uint64_t retAddr);

class W64Thread : public IThread, public DisasmThread, public W64ProcThread {
public:
    W64Thread(IDbk& session, W64ThreadOwner& proc, DbkThreadId_t dbkThreadId, DWORD osThreadId,
              IDbkThreadClntOps* callBacks);
    ~W64Thread() override;

    // IDbkThread
    HRESULT DBK_CALL threadType(DbkThreadTy_t* threadTyPtr) override;
    HRESULT DBK_CALL threadState(DbkTState_t* threadStatePtr) override;
    HRESULT DBK_CALL faultString(LPSTR* str) override;
    HRESULT DBK_CALL threadOsInfo(DbkThreadOsInfo* info) override;
    HRESULT DBK_CALL run() override;
    HRESULT DBK_CALL stop() override;
    HRESULT DBK_CALL stmtStep(BOOL useRunTo1stSource) override;
    HRESULT DBK_CALL stmtStepOver(BOOL useRunTo1stSource) override;
    HRESULT DBK_CALL instrStep() override;
    HRESULT DBK_CALL instrStepOver() override;
    HRESULT DBK_CALL returnFromFunction() override;
    HRESULT DBK_CALL getDisasm(IDbkDisasm** disasmPtr) override;
    HRESULT DBK_CALL getEvaluator(IDbkEvaluator** evaluatorPtr) override;
    HRESULT DBK_CALL setEvaluator(IDbkEvaluator* evaluator) override;
    HRESULT DBK_CALL evaluate(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                              int32_t sideEffectsAllowed, CodePos sp, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                              int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* evaluatorResultVal) override;
    HRESULT DBK_CALL modify(LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* evaluatorResult) override;
    HRESULT DBK_CALL evalCondition(LPSTR expStr, LPSTR errStr, uint32_t errSize, int32_t* result) override;
    HRESULT DBK_CALL getStackCallSites(IDbkStackCallSites** p) override;
    HRESULT DBK_CALL getInterpThread(IDbkThread** threadPtr) override;
    HRESULT DBK_CALL getInterpHostThread(IDbkThread** threadPtr) override;

    IDbkTContext* iGetContext() override;
    IEvaluator* getCurrEvaluator() override;

    // Around the evaluator's function calls: true keeps the run state, false gives it back.
    virtual void saveRunState(bool doSave);
    // Reports the stack slots that hold possible return addresses; the count reported.
    virtual int scanStack(int scanSize, StackCallSiteHandler handler, void* clientData);
    // Whether val can be a return address: it lies in module code right after a call.
    virtual bool isCallRetAddr(uint64_t addr, uint64_t val);

    // DisasmThread
    DbkCpuTy_t contextCpuType() override { return DbkCpu_AMD64; }
    // Also the event cycle's: one record serves the cursors and the event mapping.
    RegState* contextRegs() override;

    // W64ProcThread: the process's side.
    IThread* eventThread() override { return this; }
    void setLastEvReported(const DEBUG_EVENT& ev) override { lastEvReported = ev; }
    void clearLastEvReported() override { std::memset(&lastEvReported, 0, sizeof lastEvReported); }
    void adjustIpForAddrBreak() override;
    void setExecBkPtAddr(uint64_t addr) override { _execBkPtAddr = addr; }
    uint64_t execBkPtAddr() override { return _execBkPtAddr; }
    void loadContext(const CONTEXT& regs) override;
    void markStopped(W64OSEvent* ev) override;
    void applyContParm() override;
    void setThreadContinuation(bool singleStep, bool excptHandled) override;
    bool continueWithSingleStep() const { return _continueWithSingleStep; }
    bool continueWithExcptHandled() const { return _continueWithExcptHandled; }
    void freeze() { ++freezeCount; }
    void thaw() {
        if (freezeCount > 0) --freezeCount;
    }
    bool isFrozen() const { return freezeCount > 0; }
    // Fills the OS information record; false before the process is mapped.
    DbkRetVal threadOsInfo(DbkThreadOsInfo& info);
    void setOsThreadId(int osTid) { _osThreadId = uint32_t(osTid); }
    W64ThreadOwner& owner() { return _owner; }
    W64TContext& tcontext() { return *context; }
    using IThread::threadState;

    struct SavedRunState {
        RegState regs;
        DbkXmmRegs_t xregs;
        uint64_t execBkPtAddr;
        bool saved;
        int32_t freezeCount;
        uint32_t stopMask;
    };

    IEvaluator* _lastEval = nullptr;
    bool _continueWithExcptHandled = true;
    bool _continueWithSingleStep = false;
    int32_t freezeCount = 0;
    SavedRunState savedRunState{};
    DEBUG_EVENT lastEvReported{};
    W64TContext* context;
    uint64_t _execBkPtAddr = 0;
    bool haveStackStart = false;
    uint64_t stackStart = 0;

private:
    // A statement step into or over calls: its handler joins the process's handlers.
    HRESULT stmtStepEntry(bool stepInto, BOOL useRunTo1stSource);
    bool isReporting();

    W64ThreadOwner& _owner;
};

}  // namespace w64
