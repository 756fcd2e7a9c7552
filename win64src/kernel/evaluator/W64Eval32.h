// The Win64 host of one expression evaluator of the compiler library for one debuggee process (or
// the session's constant host): it binds the library, runs evaluations on a thread of its own,
// registers every module of the process with the evaluator and serves the evaluator's Win64
// callbacks, among them the function calls into the debuggee through its run-time library's
// function-call wrapper.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Eval32.h"
#include "W64EvalHost.h"
#include "W64LineCodeSource.h"

class ExeFile;

namespace w64 {

class W64Proc;
class W64Thread;

class W64Eval32 : public Eval32, public W64EvalHost, public W64LineCodeSource {
public:
    // The host of the evaluator kind for the process.
    W64Eval32(DbkEvalTy_t evalTy, W64Proc& proc);
    // The session's constant host: no process, no evaluator thread, no function calls.
    explicit W64Eval32(IDbk& session);
    ~W64Eval32() override;

    bool init() override;
    DbEval32InitProc_t load(DbkHMODULE inst) override;
    void handleProcGone(bool firstCall) override;
    // Registers a module with the evaluator: a link unit of this host unless the client asked to
    // ignore its symbols or the evaluator refused it.
    void handleNewExeFile(void* image) override;

    // The evaluator's callbacks that are particular to Win64.
    ADDRESS startFuncCall() override;
    void doneFuncCall() override;
    int callFunction(ADDRESS addr) override;
    void terminateEval() override;
    ADDRESS reserveStackSpace(unsigned size) override;
    void releaseStackSpace(ADDRESS addr) override;
    exceptRecordPtr getExceptionRecord() override;
    ADDRESS lookupSymbolAddress(STabIndx tab, const char* name, STabIndx* foundIn) override;
    int getRuntimeInfo(ADDRESS queryAddr, ADDRESS* rfAddr, ADDRESS* rfBase, dbeval32::RunFunc* rf) override;
    void* getProcessHandle() override;
    ADDRESS clangEv_startFuncCall(ADDRESS callRetAddr) override;
    void clangEv_doneFuncCall() override;
    int clangEv_callFunction(ADDRESS addr) override;

    // W64EvalHost: what a thread asks before and for an evaluation.
    DbkRetVal doEvaluate(IDbkThread* thread, LPSTR expr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                         int32_t sideEffectsAllowed, const CodePos& sp, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                         int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                         int32_t* evaluatorResultVal) override;
    uint64_t fCallWrapperAddr() override { return _fCallWrapper; }
    void setEvalThread(IDbkThread* thread) override { Eval32::setEvalThread(thread); }
    void setOstrelFCallWrapper() override;

    // W64LineCodeSource: the code addresses of a source position, from the evaluator.
    using Eval32::findLineCodes;
    int32_t findLineCodes(const CodePos& cp, int (*found)(uint64_t addr)) override;

    // The return address of every call made through the wrapper; prepares the wrapper on first use.
    ADDRESS getCallSiteRetAddr();

    // The event machinery of the process.
    void applyStopOrContinue() override;
    void setProcNoContinue() override;
    bool completionMatches(DbgEvent* ev, void* datum) override;
    bool fCallHndlrRegistersWaiting() override { return true; }

    W64Proc* w64Proc() const { return _w64Proc; }

    uint32_t evalThreadId = 0;
    HANDLE evalThreadH = nullptr;
    int32_t nStartFuncs;
    uint64_t _fCallWrapper = 0;
    uint64_t callSiteRetAddr = 0;
    uint64_t catchAddr = 0;
    uint64_t fillStart1 = 0, fillEnd1 = 0;
    uint64_t fillStart2 = 0, fillEnd2 = 0;

protected:
    int32_t moveMemPiece(bool write, ADDRESS addr, void* buf, int32_t count) override;

private:
    static unsigned __stdcall threadFunc(void* host);
    // Finds the wrapper's two patch areas and patches them: a call of rsi at the first, a nop at
    // the landing point of its catch path.
    void getOstrelRetAddr();
    W64Thread* evalW64Thread();
    // Hands the prepared call to the function-call handler and waits for its end; the result is
    // 1 when the call was not aborted.
    int runFuncCall(const char* name, uint64_t catchAt);
    // The outermost call of a session keeps the thread's run state; the last one gives it back.
    void enterFuncCallSession(bool setUpPage);
    void leaveFuncCallSession(const char* name);

    W64Proc* _w64Proc;
};

// The maker the process uses for the compiled evaluator kinds.
IEvaluator* makeW64Eval32(W64Proc& proc, DbkEvalTy_t evalTy);

}  // namespace w64
