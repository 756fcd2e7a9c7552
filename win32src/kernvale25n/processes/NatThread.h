// The native kernel's thread base: what the client asks of a thread that the base answers itself
// (identity, state, why it stopped, its fault text, its evaluator, its merged call stack), the
// suspension reason with the stop mask, and a thread the client froze, which always reports
// IDE_FROZEN. The back end's thread derives from it and supplies run control, evaluation and the
// register context.
#pragma once

#include <cstdint>

#include "EvalArgs.h"
#include "IThread.h"

namespace kvn {

class NatEval32;
class NatProc;
class NatSession;

class NatThread : public IThread {
public:
    NatThread(DbkThreadTy_t ty, NatSession& session, NatProc* proc, DbkThreadId_t dbkThreadId, uint32_t osThreadId,
              IDbkThreadClntOps* callBacks);

    HRESULT DBK_CALL threadType(DbkThreadTy_t* t) override;
    HRESULT DBK_CALL threadState(DbkTState_t* s) override;
    HRESULT DBK_CALL whyStoppedMask(int32_t* maskPtr) override;
    HRESULT DBK_CALL faultString(LPSTR* s) override;
    HRESULT DBK_CALL getContext(IDbkTContext** contextPtr) override;
    HRESULT DBK_CALL getEvaluator(IDbkEvaluator** evaluatorPtr) override;
    HRESULT DBK_CALL setEvaluator(IDbkEvaluator* e) override;
    HRESULT DBK_CALL getCallHeader(uint32_t index, LPSTR hdr, uint32_t hdrSize) override;
    HRESULT DBK_CALL getStackCallSites(IDbkStackCallSites** p) override;
    HRESULT DBK_CALL getInterpThread(IDbkThread** threadPtr) override;
    HRESULT DBK_CALL getInterpHostThread(IDbkThread** threadPtr) override;
    // The thread's disassembler cursor, made at the first request.
    HRESULT DBK_CALL getDisasm(IDbkDisasm** disasmPtr) override;
    void DbkRelease() override;

    // The name of the thread's class in traces.
    virtual const char* className() { return "IThread"; }
    // The stack is collected once per stop; a frame's address comes from the context or memory.
    int32_t stackCallCount() override { return callStack.getCallCount(); }
    bool stackCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo, DbkProcAddr_t* addr,
                      CodePos* codePos) override {
        return frameExists(index) && callPos(index, funcStart, funcEnd, frameNo, addr, codePos);
    }
    // How often the client froze the thread (the back end counts it); 0 for a thread it did not.
    virtual uint32_t frozenCount() { return 0; }
    // The debuggee itself suspended the thread; the back end knows.
    virtual bool suspendedByApp() { return false; }
    // The thread stopped with an exception at the current debug event whose handling bars a
    // function call there; the back end knows.
    virtual bool callBarredAtException() { return false; }
    // Evaluations in the thread, handed to its evaluator's thread.
    HRESULT DBK_CALL evaluate(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                              int32_t sideEffectsAllowed, CodePos pos, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                              int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* evaluatorResultVal) override;
    HRESULT DBK_CALL modify(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize,
                            int32_t* evaluatorResultVal) override;
    HRESULT DBK_CALL evalCondition(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize,
                                   int32_t* evaluatorResultVal) override;
    // Inspectors of the thread: an expression, or the locals of a client frame.
    HRESULT DBK_CALL newInsp(LPSTR expr, CodePos* pos, int32_t frame, IDbkInspect** out) override;
    HRESULT DBK_CALL newInspLocals(CodePos* pos, int32_t ideFrame, IDbkInspect** out) override;
    // The register context is to be read again from the OS at its next use.
    virtual void contextStale();

    using IThread::threadState;
    // Why the thread is held; sets its state and stop mask to match, tells the client once that a
    // thread it saw stopped runs again, and marks an interpreter thread the same way. A thread
    // kind with a register context of its own adds to it (the process marks threads through here).
    virtual void markSuspended(DbkTSuspend_t why);
    // A frozen thread keeps IDE_FROZEN whatever mask the handlers give it.
    void changeWhyStopped(uint32_t mask);
    // The fault text of the thread (at most 254 characters are kept).
    void setFaultString(const char* fmt, ...);
    // The source position of the thread's current address.
    CodePos currentCodePos();
    // The current instruction address from the register context; 0 without one.
    uint32_t currentAddress();

    // Whether the current evaluator's innermost frame is the activation at the thread's current
    // instruction: its position is the line that instruction lies on (the merge leaves out the
    // other sources' frames inside it).
    static bool holdsCurrentInstruction(IThread& thd, const StackItem& innermost);
    // The merged call stack of a stopped thread, frames counted from 1.
    uint64_t callHeader(uint32_t index, char* hdr, int32_t hdrSize);
    uint64_t callFrame(uint32_t index);
    bool callPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo, DbkProcAddr_t* addr,
                 CodePos* codePos);

    char faultStr[255];
    NatSession& session;
    // Repeat detection of first-chance exceptions: the last address, whether it is set and how
    // often the same address came again. A thread that stops starts the detection afresh.
    struct ExceptRepeat {
        uint32_t lastExAddr = 0;
        uint32_t isSet = 0;
        uint32_t count = 0;
    } exceptRepeat;

private:
    const StackItem* stackItem(uint32_t index);
    // Whether the stopped thread's stack (collected when needed) has a frame at the index: a
    // client's index outside it is its request's error, not the assertion of the kernel's own
    // queries.
    bool frameExists(uint32_t index);
    // The evaluator of a request: the thread's, or the one of the link unit a position with a
    // file or line belongs to (the position is turned into that evaluator's numbering).
    NatEval32* requestEvaluator(CodePos* pos);
    // Hands the filled request over; OK when it completed, else the deferred answer.
    HRESULT finishRequest(NatEval32& ev);
    HRESULT textRequest(EvalOp_t op, LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize,
                        int32_t* evaluatorResultVal);
};

}  // namespace kvn
