// The native kernel's host of one expression evaluator library: the library chosen by the client
// (or COMPILERDLL), bound through its entry and accepted at major version 6 only; the evaluator
// bound to a thread before each use; every image with sections registered as a link unit; and the
// first 20 slots of the callback table. A process host has an evaluator thread of its own; the
// session's constant host has none.
#pragma once

#include <cstdint>
#ifndef _WIN32
#include <functional>
#include <thread>
#endif

#include "Eval32.h"
#include "IThread.h"
#include "Kernel32Calls.h"

class PEFile;

namespace kvn {

class EvHndlr;
class NatProc;

class NatEval32 : public ::Eval32 {
public:
    NatEval32(DbkEvalTy_t evalTy, NatProc& proc);
    // The session's constant host: no process, no thread, no events.
    explicit NatEval32(IDbk& session);
    ~NatEval32() override;

    // Binds the library: 0, or 0xE0000006 when there is none, it has no entry, its entry makes no
    // evaluator or the evaluator's version is not 6.x.
    uint32_t load();
    DbEval32InitProc_t load(DbkHMODULE module) override;
    bool init() override { return load() == 0; }

    DbEval32* compEval(IDbkThread* thread) override;
    void setEvalThread(IDbkThread* thread) override;
    void handleNewExeFile(void* image) override;
    // Registers an image with sections with the evaluator and makes its link unit.
    void handleNewPEFile(PEFile* pe);
    void handleProcGone(bool aborted) override;
    IDbkSrcLines* getSrcLines(const CodePos& cp) override;
    // The register record of the thread the evaluator works in; null without one.
    regs32* getDebugRegs();
    // Slots kept for later forms of the host.
    virtual void reserved_vt1();
    virtual void reserved_vt2();
    virtual void reserved_vt3();

    // The callbacks of this kernel's form of the table.
    void getRegisters(REGISTERS* dst) override;
    void setRegisters(REGISTERS* src) override;
    int setCurrentThread(int thread) override;
    // The handle of the evaluator's thread, as its creation event reported it; 0 without a thread.
    int getEvalThreadID() override;
    // The thread's copy of the exception it stopped at as a first chance the client asked for, when
    // that is the current debug event; else none.
    exceptRecordPtr getExceptionRecord() override;
    unsigned getNamedExports(STabIndx tab) override;
    ADDRESS getNamedExportItem(STabIndx tab, unsigned index, const char** name) override;
    ADDRESS getExportAddress(STabIndx tab, const char* name, expCmpFunc cmp) override;
    const char* getExportName(STabIndx tab, ADDRESS addr) override;
    ADDRESS lookupSymbolAddress(STabIndx tab, const char* name, STabIndx* foundIn) override;
    // Pieces of the process's stack-area page, handed out from its top; released last in, first out.
    ADDRESS reserveStackSpace(unsigned size) override;
    void releaseStackSpace(ADDRESS addr) override;
    // Writes the safe-call routine to the page's base once (init), or only traces (not init).
    void initSafeCall(bool init);

    // The call-stack source: the evaluator's stack of the thread, headers unqualified.
    int32_t getCallCount(IThread& thd) override;
    uint64_t getCallHeader(IThread& thd, uint32_t index, char* hdr, int32_t hdrSize) override;

    // The thread's loop: it waits for work until the host lets it end.
    void evThreadMain();

    // A request: op, busy set, the call counts cleared, the text copied and the result and type
    // buffers grown to the sizes asked; the inspector form also forgets the deferred inspector.
    void fillRequest(EvalOp_t op, const char* text, uint32_t resultCap, uint32_t typeCap);
    void fillInspectRequest(EvalOp_t op, const char* text);
    // Hands the request to the evaluator thread and waits until it completed (true) or waits
    // for a function call (false).
    bool runRequest();
    // Starts the handler that runs the evaluator's function calls; the answer under which it was
    // registered is deferredRet.
    virtual void runFuncCallHandler();
    // The OS id of the calling thread (a stand-in number where there is no OS thread id).
    static uint32_t currentThreadId();
    // The function-call session callbacks.
    ADDRESS startFuncCall() override;
    void doneFuncCall() override;
    int callFunction(ADDRESS addr) override;
    void terminateEval() override;
    // The handler that runs the evaluator's calls into the debuggee, each returning to retAddr;
    // null where there is none.
    virtual EvHndlr* makeFuncCallHandler(uint32_t retAddr);
    // The handler running calls for this host, registered with the process's handlers.
    EvHndlr* fcallHndlr = nullptr;

    bool procStarted = false;
    DbEval32ClntOps* clntOps = nullptr;
    bool threadChanged = false;
    NatProc* proc = nullptr;
    bool isConst = false;
    bool stayAlive = true;
    NatHandle evalDone = nullptr;
    NatHandle evalPending = nullptr;
    uint32_t evThreadId = 0;

private:
    // The thread's run state and stop reasons while a function call runs in it.
    struct SavedRunState {
        bool saved = false;
        DbkTState_t state = DbkTState_NONE;
        DbkTSuspend_t why = DbkTSuspend_NOT_SUSPENDED;
        uint32_t mask = 0;
    };
    void performRequest();
    void completeRequest();
    void saveThreadForCall();
    void restoreThreadAfterCall();
    SavedRunState savedRun;

    // Tries the library as a version-5 evaluator behind the adapter; binds it when it answers 5.0-5.2.
    void bindVersion5(DbEval32InitProc_t initProc);
    PEFile* imageOf(STabIndx tab);
    void startEvalThread();
    // Lets the evaluator thread end: 2000 ms, then it is killed.
    void endEvalThread();

    struct EvalThreadRec;
    EvalThreadRec* evaluationThread = nullptr;
};

#ifndef _WIN32
// The number that stands for a portable thread's OS id; never 0.
inline uint32_t natHostThreadNumber(std::thread::id id) { return uint32_t(std::hash<std::thread::id>{}(id)) | 1u; }
#endif

// The library named by COMPILERDLL, read once per kernel (also when unset); the tests start over.
const char* natCompilerDllName();
void natForgetCompilerDllName();

}  // namespace kvn
