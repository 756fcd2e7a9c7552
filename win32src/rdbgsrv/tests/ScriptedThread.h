// The scripted kernel's threads with their register contexts and disassemblers. Every call is
// written to the kernel's call log with its arguments and answered with fixed values; thread and
// context calls return the script's "thread.result", disassembler calls its "disasm.result" (0
// unless set). A thread's callbacks are the ones
// its process got from the client for it.
//
// Thread 10 has an IA32 context, thread 20 an AMD64 one; "context.none=1" gives no context,
// "context32.cpu=N" makes the IA32 context report kind N, "context.noRegs=1" gives no register
// state. stmtStep(n) on a thread calls its client: 3001 ntfyThread(STOP), 3002
// ntfy1stChanceException(7, 0xC0000005, &stop), 3003 the same without an out. A thread's call
// sites are three records, word w of site n being thread * 100 + 10 * n + w.
#pragma once

#include <cstdint>

#include "DbkInterfaces.h"
#include "ScriptedLog.h"

class ScriptedThread : public IDbkThread {
public:
    ScriptedThread(DbkThreadId_t id, IDbkProc* proc);

    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override;
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }  // fixtures live as long as the process

    HRESULT DBK_CALL threadType(DbkThreadTy_t* p) override;
    HRESULT DBK_CALL threadState(DbkTState_t* p) override;
    HRESULT DBK_CALL dbkThreadId(DbkThreadId_t* p) override;
    HRESULT DBK_CALL whyStoppedMask(int32_t* p) override;
    HRESULT DBK_CALL faultString(LPSTR* p) override;
    HRESULT DBK_CALL threadOsInfo(DbkThreadOsInfo* info) override;
    HRESULT DBK_CALL ourProc(IDbkProc** p) override;
    HRESULT DBK_CALL run() override;
    HRESULT DBK_CALL stop() override;
    HRESULT DBK_CALL stmtStep(BOOL useRunTo1stSource) override;
    HRESULT DBK_CALL stmtStepOver(BOOL useRunTo1stSource) override;
    HRESULT DBK_CALL instrStep() override;
    HRESULT DBK_CALL instrStepOver() override;
    HRESULT DBK_CALL returnFromFunction() override;
    HRESULT DBK_CALL getContext(IDbkTContext** p) override;
    HRESULT DBK_CALL getDisasm(IDbkDisasm** p) override;
    HRESULT DBK_CALL getEvaluator(IDbkEvaluator** p) override;
    HRESULT DBK_CALL setEvaluator(IDbkEvaluator* e) override;
    HRESULT DBK_CALL evaluate(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                              int32_t sideEffectsAllowed, CodePos sp, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                              int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* evaluatorResultVal) override;
    HRESULT DBK_CALL modify(LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* evaluatorResult) override;
    HRESULT DBK_CALL evalCondition(LPSTR expStr, LPSTR errStr, uint32_t errSize, int32_t* result) override;
    HRESULT DBK_CALL getCallCount(int32_t* p) override;
    HRESULT DBK_CALL getCallHeader(uint32_t index, LPSTR hdr, uint32_t hdrSize) override;
    HRESULT DBK_CALL getCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                                DbkProcAddr_t* addr, CodePos* codePos) override;
    HRESULT DBK_CALL getStackCallSites(IDbkStackCallSites** p) override;
    HRESULT DBK_CALL newInsp(LPSTR expr, CodePos* sp, int32_t frameNo, IDbkInspect** p) override;
    HRESULT DBK_CALL newInspLocals(CodePos* sp, int32_t frameNo, IDbkInspect** p) override;
    HRESULT DBK_CALL getInterpThread(IDbkThread** p) override;
    HRESULT DBK_CALL getInterpHostThread(IDbkThread** p) override;

    DbkThreadId_t id;
    IDbkProc* proc;
    // What the client returned for this thread from the process's ntfyNewThread.
    IDbkThreadClntOps* clntOps = nullptr;

private:
    ULONG refs = 1;
    IDbkTContext* context;
    IDbkDisasm* disasm;
    IDbkStackCallSites* callSites;
    // The kernel keeps these objects; the worker only hands them on.
    int inspToken = 0, localsToken = 0;
};
