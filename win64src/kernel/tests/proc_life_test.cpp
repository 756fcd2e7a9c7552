// A Win64 debuggee's life with the real init and terminate handlers, through a real session and
// the stand-in server: the first stop, exceptions, threads, modules, debug strings, the end, and
// terminate and detach. The clients record what the kernel tells them.
#include <algorithm>
#include <functional>

#include "ExecBkPt.h"
#include "ProcSessionFixture.h"

namespace {

using namespace w64;
using namespace w64test::procsession;

// Answers stopOnFirstAddr as told and records the address; records first-chance notifications
// and answers them as told.
class FirstStopClient : public ProcClient {
public:
    using ProcClient::ProcClient;
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t* addr, IDbkThread* t, DbkShouldStop_t* stop) override {
        log.push_back("stopOnFirstAddr");
        firstAddr = *addr;
        firstThread = t;
        *stop = stopAtFirst ? DbkShouldStop_STOP : DbkShouldStop_RESUME;
        return S_OK;
    }
    bool stopAtFirst = true;
    DbkProcAddr_t firstAddr{};
    IDbkThread* firstThread = nullptr;
};

class FirstChanceThreadClient : public ThreadClient {
public:
    using ThreadClient::ThreadClient;
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t inFCall, uint32_t code, int32_t* doStop) override {
        log.push_back("ntfy1stChance " + std::to_string(inFCall) + " " + std::to_string(code));
        *doStop = stopAtFirstChance ? 1 : 0;
        return S_OK;
    }
    bool stopAtFirstChance = true;
};

class ProcLifeTest : public W64ProcTest {
protected:
    W64Proc* started(bool stopAtFirst, bool withCallbacks = true) {
        start("startok");
        firstStop.stopAtFirst = stopAtFirst;
        firstStop.threadOps = &threadClient;
        DbkProcId_t newId = 0;
        std::string path = selfPath();
        EXPECT_EQ(uint32_t(session->createProcess(&newId, &firstStop, 0, path.data(), nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, DbkDebugAs_WIN64_NATIVE)),
                  0u);
        id = newId;
        W64Proc* p = proc(id);
        if (!p) return nullptr;
        if (!withCallbacks) {
            // The client took no interest in the process.
            p->callBacks->Release();
            p->callBacks = nullptr;
        }
        clearLog();
        // This test program stands in for the debuggee's address space where the kernel goes to
        // the OS directly.
        osEvent(CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
        return p;
    }
    void osEvent(DWORD code, DWORD osTid, uint64_t rip, const std::function<void(DEBUG_EVENT&)>& fill = {}) {
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = code;
        ev.dwProcessId = 900;
        ev.dwThreadId = osTid;
        if (code == CREATE_PROCESS_DEBUG_EVENT) {
            ev.u.CreateProcessInfo.lpBaseOfImage = reinterpret_cast<void*>(0x140000000ull);
            ev.u.CreateProcessInfo.hProcess = GetCurrentProcess();
        }
        if (fill) fill(ev);
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        regs->Rip = rip;
        W64OSEvent os(id, ev, 1, *regs);
        session->processOSEvent(&os);
    }
    void exception(DWORD osTid, uint64_t at, DWORD code, bool firstChance) {
        osEvent(EXCEPTION_DEBUG_EVENT, osTid, at, [&](DEBUG_EVENT& ev) {
            ev.u.Exception.ExceptionRecord.ExceptionCode = code;
            ev.u.Exception.ExceptionRecord.ExceptionAddress = reinterpret_cast<void*>(at);
            ev.u.Exception.dwFirstChance = firstChance ? 1 : 0;
        });
    }
    // The process event states sent since the log was cleared.
    std::vector<uint32_t> eventStates() {
        std::vector<uint32_t> out;
        for (const Logged& l : logged(PCntrlCmd_SET_PROC_EVENT_STATE))
            out.push_back(l.rec.cmdSetProcessEventState.eventState);
        return out;
    }
    // Whether the client was told of anything but threads going on.
    bool toldOfAStop() {
        for (const std::string& l : log)
            if (l != "ntfyThread 3") return true;
        return false;
    }
    // The disposition of the last thread continuation sent: DBG_CONTINUE (handled) or
    // DBG_EXCEPTION_NOT_HANDLED.
    uint32_t lastDisposition() {
        auto conts = logged(PCntrlCmd_THREAD_SET_CONT_PARM);
        return conts.empty() ? 0 : uint32_t(conts.back().rec.cmdThreadSetContParm.xxDisp);
    }
    W64Thread* thread(DWORD osTid, W64Proc* p) { return dynamic_cast<W64Thread*>(p->findThreadByOsId(osTid)); }

    DbkProcId_t id = 0;
    FirstStopClient firstStop{log};
    FirstChanceThreadClient threadClient{log};
};

TEST_F(ProcLifeTest, StoppingAtTheFirstAddress) {
    W64Proc* p = started(true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->procState(), DbkPState_MAPPED);
    EXPECT_EQ(p->procStartAddr, 0x140001000u);
    EXPECT_EQ(log, (Log{"ntfyNewThread", "ntfyThread 0", "stopOnFirstAddr", "ntfyThread 2"}));
    EXPECT_EQ(firstStop.firstAddr.form, uint32_t(DAF_64));
    EXPECT_EQ(firstStop.firstAddr.u.a64.off, 0x140001000u);
    EXPECT_EQ(firstStop.firstThread, static_cast<IDbkThread*>(thread(100, p)));
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    EXPECT_EQ(logged(PCntrlCmd_SET_STRACE).size(), 1u);
    uint32_t osPid = 0;
    DbkProcAddr_t base{};
    EXPECT_EQ(p->procOsInfo(nullptr, &osPid, &base), S_OK);
    EXPECT_EQ(osPid, 900u);
    EXPECT_EQ(base.u.a64.off, 0x140001000u);
    // The safe-call region: its last 48 bytes were written as zeros through the server.
    ASSERT_NE(p->safeCallParm.pageStart, 0u);
    EXPECT_EQ(p->safeCallParm.pageNAvail, 4096);
    EXPECT_EQ(p->safeCallParm.pageNAlloc, 0);
    uint8_t bytes[48];
    std::memset(bytes, 0xFF, sizeof bytes);
    int32_t n = 0;
    EXPECT_TRUE(p->getMem(p->safeCallParm.stackStart, 48, bytes, &n).isOk());
    EXPECT_EQ(n, 48);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 48), std::vector<uint8_t>(48, 0));
    // The region is reserved once per process.
    uint64_t region = p->safeCallParm.pageStart;
    p->safeCallParm.pageNAlloc = 64;
    EXPECT_TRUE(p->initSafeCall(true));
    EXPECT_EQ(p->safeCallParm.pageStart, region);
    EXPECT_EQ(p->safeCallParm.pageNAlloc, 0);
    // The event log holds the start.
    DbkLogEvent ev{};
    ev.structSize = DBK_LOG_EVENT_SIZE;
    BOOL got = FALSE;
    EXPECT_EQ(p->getNextEvent(&ev, &got), S_OK);
    EXPECT_TRUE(got);
}

TEST_F(ProcLifeTest, WithoutCallbacksTheProcessStaysStopped) {
    W64Proc* p = started(false, false);
    EXPECT_EQ(p->procState(), DbkPState_MAPPED);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    EXPECT_TRUE(log.empty());
}

TEST_F(ProcLifeTest, Int3sAndFaults) {
    W64Proc* p = started(false);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    W64Thread* t = thread(100, p);
    // The loader's int3 is let through once; the next stops at a breakpoint.
    clearLog();
    log.clear();
    exception(100, 0x7FF000001000, EXCEPTION_BREAKPOINT, true);
    EXPECT_TRUE(p->startUpInt3Continued);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    EXPECT_FALSE(toldOfAStop());
    clearLog();
    exception(100, 0x140001500, EXCEPTION_BREAKPOINT, true);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    EXPECT_EQ(log, (Log{"ntfyThread 3", "ntfyThread 2"}));
    EXPECT_EQ(t->_stopMask & DbkTStop_AT_BP, uint32_t(DbkTStop_AT_BP));
}

TEST_F(ProcLifeTest, FirstAndSecondChanceExceptions) {
    W64Proc* p = started(false);
    W64Thread* t = thread(100, p);
    // No range: the debuggee's own handler runs.
    clearLog();
    log.clear();
    exception(100, 0x140001600, 0xC0000094, true);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    EXPECT_FALSE(toldOfAStop());
    EXPECT_EQ(lastDisposition(), uint32_t(DBG_EXCEPTION_NOT_HANDLED));

    // Two ranges hold the code: the client is asked once.
    DbkExcptRange_t ranges[2] = {{0xC0000094, 0xC0000094}, {0xC0000000, 0xC00000FF}};
    p->iProcOpts.stopOn1stChanceExcpt.ranges = new DbkExcptRange_t[2]{ranges[0], ranges[1]};
    p->iProcOpts.stopOn1stChanceExcpt.nRanges = 2;
    p->iProcOpts.stopOn1stChanceExcpt.nRangesSet = 2;
    clearLog();
    log.clear();
    exception(100, 0x140001600, 0xC0000094, true);
    EXPECT_EQ(log, (Log{"ntfy1stChance 0 " + std::to_string(0xC0000094u), "ntfyThread 2"}));
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    EXPECT_EQ(t->_stopMask & DbkTStop_1STCHANCE, uint32_t(DbkTStop_1STCHANCE));
    EXPECT_FALSE(t->continueWithExcptHandled());

    // Answered "go on" with onResumeSetHandled on: the option is consumed.
    p->iProcOpts.onResumeSetHandled = TRUE;
    threadClient.stopAtFirstChance = false;
    t->setThreadContinuation(false, true);
    clearLog();
    log.clear();
    exception(100, 0x140001600, 0xC0000094, true);
    EXPECT_FALSE(p->iProcOpts.onResumeSetHandled);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    EXPECT_EQ(lastDisposition(), uint32_t(DBG_CONTINUE));

    // Second chance: a fault stop.
    clearLog();
    log.clear();
    exception(100, 0x140001700, EXCEPTION_ACCESS_VIOLATION, false);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    EXPECT_EQ(t->_stopMask & DbkTStop_FAULT, uint32_t(DbkTStop_FAULT));
    DbkThreadOsInfo info{};
    EXPECT_EQ(t->threadOsInfo(&info), S_OK);
    EXPECT_EQ(info.os.win64.exceptionCode, 0xC0000005u);
}

TEST_F(ProcLifeTest, AStopRequestTurnsInt3sIntoSignals) {
    W64Proc* p = started(false);
    p->stopRequested();
    clearLog();
    exception(100, 0x140001500, EXCEPTION_BREAKPOINT, true);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    // The signal went to the default handler, which leaves it be.
    EXPECT_TRUE(p->getEvHndlrMgr().pendingEvents.isEmpty());
}

TEST_F(ProcLifeTest, FunctionCallExceptionsContinue) {
    W64Proc* p = started(false);
    W64Thread* t = thread(100, p);
    p->fCallPending(true);
    clearLog();
    exception(100, 0x140001600, EXCEPTION_ACCESS_VIOLATION, true);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    EXPECT_EQ(lastDisposition(), uint32_t(DBG_EXCEPTION_NOT_HANDLED));
    // No call handler: the last chance stops as a fault.
    clearLog();
    exception(100, 0x140001600, EXCEPTION_ACCESS_VIOLATION, false);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    EXPECT_EQ(t->_stopMask & DbkTStop_FAULT, uint32_t(DbkTStop_FAULT));
}

TEST_F(ProcLifeTest, ModulesAndDebugStrings) {
    W64Proc* p = started(false);
    // The module's name, read from this program as the debuggee.
    static const wchar_t wideName[] = L"C:\\x\\lib.dll";
    static const wchar_t* widePtr = wideName;
    static const char narrowName[] = "C:\\y\\old.dll";
    static const char* narrowPtr = narrowName;
    p->iProcOpts.stopOnDllLoad = TRUE;
    clearLog();
    osEvent(LOAD_DLL_DEBUG_EVENT, 100, 0x1000, [](DEBUG_EVENT& ev) {
        ev.u.LoadDll.lpImageName = const_cast<wchar_t**>(&widePtr);
        ev.u.LoadDll.fUnicode = 1;
        ev.u.LoadDll.lpBaseOfDll = reinterpret_cast<void*>(0x180000000ull);
    });
    EXPECT_EQ(p->lastModuleName, "C:\\x\\lib.dll");
    // No image can be built yet: the debuggee goes on even with stopOnDllLoad.
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    osEvent(LOAD_DLL_DEBUG_EVENT, 100, 0x1000,
            [](DEBUG_EVENT& ev) { ev.u.LoadDll.lpImageName = const_cast<char**>(&narrowPtr); });
    EXPECT_EQ(p->lastModuleName, "C:\\y\\old.dll");
    osEvent(LOAD_DLL_DEBUG_EVENT, 100, 0x1000, [](DEBUG_EVENT&) {});
    EXPECT_EQ(p->lastModuleName, "");
    // An unload goes on unless the client asked to stop there.
    clearLog();
    osEvent(UNLOAD_DLL_DEBUG_EVENT, 100, 0x1000,
            [](DEBUG_EVENT& e) { e.u.UnloadDll.lpBaseOfDll = reinterpret_cast<void*>(0x180000000ull); });
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    p->iProcOpts.stopOnDllUnload = TRUE;
    clearLog();
    osEvent(UNLOAD_DLL_DEBUG_EVENT, 100, 0x1000,
            [](DEBUG_EVENT& e) { e.u.UnloadDll.lpBaseOfDll = reinterpret_cast<void*>(0x180000000ull); });
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    EXPECT_EQ(thread(100, p)->_stopMask & DbkTStop_DLL_UNLOAD, uint32_t(DbkTStop_DLL_UNLOAD));

    // A debug string of 5000 bytes is logged as its first 1023.
    std::vector<uint8_t> chars(5000, 'a');
    chars[1022] = 'z';
    int32_t n = 0;
    ASSERT_TRUE(p->setMem(0x20000, 5000, chars.data(), &n).isOk());
    DbkLogEvent ev{};
    ev.structSize = DBK_LOG_EVENT_SIZE;
    BOOL got = TRUE;
    p->clearPendingLogEvents();
    osEvent(OUTPUT_DEBUG_STRING_EVENT, 100, 0x1000, [](DEBUG_EVENT& e) {
        e.u.DebugString.lpDebugStringData = reinterpret_cast<LPSTR>(0x20000);
        e.u.DebugString.nDebugStringLength = 5000;
    });
    EXPECT_EQ(p->getNextEvent(&ev, &got), S_OK);
    ASSERT_TRUE(got);
    EXPECT_EQ(ev.evTy, DbkEv_ODS);
    std::string text = ev.data.odsEv.odsStr;
    EXPECT_EQ(text, std::string(1022, 'a') + "z");
}

TEST_F(ProcLifeTest, TheEndReachesTheClient) {
    W64Proc* p = started(false);
    ASSERT_NE(p, nullptr);
    clearLog();
    log.clear();
    osEvent(EXIT_PROCESS_DEBUG_EVENT, 100, 0x1000, [](DEBUG_EVENT& e) { e.u.ExitProcess.dwExitCode = 3; });
    EXPECT_EQ(std::count(log.begin(), log.end(), "ntfyProcGone"), 1);
    EXPECT_EQ(proc(id), nullptr);
    auto ready = logged(PCntrlCmd_SET_READY_FOR_EVENT);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_TRUE(ready[0].rec.cmdSetReadyForEvent.readyForEvent);
}

// The client may still hold the process after its end: a terminate then says the process is gone,
// and sends nothing to the server.
TEST_F(ProcLifeTest, TerminateAfterTheEndSaysTheProcessIsGone) {
    W64Proc* p = started(false);
    ASSERT_NE(p, nullptr);
    p->AddRef();
    osEvent(EXIT_PROCESS_DEBUG_EVENT, 100, 0x1000, [](DEBUG_EVENT& e) { e.u.ExitProcess.dwExitCode = 3; });
    ASSERT_EQ(proc(id), nullptr);
    clearLog();
    EXPECT_EQ(uint32_t(p->terminate(FALSE)), 0xE0000005u);
    EXPECT_EQ(uint32_t(p->detach()), 0xE0000005u);
    EXPECT_TRUE(logged(PCntrlCmd_KILL_PROC).empty());
    p->Release();
}

TEST_F(ProcLifeTest, TerminateCompletesAtTheEnd) {
    for (bool detach : {false, true}) {
        SCOPED_TRACE(detach ? "detach" : "terminate");
        W64Proc* p = started(true);
        W64EvHndlrMgr& mgr = p->getEvHndlrMgr();
        ExecBkPt* bp = mgr.findCluster(0x40010, true)->find(0x40010, true);
        bp->incrRefCount();
        bp->toggleSet(true, *p);
        ASSERT_TRUE(bp->isSet());
        clearLog();
        client.completions.clear();
        HRESULT hr = detach ? p->detach() : p->terminate(FALSE);
        EXPECT_TRUE(DbkRetVal(DbkResult(hr)).isDeferred());
        EXPECT_EQ(p->procState(), DbkPState_TERMINATING);
        auto kills = logged(PCntrlCmd_KILL_PROC);
        ASSERT_EQ(kills.size(), 1u);
        EXPECT_EQ(bool(kills[0].rec.cmdKillProc.doDetach), detach);
        // A detach pulled the int3 before the server let go.
        EXPECT_EQ(logged(PCntrlCmd_SET_MEM).size(), detach ? 1u : 0u);
        EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
        EXPECT_TRUE(client.completions.empty());
        // What comes before the end reaches no handler.
        log.clear();
        exception(100, 0x140001500, EXCEPTION_BREAKPOINT, true);
        EXPECT_FALSE(toldOfAStop());
        osEvent(EXIT_PROCESS_DEBUG_EVENT, 100, 0x1000, [](DEBUG_EVENT& e) { e.u.ExitProcess.dwExitCode = 0xFFFFFFFF; });
        EXPECT_EQ(client.completions.size(), 1u);
        EXPECT_EQ(proc(id), nullptr);
        settle();  // the next round's log must not get this session's commands
        delete session;
        session = nullptr;
    }
}

TEST_F(ProcLifeTest, AProcessNotMappedCannotBeTerminated) {
    start("startok");
    DbkProcId_t newId = 0;
    std::string path = selfPath();
    session->createProcess(&newId, &firstStop, 0, path.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                           DbkDebugAs_WIN64_NATIVE);
    EXPECT_EQ(uint32_t(proc(newId)->terminate(FALSE)), 0xE0000003u);
    EXPECT_TRUE(logged(PCntrlCmd_KILL_PROC).empty());
}

}  // namespace
