// The managed-code process object as the root session drives it: bound to its process-control
// client, initialised from the start reply, fed the managed OS events and ended by the session.
// It owns the two evaluators, the event-handler manager with the default handler, and the
// continue decision of the current event; the handlers reach the process through its services.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "KernelProc.h"
#include "ObjectEndWait.h"
#include "WMCDisasmProcSite.h"
#include "WMCEvHndlrMgr.h"
#include "WMCOSEvent.h"
#include "WMCProcDecision.h"
#include "WMCProcServices.h"

class W32ConstEval;
class WMCDisasm;
class WMCEvaluator;
class WMCExecBkPtHndlr;
class WMCPCntrl;
class LMDRdr;
class WMCProcDefaultHndlr;
class WMCProcStartReply;
class WMCXEvBkPt;

class WMCProc : public KernelProc, public WMCProcServices {
public:
    // Takes ownership of the process-control client. entryTok: the image's entry-point token, 0
    // for an attached process. Both evaluators are made here; they join the process's evaluators
    // (and the client hears of them) at the first thread. The Ostrel evaluator binds ostrelLibrary
    // (null: QUORLEXIL26.DLL beside the kernel) and is not made without it.
    WMCProc(WMCPCntrl* pcntrl, IDbk* session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks, uint32_t entryTok,
            const char* ostrelLibrary = nullptr);
    ~WMCProc() override;
    // The session's release: the evaluators and threads go while the server still answers, then
    // the server's side of the process is destroyed (DESTRUCT) and the client freed; nothing is
    // sent afterwards.
    void DbkRelease() override;

    // Called once, right after construction, with the start command's reply: the default handler
    // joins the handler manager and, with a launcher set, its wait thread starts.
    virtual void init(const WMCProcStartReply& reply);
    // One managed OS event. Afterwards the state tells the session what to do: NONE removes the
    // process, TERMINATING has the session call handleProcEnd.
    virtual void handleOsEvent(WMCOSEvent& ev);
    // The process has exited: modules, threads and evaluators go, the client is told once, an
    // attached launcher is ended. The state is NONE afterwards.
    virtual void handleProcEnd();
    // The first thread is there: evaluators announced, the thread announced, the client asked
    // whether to stop at the first address.
    void procInitDone();

    // A copy of a non-empty path; an empty or absent one leaves the process without.
    void setSymPath(const char* path);
    const char* symPath() const { return _symPath; }
    // The launcher (browser) of an ASP.NET page, ended with the process; the process owns it.
    void setLauncherProcess(void* process);
    void* launcherProcess() const { return _launcherProcess; }

    // Sets the breakpoint's address in the server through a new breakpoint handler that gives the
    // thread stopReason on a hit; the handler joins the manager. Null when the server refuses.
    WMCExecBkPtHndlr* verifyWMCFuncBkPt(const DbkProcAddr_t& addr, IDbkBkPtClntOps* callBacks,
                                        uint32_t stopReason = DbkTStop_AT_BP);
    // Clears the address of a verified breakpoint; an ended process has nothing left to clear.
    bool unVerifyWMCFuncBkPt(WMCExecBkPtHndlr* hndlr, const DbkProcAddr_t& addr);

    HRESULT DBK_CALL procOsInfo(uint32_t* procHandle, uint32_t* procId, DbkProcAddr_t* baseAddr) override;
    HRESULT DBK_CALL stop() override;
    HRESULT DBK_CALL run() override;
    HRESULT DBK_CALL runToFirstSource() override;
    HRESULT DBK_CALL terminate(BOOL) override;
    HRESULT DBK_CALL detach() override;
    // Memory is the native code of managed functions, read only; addresses are managed ones.
    HRESULT DBK_CALL getMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* got) override;
    HRESULT DBK_CALL setMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* put) override;
    HRESULT DBK_CALL disasmAt(const DbkProcAddr_t* addr, int32_t* size, uint32_t* flags, LPSTR text, int32_t textLen,
                              BOOL symbolic) override;
    HRESULT DBK_CALL addrOfEnclosingProcedure(const DbkProcAddr_t* addr, DbkProcAddr_t* out) override;
    HRESULT DBK_CALL convertAddr(const DbkProcAddr_t* src, DbkProcAddr_t* dst) override;
    // Source, address and exception breakpoints: only managed addresses are taken. A source
    // request without callbacks or file name makes none and succeeds, an exception request
    // without an output does nothing; the process has one exception breakpoint, which a second
    // request hands out again with the new callbacks.
    HRESULT DBK_CALL newSrcBkPt(IDbkSrcBkPtClntOps* callBacks, BOOL createDisabled, IDbkSrcBkPt** out) override;
    HRESULT DBK_CALL newAddrBkPt(IDbkBkPtClntOps* callBacks, const DbkProcAddr_t* addr, int32_t len, DbkMemAcc_t ty,
                                 IDbkAddrBkPt** out) override;
    HRESULT DBK_CALL setXEvBkPt(IDbkBkPtClntOps* callBacks, IDbkXEvBkPt** out) override;
    // Process options are not offered for a managed process: refused without lock or effect.
    HRESULT DBK_CALL setOpt(DbkOption* opt) override;
    // Restart, link names and ORB event breakpoints do not exist for a managed process: refused.
    HRESULT DBK_CALL reStart(LPSTR args) override;
    HRESULT DBK_CALL getLinkName(const DbkProcAddr_t* addr, LPSTR name, int32_t size, BOOL* found) override;
    HRESULT DBK_CALL setOrbEvBkPt(IDbkBkPtClntOps* callBacks, IDbkOrbEvBkPt** bkPt) override;

    // The process base.
    uint32_t osProcId() override { return _osProcId; }
    IEvaluator* loadEvaluator(DbkEvalTy_t evalTy) override;
    int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) override;
    int32_t setMemInternal(uint32_t addr, const void* buf, int32_t count) override;
    IThread* findThreadByOsId(uint32_t osTid) override;
    // A module of a C#-syntax position whose sources are Ostrel belongs to the Ostrel evaluator.
    IEvaluator* importCodePos(CodePos& cp) override;
    EvHndlrMgr* evHndlrMgr() override { return &evMgr; }
    // Managed addresses belong to the C#-syntax evaluator.
    IEvaluator* managedEvaluator() override;
    // The session is aborting: the modules let go of their images before the images go.
    void discardImages() override;
    // The process's own disassembler, made once by the session: disasmAt and getDisasm use it.
    IDbkDisasm* newDisasm() override;
    uint32_t evCounter() override { return uint32_t(++eventCounter); }
    // Address breakpoints of flat addresses do not exist for a managed process.
    bool verifyIAddrBkPt(IAddrBkPt*) override;
    bool unVerifyIAddrBkPt(IAddrBkPt*) override;

    // The services of the program model, the threads and the handlers.
    uint32_t kernelProcId() override { return _dbkProcId; }
    WMCPCntrl* pcntrlClient() override { return _pcntrl; }
    DbkPState_t managedProcState() override { return _procState; }
    uint32_t entryMethodToken() override { return _entryTok; }
    bool isProgramImage(ExeFile* image) override;
    bool setInitialBkPt(const DbkProcAddr_t& addr) override;
    WMCFunction* firstFunction() override { return firstFunc; }
    void setFirstFunction(WMCFunction* f) override { firstFunc = f; }
    void removeModule(uint32_t modId, uint32_t appDomId) override;
    void logAppDomDelta(const char* name, bool added) override { logEvMgr.appDomDelta(name, added); }
    void addModuleImage(ExeFile* image) override;
    void verifyModuleBkPts(ILinkUnit* mod) override;
    void delImage(ExeFile* image, uint32_t osThreadId) override;
    std::vector<WMCFunction*> frameFunctions(IThread* thread) override;
    void setValueSerial(uint32_t serial) override { valueSerial = serial; }
    uint32_t currValueSerial() override { return valueSerial; }
    WMCEvaluator* defaultEvaluator() override { return clrEval; }
    WMCEvaluator* ostrelEvaluator() override { return ostrelEval; }
    dbeval32::DbEval32* constantEvaluator() override;
    // A thread's disassembler reads through the process's site and its registers.
    IDbkDisasm* newThreadDisasm(WMCThread* thread) override;
    void setProcContinue(ContVal_t contVal, int32_t stepperId) override {
        decision.setProcContinue(contVal, stepperId);
    }
    void clearPendingStepper(int32_t stepperId) override { decision.clearPendingStepper(stepperId); }
    WMCEvHndlrMgr* handlerManager() override { return &evMgr; }
    void setManagedProcState(DbkPState_t state) override { _procState = state; }
    bool runToFirstSourceAsked() override { return runToFirstSourceFlag; }
    void handleThreadDelta(uint32_t osTid, DbkThreadId_t dbkTid, bool isAdd) override;
    void handleAppDomDelta(uint32_t appDomId, bool isAdd) override;
    void handleModuleDelta(uint32_t modId, uint32_t appDomId, bool isAdd) override;
    void handleClassDelta(uint32_t modId, uint32_t appDomId, bool isAdd, uint32_t classTok) override;
    IDbkBkPtClntOps* exceptionBkPtCallbacks() override;
    // The IL interpreter is not offered yet: the thread goes on without it.
    void interpretIL(WMCThread* thread) override;
    void logOutputString(const char* text, DbkThreadId_t tid) override { logEvMgr.odsEv(text, tid); }
    void logMdaNotify(DbkThreadId_t tid, const char* name, const char* description) override {
        logEvMgr.mdaNotifyEv(tid, name, description);
    }
    void addPendingStepper(int32_t id, WMCThread* thread, bool stepInto, int32_t ilLow, int32_t ilHigh) override {
        decision.addPendingStepper(id, thread, stepInto, ilLow, ilHigh);
    }
    ContVal_t procContinue() override { return decision.contVal; }
    int32_t applyStopOrContinue() override { return decision.applyStopOrContinue(); }
    void decodeInstr(const DbkProcAddr_t& addr, uint32_t* size, uint32_t* flags, char* text, int32_t textLen) override;
    // Made at the first module read with DBK_LMDRDR set; kept until the process goes.
    WMCModuleDescriber* localMetadataReader() override;
    const char* symbolPath() override { return _symPath; }

    uint32_t entryToken() const { return _entryTok; }
    WMCPCntrl* pcntrl() const { return _pcntrl; }
    uint32_t currentValueSerial() const { return valueSerial; }

    WMCEvHndlrMgr evMgr;
    // Its postOsEvent posts message 1827 to the session's synchronisation window.
    WMCProcDecision decision;
    WMCProcDefaultHndlr* defaultHndlr = nullptr;

protected:
    // Idempotent: the release runs them and the destructor again for a process never released.
    void releaseEvaluatorsAndThreads();
    void destructServerSide();
    void endLauncherWait();

    // The end of the launcher's wait: when the launcher exited, posts its exit (kind 27) to the session.
    static void browserWaitEnded(void* proc, bool launcherEnded);

    WMCPCntrl* _pcntrl;
    uint32_t _entryTok;
    uint32_t _osProcId = 0;
    uint32_t _osProcHandle = 0;
    char* _symPath = nullptr;
    // Module names of the modules it described point into its mappings: it goes after them.
    std::unique_ptr<LMDRdr> lmdRdr;
    void* _launcherProcess = nullptr;
    ObjectEndWait browserWait;
    // The C#-syntax evaluator, which holds the application domains and modules, and the Ostrel one.
    WMCEvaluator* clrEval = nullptr;
    WMCEvaluator* ostrelEval = nullptr;
    std::string ostrelLibraryPath;  // empty: the library beside the kernel
    // What the process's disassemblers read through: the session's lock, memory, names, options.
    WMCDisasmProcSite disasmSite{*static_cast<IProc*>(this), *static_cast<WMCProcServices*>(this)};
    // Until the process's disassembler is made, every disassembly request answers no code.
    WMCDisasm* codeDisasm = nullptr;
    W32ConstEval* constEval = nullptr;
    bool constEvalTried = false;
    WMCFunction* firstFunc = nullptr;
    // The process's exception breakpoint, once the client asked for it.
    WMCXEvBkPt* xEvBkPt = nullptr;
    uint32_t valueSerial = 0;
    bool runToFirstSourceFlag = false;
    int32_t eventCounter = 0;
};
