// The native Win32 process: one debuggee that the session creates, attaches to or receives as a
// spawned child. It keeps the OS handles and creation records, prepares the start or attach that
// the debug-event thread carries out (the debugging calls bind a debuggee to the thread that made
// them), fetches Win32 debug events for that thread, continues the pending event and releases its
// OS resources; its images, evaluators, breakpoints, run commands and life events are the other
// sub-folders' parts of it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "AsmEvalProcess.h"
#include "DataBkPtSummary.h"
#include "ExeFileMap.h"
#include "NatDebugApi.h"
#include "NatProc.h"
#include "NatSortedVec.h"
#include "PEFile.h"
#include "PageInfo.h"
#include "ProcBreakpoints.h"
#include "SrcBkPtLoc.h"

namespace kvn {

class EvHndlrs;
}  // namespace kvn
class LogEvMgr;
class PEFile;
class LinkUnit32;
namespace kvn {

struct DbgEvent;
class W32Thread;
class EvHndlr;
class W32EvThread;
class MemCache;
class ProcInfoIterator;
class NatThreadDependent;
struct NatBackEnd;
class IHLEvBkPt;

// The state of the page in the debuggee that gives function calls their stack space.
struct SafeCallParm {
    uint32_t stackStart = 0;
    uint32_t pageStart = 0;
    uint32_t pageNAlloc = 0;
    uint32_t pageNAvail = 0;
    // The safe-call routine's address once it is written (the page's start), else 0.
    uint32_t safeCallCode = 0;
    uint32_t step = 0;
    // The frame written onto the debuggee's stack for its call of VirtualAlloc.
    uint32_t retAddr = 0;
    uint32_t reqAddr = 0;
    uint32_t size = 4096;
    uint32_t allocType = 0x1000;  // MEM_COMMIT
    uint32_t protection = 0x40;   // PAGE_EXECUTE_READWRITE
    uint8_t savedArgs[20] = {};
    uint8_t savedRegs[680] = {};

    void init();
};

class W32Proc : public NatProc, public ProcBreakpoints, public AsmEvalProcess {
public:
    W32Proc(NatSession& session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks);
    ~W32Proc() override;

    // The start of a new debuggee; 0 or 0xE0010001 with the session's last error set.
    uint32_t init(LPSTR path, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd) override;
    // Attach (kinds 2 and 4) or a child the debuggee spawned (3, no OS call).
    uint32_t attach(uint32_t osPid, DbkPCreate_t how) override { return initAttach(osPid, how); }
    uint32_t initAttach(uint32_t osPid, DbkPCreate_t how);
    // On the debug-event thread: the create or attach call; answers the OS error (0 on success).
    virtual uint32_t doInit();
    // Continues the process's pending debug event on the debug-event thread.
    virtual void applyContinue(ContVal_t contVal);
    // The memory cache's pages are stale once the debuggee runs.
    virtual void flushMemCache();
    // Whether a DLL-load event is an input-method dictionary image continued unseen.
    static bool ignoreDll(const W32DebugEvent& ev);
    // Tests switch the name check of ignoreDll on or off (otherwise decided once from the system).
    static void setIgnoreDllNameCheck(int on);

    uint32_t osProcId() override { return procInfo.processId; }
    const char* className() override { return "W32Proc"; }
    SafeCallParm* stackArea() override { return &safeCall; }
    uint32_t rtlUnwindAddress() override { return getRtlUnwindAddr(); }
    // Evaluator function calls return to the first breakpoint the debuggee reported.
    uint32_t loaderBreakAddress() override { return initialBkPtAddr; }
    void DbkRelease() override;
    // Closes the creation call's handles once.
    void closeOSHandles();
    // The process has ended: its evaluators are told, its breakpoints unbound, its handlers
    // finish, its images, evaluators and threads go, its handles are closed and the export
    // addresses found in it are forgotten.
    void procExitCleanup() override;

    // Life events, handed over by the default handler by their event code: each answers how the
    // debuggee goes on. Thread creation and exit reduce the event to the handlers concerned and
    // answer 2; their continue value goes out through contVal.
    ContVal_t handleCreateProcess(DbgEvent& ev);
    int handleCreateThread(DbgEvent& ev, ContVal_t* contVal);
    int HandleExitThread(DbgEvent& ev, ContVal_t* contVal);
    ContVal_t HandleExitProcess(DbgEvent& ev);
    // Exceptions, through the exception handling's hook: answers as handleCreateThread does.
    int HandleExcept(DbgEvent& ev, ContVal_t* contVal);
    // A first-chance exception: stops when its code lies in one of the client's ranges and the
    // thread's client agrees, else goes to the debuggee (handled when the client asked so).
    int handleExcept1stChance(W32Thread* thread, const W32ExceptionInfo& info, ContVal_t* contVal);
    // Stops the thread with why as its reason and the exception as its fault.
    int handleExceptFault(uint32_t why, W32Thread* thread, const W32ExceptionInfo& info, ContVal_t* contVal);
    // Exports of the debuggee's system images, looked up once: 0 when unknown.
    uint32_t getRtlUnwindAddr();
    uint32_t getVirtualAllocAddr();
    uint32_t getExitThreadAddr();
    ContVal_t HandleOds(DbgEvent& ev);
    ContVal_t handleRip(DbgEvent& ev);
    // The address-break callback of the first-instruction stop: nonzero stops the thread there.
    static int firstInstrHndlr(uint32_t addr, void* context, NatProc* proc, NatThread* thread);
    // The process is a Win32 one; its creation record must hold the process handle.
    void setProcType();
    // An evaluator whose evaluation thread is the thread that ended forgets it.
    void evalThreadExit(IThread* thread);

    // The process's data breakpoints: debug registers and watched pages.
    DataBkPtSummary& dataBkPts() { return dataBkPtSummary; }

    // Objects that hold something of a thread are told when it is gone (null: every thread).
    void addThreadDependent(NatThreadDependent* d);
    void removeThreadDependent(NatThreadDependent* d);
    void threadGone(IThread* t);

    // IDbkProc operations of other parts of the back end.
    HRESULT DBK_CALL procOsInfo(uint32_t* procHandle, uint32_t* osProcId, DbkProcAddr_t* baseAddr) override;
    HRESULT DBK_CALL stop() override;
    HRESULT DBK_CALL run() override;
    HRESULT DBK_CALL runToFirstSource() override;
    HRESULT DBK_CALL terminate(BOOL restart) override;
    HRESULT DBK_CALL reStart(LPSTR args) override;
    HRESULT DBK_CALL detach() override;
    HRESULT DBK_CALL getMem(const DbkProcAddr_t*, int32_t, uint8_t*, int32_t*) override;
    HRESULT DBK_CALL setMem(const DbkProcAddr_t*, int32_t, uint8_t*, int32_t*) override;
    HRESULT DBK_CALL getLinkName(const DbkProcAddr_t*, LPSTR, int32_t, BOOL*) override;
    HRESULT DBK_CALL disasmAt(const DbkProcAddr_t*, int32_t*, uint32_t*, LPSTR, int32_t, BOOL) override;
    HRESULT DBK_CALL newSrcBkPt(IDbkSrcBkPtClntOps*, BOOL, IDbkSrcBkPt**) override;
    HRESULT DBK_CALL setXEvBkPt(IDbkBkPtClntOps*, IDbkXEvBkPt**) override;
    HRESULT DBK_CALL setOpt(DbkOption* opt) override;
    HRESULT DBK_CALL setOrbEvBkPt(IDbkBkPtClntOps*, IDbkOrbEvBkPt**) override;
    HRESULT DBK_CALL getNextEvent(DbkLogEvent*, BOOL*) override;
    HRESULT DBK_CALL clearPendingLogEvents() override;
    HRESULT DBK_CALL addrOfEnclosingProcedure(const DbkProcAddr_t*, DbkProcAddr_t*) override;
    // The OR of the busy marks of the process's evaluator hosts (0 when none is busy).
    HRESULT DBK_CALL isEvaluatorBusy(BOOL* mask) override;
    // Nothing to convert in a flat 32-bit address space: answers 0 and leaves the output alone.
    HRESULT DBK_CALL convertAddr(const DbkProcAddr_t*, DbkProcAddr_t*) override;
    int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) override;
    int32_t setMemInternal(uint32_t addr, const void* buf, int32_t count) override;

    // Breakpoints: an address breakpoint is bound as an int3 through the address-break handlers
    // (execution, and reads or writes inside code, which become execution for good) or handed to
    // the data breakpoints (reads and writes elsewhere, once the loader's breakpoint was reported).
    bool verifyIAddrBkPt(IAddrBkPt* bp) override;
    bool unVerifyIAddrBkPt(IAddrBkPt* bp) override;
    // The run-time checker's breakpoint bound to HL32.DLL (its stop routine's int3, both flags
    // set), and let go again.
    bool verifyHLBkPt(IHLEvBkPt* bp);
    bool unVerifyHLBkPt(IHLEvBkPt* bp);
    // The checker's event counter, __hl_errnum; a failed read gives 0.
    uint32_t getHLEvCounter(IHLEvBkPt* bp);
    void setHLEvCounter(IHLEvBkPt* bp, uint32_t v);
    // The process's one event counter: the next number (the event log's too), and its setting.
    // While the checker's breakpoint is bound they are the checker's counter.
    uint32_t nextEventNumber();
    void setEventNumber(uint32_t v);
    ExeFile* imageAt(uint64_t address) override;
    void bkPtsAllUnbound() override { srcLocPool.freeAll(); }
    void linkUnitAdded(ILinkUnit* lu) override { verifyBkPts(lu, true); }
    void linkUnitRemoved(ILinkUnit* lu) override { verifyBkPts(lu, false); }
    // The address that the forwarding text at addr in the debuggee names among the loaded images;
    // 0 when the text is unreadable, longer than 4096 bytes or names nothing loaded.
    uint32_t resolveForwarder(uint32_t addr);
    // Whether the address lies in a code section of a loaded module.
    bool isInsideCode(uint32_t address);

    // Images and evaluators. A DLL's load event makes its image (named by the event, else by the
    // process's module listing); its unload event deletes it. Both answer how the process goes on:
    // the stop options hold the event's thread.
    ContVal_t handleLoadDll(const W32DebugEvent& ev);
    ContVal_t handleUnloadDll(const W32DebugEvent& ev);
    // Makes and registers an image: the client is asked about its symbols first, then the
    // evaluators that take it meet it, then the log records it. Base 0 with a maker-signed main
    // image takes the deferred base and file.
    void addPEFile(uint32_t fileHandle, uint32_t imageBase, const char* name);
    // Takes an image away: its link units leave their evaluators, the log records it, its
    // address ranges go, and it is destroyed.
    void delPEFile(PEFile* pe);
    // Every link unit built on the image leaves its evaluator (the client is told of each).
    void dropLinkUnits(PEFile* pe);
    // The image is read again from another file: its link units go, and every evaluator meets it
    // again by its new path.
    void reloadPEFile(PEFile* pe, const char* path);
    // Loads an evaluator host, lists it, tells the client and introduces it to every image in load
    // order; false (nothing registered) when the host cannot be loaded.
    bool addEvaluator(IEvaluator* e) override;
    // Every evaluator host starts its evaluations afresh after an abandoned function call, and the
    // call stack page is free again.
    virtual void resetEvaluators();
    using NatProc::getLinkUnit;
    ILinkUnit* getLinkUnit(DbkLinkUnitId_t id) override;
    // The types of the evaluators; the count is max + 1 when more exist than max.
    HRESULT DBK_CALL getEvaluatorIds(DbkEvalTy_t* vec, int32_t max, int32_t* nAvail) override;
    // The evaluator of a type if the process has one (the one without debug information is made).
    HRESULT DBK_CALL getEvaluator(DbkEvalTy_t evalTy, IDbkEvaluator** evaluatorPtr) override;
    // The evaluator of the image at an address, else the one without debug information.
    IEvaluator* evaluatorAtAddr(uint32_t addr);
    IEvaluator* evaluatorAtAddr(const DbkProcAddr_t& addr) override;
    // The image whose range holds the address, or null.
    PEFile* peFileMap(uint32_t addr);
    // The image range of each image, and the code ranges of the images by their start.
    ExeFileMap peItems;
    NatSortedVec<TextSegItem, uint32_t, &TextSegItem::start> textSegs;
    // The image being made while the client is asked about it.
    PEFile* addedPEFile = nullptr;
    int32_t unknownModules = 0;
    // A hit of an address breakpoint's int3: nonzero stops the thread.
    static int addrBkPtBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread);

    // Debuggee memory. readMemory is the raw read of the kernel itself (small reads from the
    // cache); false with osErr 0 before the process has a handle.
    bool readMemory(uint32_t addr, uint32_t count, void* buf, uint32_t* nRead, uint32_t* osErr);
    // The client's read and write at a 32-bit address, with their error codes; a failed write to
    // a protected page is tried once more with the page made writable for it.
    HRESULT getMem(uint32_t addr, int32_t count, uint8_t* buf, int32_t* nRead);
    HRESULT setMem(uint32_t addr, int32_t count, const uint8_t* buf, int32_t* nWrit);
    MemCache* memCache = nullptr;  // owned, made by the first read
    // The loaded images in load order (owned) with their code ranges; the evaluators build their
    // link units on them.
    IListOfPtrs<ExeFile> exeFiles;
    SrcBkPtLocPool srcLocPool;

    W32EvThread* evThread = nullptr;
    EvHndlrs* evHndlrs;  // owned
    LogEvMgr* logEvMgr;  // owned
    uint32_t createErr = 0;
    uint32_t attachPid = 0;
    bool continueOnDetach = false;
    char* _cwd = nullptr;
    char16_t* _envBlock = nullptr;

    uint8_t osHandlesClosed = 0;
    uint32_t firstBreakPending = 0;
    uint32_t rtlUnwindAddr = 0, virtualAllocAddr = 0, exitThreadAddr = 0;
    uint32_t eventNumber = 0;  // the process's own event counter, while no checker counts
    IHLEvBkPt* verifiedHLEvBkPt = nullptr;
    char* exeName = nullptr;
    ProcInfoIterator* psProc = nullptr;
    uint32_t xenoStartAddr = 0;
    NatHandle watchedThreadHandle = nullptr;
    uint32_t expectAttachBreak = 0;
    NatHandle seDebugEvent = nullptr;
    uint8_t closeSeDebugEvent = 0;
    SafeCallParm safeCall;
    uint32_t makerImage = 0;
    char magicStr[68] = {};
    uint32_t deferredImageBase = 0, deferredImageFile = 0;
    NatStartupInfo startupInfo;
    NatStartedProcess procInfo;
    W32CreateProcessInfo procCreateInfo{};
    uint32_t terminatePending = 0;
    uint32_t threadSeen = 0;
    uint32_t initialBkPtAddr = 0;
    // The process's two permanent handlers, made with it: the run coordinator and the default
    // handler (owned by the handler list).
    EvHndlr* runHndlr = nullptr;
    EvHndlr* defHndlr = nullptr;
    // Set from a restart's exit event until the program is started again: the ended process
    // stays with the session meanwhile.
    bool restartPending = false;
    // Whether the kernel started this process from a path, so that it can start it again.
    bool canRestart() const { return _howCreated == DbkPCreate_CREATE && _createPath; }
    // Starts the program of an ended process again on the debug-event thread and waits for the
    // start; answers the OS error (0 when it started).
    uint32_t startAgain();
    // The address of ExitThread in the debuggee's kernel32 (getExitThreadAddr).
    uint32_t exitThreadAddress();
    // The thread of the process-exit event.
    NatThread* exitThread = nullptr;

    // Source page protection. With an address: the page holding it is opened and its line starts
    // get breakpoints (on) or lose them (off); 0 when no image with a symbol table holds it. With
    // 0: every page with fragments is protected (on), or every page gets its protection back and
    // loses its fragment breakpoints (off). Answers 1 otherwise.
    virtual int32_t protectSource(bool on, uint32_t addr);
    // Protects (on) or restores the pages of every image; onlyWithFrags leaves pages without source.
    int32_t toggleAllAccessProtect(bool on, bool onlyWithFrags);
    // Every code page of every image made to fault on execution (on) or restored (off); off NT the
    // images in system space are left alone.
    int32_t protectAllCode(bool on, uint32_t addr);
    // Opens (on) the page of the link unit's image that holds the address (pi, when given) and
    // writes its fragment breakpoints, or (off) removes them.
    void togglePageSourceProtect(LinkUnit32* lu, bool on, uint32_t address, PageInfo* pi);
    // Whether the page holding the address is protected by the kernel.
    bool isAccessProtected(uint32_t addr);
    // The image whose code section holds the address, or null.
    PEFile* peFileOfTextAddr(uint32_t addr);
    // The image's page table, built on first need.
    ImagePages& getPageInfo(PEFile* pe);
    // The image's first link unit with a symbol table of an evaluator, or null.
    LinkUnit32* symTabUnitOf(PEFile* pe);
    // An image that goes takes its page table along.
    void dropPageInfo(PEFile* pe) { pageTables.erase(pe); }
    std::map<PEFile*, std::unique_ptr<ImagePages>> pageTables;

    // The evaluator without debug information: it names only images that no other evaluator
    // reads, and brings the frame-pointer walker.
    ExeFile* asmImageAt(uint64_t address) override;
    void asmPrintImageMap() override;
    StackSource* newAsmStackWalker() override;
    DbkAddrForm_t asmAddrForm() override { return DAF_32; }

private:
    // The rulings on the three exceptions the kernel's own mechanisms raise.
    int handleBreakpoint(DbgEvent& ev, W32Thread* t, const W32ExceptionInfo& info, ContVal_t* contVal);
    int handleSingleStep(DbgEvent& ev, W32Thread* t, ContVal_t* contVal);
    int handleAccessViolation(DbgEvent& ev, W32Thread* t, const W32ExceptionInfo& info, bool firstChance,
                              ContVal_t* contVal);
    // The safe-call page set-up, one step at each breakpoint of its thread from the process's
    // first: the thread calls VirtualAlloc, runs the page's code twice, and gets its registers and
    // stack back.
    int safeCallStep0(W32Thread* t, uint32_t at, ContVal_t* contVal);
    int safeCallStep1(W32Thread* t, ContVal_t* contVal);
    int safeCallStep2(W32Thread* t, ContVal_t* contVal);
    int safeCallStep3(W32Thread* t, uint32_t at, ContVal_t* contVal);
    // The thread gets the registers and stack bytes it had at the first breakpoint back (at the end,
    // and when the set-up cannot go on).
    void safeCallRestore(W32Thread* t);
    void toggleAccessProtect(ImagePages& pages, bool on, bool onlyWithFrags);
    // An evaluator meets an image: the one without debug information always, an evaluator host
    // with the image's symbol directories as its search path first unless symbols are ignored.
    void introduceImage(IEvaluator* e, PEFile* pe);
    // Makes the session's debug-event thread once and keeps it.
    void takeEventThread();
    DataBkPtSummary dataBkPtSummary{*this};
    std::vector<NatThreadDependent*> threadDependents;
};

// Something of a process that holds a thread: told when the thread is gone.
class NatThreadDependent {
public:
    virtual ~NatThreadDependent() = default;
    virtual void threadGone(IThread* t) = 0;
};

// The back end's image reload (the hook behind the process's reloadLinkUnit).
void fillImageHooks(NatBackEnd& b);

// The back end's process of a session (the hook behind the session's create and attach).
uint32_t newW32Proc(NatSession& session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks, NatProc** out);

// Whether DBK_RDBGSRV is set: the kernel then serves a remote debugger.
bool natRemoteKernel();

// UTF-8 to a new UTF-16 string (delete[] it), and UTF-16 into a caller's UTF-8 buffer.
char16_t* natUtf8ToUtf16(const char* text);
void natUtf16ToUtf8(const char16_t* text, char* buf, size_t size);

}  // namespace kvn
