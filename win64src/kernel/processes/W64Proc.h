// The kernel's object for one native Win64 debuggee: started or attached through the debug
// server, fed every debug event of the debuggee by the session, and the owner of its threads, its
// event-handler manager and the continuation applied after each event. It is the client's
// IDbkProc and what its threads, its event machinery and its disassembler cursors see of it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DbgRegsMgr.h"
#include "DisasmOwner.h"
#include "ExeFileMap.h"
#include "IProc.h"
#include "LogEvMgr.h"
#include "MemCache.h"
#include "MemProtMgr.h"
#include "PThState.h"
#include "ProcBreakpoints.h"
#include "SafeCallParm.h"
#include "W64EvHndlrMgr.h"
#include "W64PCntrl.h"
#include "W64ProcEventCycle.h"
#include "W64Thread.h"
#include "W64ThreadOwner.h"
#include "AsmEvalProcess.h"
#include "UnwindFormat.h"
#include "X64WalkProcess.h"

class PE64File;

namespace w64 {

class IBrevkern64;
class W64XEvBkPt;

class W64Proc : public IProc,
                public W64ProcEventCycle,
                public W64ThreadOwner,
                public DisasmProcess,
                public CachePageSource,
                public X64WalkProcess,
                public AsmEvalProcess,
                public DbgRegsProc,
                public ProcBreakpoints {
public:
    W64Proc(IDbk& session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks, W64PCntrl* pCntrl);
    ~W64Proc() override;

    // Starts the program path through the server (the client's environment block is not used).
    DbkRetVal init(const char* path, const char* args, DbkEnvBlock* envBlock, const char* cwd, const char* launcherPath,
                   DbkProcId_t dbkProcId);
    // Attaches to the running OS process pid; parent is always null.
    DbkRetVal init(int32_t pid, DbkProcId_t dbkProcId, W64Proc* parent);

    // IDbkProc entries of this process, each under the session's API lock.
    HRESULT DBK_CALL procOsInfo(uint32_t* procHandle, uint32_t* osProcId, DbkProcAddr_t* baseAddr) override;
    HRESULT DBK_CALL stop() override;
    HRESULT DBK_CALL run() override;
    HRESULT DBK_CALL runToFirstSource() override;
    HRESULT DBK_CALL terminate(BOOL) override;
    HRESULT DBK_CALL reStart(LPSTR) override;
    HRESULT DBK_CALL detach() override;
    HRESULT DBK_CALL setOpt(DbkOption* opt) override;
    HRESULT DBK_CALL disasmAt(const DbkProcAddr_t* addr, int32_t* instrSize, uint32_t* instrType, LPSTR buf,
                              int32_t bufSz, BOOL useSyms) override;
    // The event log's records, oldest first.
    HRESULT DBK_CALL getNextEvent(DbkLogEvent* ev, BOOL* got) override { return logEvMgr.getNextEvent(ev, got); }
    HRESULT DBK_CALL clearPendingLogEvents() override { return logEvMgr.clearPendingLogEvents(); }
    // Debuggee memory at a DAF_64 address: read with the kernel's int3 bytes hidden, or written.
    HRESULT DBK_CALL getMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nMoved) override;
    HRESULT DBK_CALL setMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nMoved) override;
    // Source questions, each answered by the evaluator responsible for the address or position.
    HRESULT DBK_CALL findLineCodes(CodePos cp, DbkProcAddr_t* buf, int32_t size, int32_t* n) override;
    HRESULT DBK_CALL findSourceLine(const DbkProcAddr_t* addr, DbkProcAddr_t* lineStart, int32_t* lineSize,
                                    CodePos* cp) override;
    HRESULT DBK_CALL getSrcLines(CodePos cp, IDbkSrcLines** lines) override;
    HRESULT DBK_CALL getLinkName(const DbkProcAddr_t* addr, LPSTR buf, int32_t size, BOOL* found) override;
    HRESULT DBK_CALL addrOfEnclosingProcedure(const DbkProcAddr_t* addr, DbkProcAddr_t* procAddr) override;
    // Answers OK and writes nothing: a Win64 address has one form.
    HRESULT DBK_CALL convertAddr(const DbkProcAddr_t* in, DbkProcAddr_t* out) override;
    // The user breakpoints: a source breakpoint for callbacks that name a file, the one
    // exception-event breakpoint (set again: the same object with the new callbacks), and address
    // breakpoints at DAF_64 addresses.
    HRESULT DBK_CALL newSrcBkPt(IDbkSrcBkPtClntOps* callBacks, BOOL createDisabled, IDbkSrcBkPt** bkPtPtr) override;
    HRESULT DBK_CALL setXEvBkPt(IDbkBkPtClntOps* callBacks, IDbkXEvBkPt** bkPtPtr) override;
    HRESULT DBK_CALL newAddrBkPt(IDbkBkPtClntOps* callBacks, const DbkProcAddr_t* startArg, int32_t len, DbkMemAcc_t ty,
                                 IDbkAddrBkPt** addrBkPtPtr) override;
    // Binding of address breakpoints: execute as an inserted int3, read and write in the debug
    // registers. Unloading a module unbinds those inside it through the shared passes, which never
    // ask for a re-verification here: that answers the assertion and false.
    HRESULT DBK_CALL delAllBkPts() override;
    bool verifyIAddrBkPt(IAddrBkPt* bp) override;
    bool unVerifyIAddrBkPt(IAddrBkPt* bp) override;
    bool reVerifyIAddrBkPt(IAddrBkPt* bp);
    ExeFile* imageAt(uint64_t address) override { return exeFileMap.findExe(address); }
    // Link units come and go: the breakpoints are verified against them.
    void linkUnitAdded(ILinkUnit* lu) override { verifyBkPts(lu, true); }
    void linkUnitRemoved(ILinkUnit* lu) override { verifyBkPts(lu, false); }
    // Not supported by the Win64 kernel.
    HRESULT DBK_CALL setOrbEvBkPt(IDbkBkPtClntOps* callBacks, IDbkOrbEvBkPt** bkPtPtr) override;
    // A client's address of another form names no symbol: a request not offered.
    HRESULT DBK_CALL getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) override;
    using IProc::procType;

    // Frees the memory cache and forgets the exception-event breakpoint before the base's release.
    void DbkRelease() override;

    // The shared process base's back-end operations.
    uint32_t osProcId() override { return _osProcId; }
    // The process's evaluator of the kind, made and added when there is none; null when the kind
    // has no evaluator here or the client forced the default evaluator.
    IEvaluator* loadEvaluator(DbkEvalTy_t evalTy) override;
    // The evaluator of the debug-information kind of the image holding a DAF_64 address, else the
    // evaluator without debug information.
    IEvaluator* evaluatorAtAddr(const DbkProcAddr_t& addr) override;
    void announceImagesTo(IEvaluator* e) override;
    void discardImages() override;
    int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) override;
    int32_t setMemInternal(uint32_t addr, const void* buf, int32_t count) override;
    IThread* findThreadByOsId(uint32_t osTid) override;
    EvHndlrMgr* evHndlrMgr() override { return &evHndlrMgrObj; }
    // A breakpoint deleted between events leaves its cancelled handler's completion pending: the
    // next OS event expects an empty queue.
    void dispatchPendingEvents() override {
        while (!evHndlrMgrObj.pendingEvents.isEmpty()) evHndlrMgrObj.dispatchEvents();
    }
    IDbkDisasm* newDisasm() override;
    void logThreadEvent(DbkEvTy_t ev, IThread* t) override;

    // Not supported by the Win64 kernel: each raises the internal assertion and answers 0.
    bool verifyHLBkPt(void* bkPt);
    bool unVerifyHLBkPt(void* bkPt);
    int32_t getHLEvCounter();
    void setHLEvCounter(int32_t counter);
    DbkRetVal doInit();

    // The event machinery's side (the event cycle is in the base).
    IProc* eventProc() override { return this; }
    W64EvHndlrMgr& w64EvHndlrMgr() override { return evHndlrMgrObj; }
    W64EvHndlrMgr& getEvHndlrMgr() { return evHndlrMgrObj; }
    W64Thread* reportingThread() override { return static_cast<W64Thread*>(_reportingThread); }
    IAddrBkPt* checkDbgRegs(W64EventThread& thread) override;
    void addThread(IThread* t) override;
    void handleException(const EXCEPTION_DEBUG_INFO& info) override;
    void handleCreateThread(const CREATE_THREAD_DEBUG_INFO& info) override;
    void handleExitThread(const EXIT_THREAD_DEBUG_INFO& info) override;
    void handleDLLAdd(const LOAD_DLL_DEBUG_INFO& info) override;
    void handleDLLDel(const UNLOAD_DLL_DEBUG_INFO& info) override;
    void handleODS(const OUTPUT_DEBUG_STRING_INFO& info) override;
    void handleProcEnd() override;
    void handleThreadEnd(IThread* thread) override;
    // Does nothing.
    virtual void procExitCleanup() {}

    // Images. addPE64File reads the module at base (the file handle, when given, is the image's
    // from now on) and registers it; null when it is not a usable PE32+ image.
    PE64File* addPE64File(uint64_t base, HANDLE hFile, const char* path, unsigned long osTid);
    // A module joins the process (owned from now on): the list, the map of its code, the
    // evaluators that take it, an evaluator of its kind, the module-load record.
    void addExeFile(ExeFile* exe, uint32_t osTid);
    // A module leaves: its link units leave their evaluators, the unload is logged, it is deleted.
    void delExeFile(ExeFile* exe);
    // The loaded module holding the address, or null.
    PE64File* findPE64File(uint64_t addr);
    // The address a forwarded export whose text lies at addr leads to; 0 when it cannot be found.
    uint64_t resolveForwarder(uint64_t addr);

    // The runtime-function entry covering queryAddr: its fields, its address and the module's
    // base (zeros when there is none); true when found.
    bool funcInfoAtAddr(uint64_t queryAddr, uint64_t& rfAddr, uint64_t& rfBase, RuntimeFunction& rf);
    // The stack walker's and the evaluator without debug information's view of the process.
    int32_t walkReadMem(uint64_t address, void* buf, int32_t count) override;
    bool walkImageAt(uint64_t address, X64UnwindImage& image) override;
    int32_t walkNearestSymName(uint64_t address, char* buf, int32_t size) override;
    const char* walkModulePathAt(uint64_t address) override;
    bool walkThreadRegs(IThread& thread, X64Regs& regs) override;
    ExeFile* asmImageAt(uint64_t address) override;
    void asmPrintImageMap() override;
    StackSource* newAsmStackWalker() override;
    // The first stop of the process, run by the init handler once the process is mapped.
    void handleProcInit(W64Thread* thread);
    // Whether a first-chance exception stops the process; always decides (true).
    bool handleExcept1stChance(W64Thread* thread, const EXCEPTION_DEBUG_INFO& info);
    // The client's onResumeSetHandled option; reset turns it off.
    bool excptResumeAsHandled(bool reset);

    // Debuggee memory. A raw read goes through the cache and then the server; getMem hides the
    // kernel's int3 bytes (a partial read is a success); setMem writes through and drops the
    // cached pages it touches; getMemAddr answers 0x12344321 for an unreadable address.
    bool readMemoryNoPatch(uint64_t start, int32_t count, void* buf, int32_t* nRead, int& osErr);
    DbkRetVal setMem(uint64_t start, int32_t count, const void* buf, int32_t* nWritten);
    uint64_t getMemAddr(uint64_t addr);
    int32_t readForCache(uint64_t addr, void* buf, int32_t count) override;
    // The safe-call region: reserved in the debuggee at the process's start, its pieces handed out
    // anew for each outermost function call.
    bool setupInjectedMem();
    bool initSafeCall(bool doInit);

    // The threads' side.
    IProc& iProc() override { return *this; }
    DisasmProcess& disasmProcess() override { return *this; }
    W64PCntrl& pCntrl() override { return *_pCntrl; }
    const EXCEPTION_RECORD& currExcptRecord() override { return _currExcptRecord; }
    bool isThreadAlreadyRunning(uint32_t osThreadId) override;
    bool findModuleRange(uint64_t addr, uint32_t& flags) override;

    // The disassembler cursors' side.
    HRESULT underApiLock(const char* name, DbkTimingInfo& timing, const std::function<HRESULT()>& body) override;
    DbkRetVal getMem(uint64_t address, int32_t length, uint8_t* buf, int32_t* bytesRead) override;
    int getNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t len) override;
    DbkProcTy_t procType() override { return _procType; }
    const char* disasmHexConstFormat() override { return iProcOpts.disasmHexConstOption; }

    // The terminate handler's: the session keeps every queued event; this only traces.
    void flushOSEvents(bool flushAll);
    const char* exePath() const { return _createPath; }
    // The running number of log events, after adding one; and setting it.
    int32_t evCounter() { return ++_evCounter; }
    void evCounter(int32_t counter) { _evCounter = counter; }
    bool fCallPending() const { return _fCallPending; }
    void fCallPending(bool pending) { _fCallPending = pending; }
    bool fCallAborted() const { return _fCallAborted; }
    void fCallAborted(bool aborted) { _fCallAborted = aborted; }
    void stopRequested() { _stopRequested = true; }

    bool startUpInt3Continued = false;
    int32_t _evCounter = 0;
    bool _fCallPending = false;
    bool _fCallAborted = false;
    bool _stopRequested = false;
    W64XEvBkPt* _xEvBkPt = nullptr;
    // The module delExeFile is taking away: the passes run while it is still listed and must not
    // bind a breakpoint in it again.
    ExeFile* unloadingExe = nullptr;
    uint32_t _straceFlags = 0;
    W64PCntrl* _pCntrl;
    EXCEPTION_RECORD _currExcptRecord{};
    W64EvHndlrMgr evHndlrMgrObj;
    uint64_t procStartAddr = 0;
    LogEvMgr logEvMgr;
    MemProtMgr memProtMgr;
    DbgRegsMgr dbgRegsMgr{*this};
    // The name read at the last module load.
    std::string lastModuleName;
    ExeFileMap exeFileMap;
    IListOfPtrs<ExeFile> exeFiles;  // owned
    // Numbers the libraries whose name cannot be read, from 1.
    int32_t unknownModuleCount = 0;
    PThState pThState;
    SafeCallParm safeCallParm;
    // Null once the process is released: reads then go straight to the server.
    MemCache* memCache = nullptr;
    static constexpr int32_t memCachePageSize = 512;
    static constexpr int32_t memCacheMaxRqst = 4096;
    static constexpr int32_t memCacheMaxPages = 64;

protected:
    W64ProcThread* newThread(uint32_t osTid) override;
    void flushBeforeContinue() override;
    void sendProcEventState(ProcEventState state, int32_t waitForTid) override;
    void releaseEndedThreads() override;
    // A run to source ends at any stop: its protection never stops the debuggee by itself.
    void processStopping() override;
    // The data watches' side.
    uint32_t readDebuggee(uint64_t addr, void* buf, uint32_t len) override;
    void forEachThreadContext(const std::function<void(ITContext&, int, uint32_t)>& fn) override;

private:
    // Threads that ended during the current event; released once the event is done with them.
    std::vector<IThread*> endedThreads;
};

}  // namespace w64
