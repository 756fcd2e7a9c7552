// The Win64 process object through a real session and the stand-in server: creating and attaching
// through the session, one debuggee's events from its creation to its end with real thread
// objects, and the answers of the client entries; the stand-in's command log is the oracle.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "Fixtures.h"
#include "IBrevkern64.h"
#include "DbkProcAddr64.h"
#include "ProcHandlerMakers.h"
#include "StartProcAux.h"
#include "W64EvHndlr.h"
#include "W64Proc.h"

namespace {

using namespace w64;

using Log = std::vector<std::string>;

std::string binDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.rfind('\\') + 1);
}

std::string selfPath() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}

// One command as the stand-in logged it.
struct Logged {
    unsigned op = 0;
    std::vector<uint8_t> aux;
    PCU rec{};
};

std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class ProcClient : public IDbkProcClntOps {
public:
    explicit ProcClient(Log& log) : log(log) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override {
        log.push_back("ntfyProcGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override {
        log.push_back("ntfyThreadGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t, IDbkThreadClntOps** ops) override {
        log.push_back("ntfyNewThread");
        if (threadOps) threadOps->AddRef();
        if (ops) *ops = threadOps;
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR, BOOL*, LPSTR*) override { return S_OK; }
    Log& log;
    int refs = 1;
    IDbkThreadClntOps* threadOps = nullptr;
};

class ThreadClient : public IDbkThreadClntOps {
public:
    explicit ThreadClient(Log& log) : log(log) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        log.push_back("ntfyThread " + std::to_string(int(ev)));
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t, int32_t*) override { return S_OK; }
    Log& log;
    int refs = 1;
};

// Stands in for the run handler and the init handler, which belong to later parts of the kernel:
// each proposes that the process goes on and completes; the init handler also marks the process
// mapped, as the real one does once the debuggee has started.
class GoOnHndlr : public W64EvHndlr {
public:
    GoOnHndlr(W64EventProcess& p, EvHndlrOp_t op, Log& log) : W64EvHndlr(p.eventProc(), op), proc(p), log(log) {}
    EvHndlrState_t start(DbkRetVal&) override {
        log.push_back(std::string("start ") + (op == EvHndlrOp_WIN64_PROC_RUN ? "run" : "other"));
        proc.setProcContinue(ContVal_CONTINUE, 0);
        state = EvHndlrState_COMPLETED;
        return EvHndlrState_COMPLETED;
    }
    void advance(DbgEvent*) override {}
    void cancel() override { state = EvHndlrState_COMPLETED; }
    W64EventProcess& proc;
    Log& log;
};

class MappingInitHndlr : public ProcInitEvHndlr {
public:
    MappingInitHndlr(W64EventProcess& p, Log& log)
        : ProcInitEvHndlr(p.eventProc(), EvHndlrOp_WIN64_PROC_INIT), proc(p), log(log) {}
    EvHndlrState_t start(DbkRetVal&) override {
        log.push_back("start init");
        iProc->_procState = DbkPState_MAPPED;
        iProc->evHndlrMgr()->procInitHndlr = nullptr;
        proc.setProcContinue(ContVal_CONTINUE, 0);
        state = EvHndlrState_COMPLETED;
        return EvHndlrState_COMPLETED;
    }
    bool addHndlr(EvHndlr*, DbkRetVal&) override { return false; }
    void advance(DbgEvent*) override {}
    void cancel() override {}
    W64EventProcess& proc;
    Log& log;
};

// A handler that keeps running on one thread (as a step does) until the manager goes.
class ThreadBoundHndlr : public W64EvHndlr {
public:
    ThreadBoundHndlr(IProc* p, EvHndlrOp_t op, IThread* t) : W64EvHndlr(p, op), thread(t) {}
    EvHndlrState_t start(DbkRetVal&) override { return EvHndlrState_ACTIVE; }
    IThread* inThread() override { return thread; }
    void advance(DbgEvent*) override {}
    void cancel() override { state = EvHndlrState_COMPLETED; }
    IThread* thread;
};

class GoOnMakers : public ProcHandlerMakers {
public:
    explicit GoOnMakers(Log& log) : log(log) { previous = setProcHandlerMakers(this); }
    ~GoOnMakers() override { setProcHandlerMakers(previous); }
    EvHndlr* newProcRunHndlr(W64EventProcess& p, bool, bool) override {
        return new GoOnHndlr(p, EvHndlrOp_WIN64_PROC_RUN, log);
    }
    ProcInitEvHndlr* newProcInitHndlr(W64EventProcess& p, W64EventThread*) override {
        return new MappingInitHndlr(p, log);
    }
    Log& log;
    ProcHandlerMakers* previous;
};

// A session started in this test program beside the stand-in server, which logs every command.
class W64ProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        tmp = dir;
        static int serial = 0;
        logPath =
            tmp + "standin_proc_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial) + ".log";
        DeleteFileA(logPath.c_str());
        SetEnvironmentVariableA("BREVSRV_STANDIN_LOG", logPath.c_str());
    }
    void TearDown() override {
        // The session's own release would end the stand-in, and this program with it.
        delete session;
        SetEnvironmentVariableA("BREVSRV_STANDIN_LOG", nullptr);
        SetEnvironmentVariableA("BREVSRV_STANDIN", nullptr);
        DeleteFileA(logPath.c_str());
    }
    void start(const char* script) {
        SetEnvironmentVariableA("BREVSRV_STANDIN", script);
        session = new IBrevkern64((binDir() + "standin\\brevkern64.dll").c_str());
        // The window class is this program's, as it is the library's in a kernel host.
        IBrevkern64::moduleHandle = GetModuleHandleA(nullptr);
        ASSERT_TRUE(session->internalStart(&client, DbkEventSync_t(0), nullptr).isOk());
    }
    std::vector<Logged> logged(PCntrlCmdTy_t op) {
        std::ifstream in(logPath);
        std::vector<Logged> all;
        std::string line;
        while (std::getline(in, line)) {
            Logged l;
            std::sscanf(line.c_str(), "op %u", &l.op);
            if (l.op != unsigned(op)) continue;
            size_t a = line.find(" aux ");
            size_t r = line.find(" rec ");
            std::string auxPart = line.substr(a + 5, r - a - 5);
            auxPart = auxPart.substr(auxPart.find(' ') + 1);
            if (auxPart != "-") l.aux = fromHex(auxPart);
            std::vector<uint8_t> rec = fromHex(line.substr(r + 5));
            std::memcpy(&l.rec, rec.data(), rec.size() < sizeof l.rec ? rec.size() : sizeof l.rec);
            all.push_back(l);
        }
        return all;
    }
    // Forgets the commands logged so far.
    void clearLog() { DeleteFileA(logPath.c_str()); }
    W64Proc* proc(DbkProcId_t id) { return dynamic_cast<W64Proc*>(session->getProc(id)); }

    DbkProcId_t create(const char* args) {
        DbkProcId_t id = 0;
        std::string path = selfPath();
        HRESULT hr = session->createProcess(&id, &procClient, 0, path.data(), nullptr, const_cast<char*>(args), nullptr,
                                            nullptr, nullptr, DbkDebugAs_WIN64_NATIVE);
        EXPECT_EQ(uint32_t(hr), 0u);
        return id;
    }

    // One event record of the debuggee, through the session as the server's pipe would bring it.
    void event(DbkProcId_t id, DWORD code, DWORD osTid, uint64_t rip = 0, DWORD excCode = 0, bool firstChance = true) {
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = code;
        ev.dwProcessId = 900;
        ev.dwThreadId = osTid;
        if (code == CREATE_PROCESS_DEBUG_EVENT)
            ev.u.CreateProcessInfo.lpBaseOfImage = reinterpret_cast<void*>(0x140000000ull);
        if (code == EXCEPTION_DEBUG_EVENT) {
            ev.u.Exception.ExceptionRecord.ExceptionCode = excCode;
            ev.u.Exception.ExceptionRecord.ExceptionAddress = reinterpret_cast<void*>(rip);
            ev.u.Exception.dwFirstChance = firstChance ? 1 : 0;
        }
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        regs->Rip = rip;
        W64OSEvent os(id, ev, rip != 0 ? 1 : 0, *regs);
        session->processOSEvent(&os);
    }

    std::string tmp, logPath;
    TestClient client;
    Log log;
    ProcClient procClient{log};
    IBrevkern64* session = nullptr;
};

TEST_F(W64ProcTest, CreateThroughTheSession) {
    start("startok");
    DbkProcId_t id = create("a \"b c\"  d");
    W64Proc* p = proc(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->_howCreated, DbkPCreate_CREATE);
    DbkProcTy_t ty = DbkProcTy_UNKNOWN;
    DbkPCreate_t how = DbkPCreate_UNKNOWN;
    EXPECT_EQ(p->procType(&ty, &how, nullptr), S_OK);
    EXPECT_EQ(ty, DbkProcTy_WIN64_NATIVE);
    EXPECT_EQ(how, DbkPCreate_CREATE);
    ASSERT_NE(p->w64EvHndlrMgr().procDefaultHndlr, nullptr);

    auto starts = logged(PCntrlCmd_START_PROC);
    ASSERT_EQ(starts.size(), 1u);
    CmdStartProc m{};
    ASSERT_TRUE(unpackStartProcAux(starts[0].aux.data(), int32_t(starts[0].aux.size()), m));
    std::vector<std::string> argv;
    for (int i = 0; startProcVectorEntry(m.argv.get(), i); ++i) argv.push_back(startProcVectorEntry(m.argv.get(), i));
    EXPECT_EQ(argv, (std::vector<std::string>{selfPath(), "a", "\"b c\"", "d"}));
    EXPECT_EQ(m.launcher.get(), nullptr);
}

TEST_F(W64ProcTest, RefusedCreatesAndAttachesLeaveNoProcess) {
    start("");
    DbkProcId_t id = 0;
    std::string missing = tmp + "no_such_program.exe";
    EXPECT_EQ(uint32_t(session->createProcess(&id, &procClient, 0, missing.data(), nullptr, nullptr, nullptr, nullptr,
                                              nullptr, DbkDebugAs_WIN64_NATIVE)),
              0xE0000007u);
    EXPECT_EQ(proc(id), nullptr);
    EXPECT_TRUE(logged(PCntrlCmd_START_PROC).empty());

    std::string path = selfPath();
    EXPECT_EQ(uint32_t(session->createProcess(&id, &procClient, 0, path.data(), nullptr, nullptr, nullptr, nullptr,
                                              nullptr, DbkDebugAs_WIN64_NATIVE)),
              0xE0000001u);
    EXPECT_EQ(proc(id), nullptr);
    EXPECT_EQ(logged(PCntrlCmd_START_PROC).size(), 1u);

    EXPECT_EQ(uint32_t(session->attachProcess(&id, &procClient, 0, 4321, 0, nullptr, DbkDebugAs_WIN64_NATIVE)),
              0xE0000001u);
    EXPECT_EQ(proc(id), nullptr);
    int32_t n = -1;
    EXPECT_EQ(session->getProcIds(nullptr, 0, &n), S_OK);
    EXPECT_EQ(n, 0);
    // Every refused process object has given its hold on the client back.
    EXPECT_EQ(procClient.refs, 1);
}

TEST_F(W64ProcTest, AttachThroughTheSession) {
    start("attachok");
    DbkProcId_t id = 0;
    EXPECT_EQ(session->attachProcess(&id, &procClient, 0, 4321, 0, nullptr, DbkDebugAs_WIN64_NATIVE), S_OK);
    W64Proc* p = proc(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->_howCreated, DbkPCreate_ATTACH);
    ASSERT_NE(p->w64EvHndlrMgr().procDefaultHndlr, nullptr);
    auto attaches = logged(PCntrlCmd_ATTACH);
    ASSERT_EQ(attaches.size(), 1u);
    EXPECT_EQ(attaches[0].rec.cmdAttach.osPid, 4321);
    EXPECT_EQ(attaches[0].rec.cmdAttach.dbkProcId, uint32_t(id));
}

// A debuggee from its creation to its end: each record picks or makes its thread, the threads
// stop, the record is mapped and dispatched, and one continuation goes to the server.
TEST_F(W64ProcTest, OneDebuggeeFromCreationToEnd) {
    GoOnMakers makers(log);
    start("startok");
    DbkProcId_t id = create("x");
    W64Proc* p = proc(id);
    ASSERT_NE(p, nullptr);
    clearLog();

    // The creation: the first thread, the creation record kept, the init handler run.
    event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
    EXPECT_EQ(p->_osProcId, 900u);
    EXPECT_EQ(p->procCreateInfo.lpBaseOfImage, reinterpret_cast<void*>(0x140000000ull));
    EXPECT_EQ(p->procState(), DbkPState_MAPPED);
    ASSERT_EQ(p->nThread, 1);
    auto* t100 = dynamic_cast<W64Thread*>(p->findThreadByOsId(100));
    ASSERT_NE(t100, nullptr);
    auto conts = logged(PCntrlCmd_THREAD_SET_CONT_PARM);
    ASSERT_EQ(conts.size(), 1u);
    EXPECT_EQ(conts[0].rec.cmdThreadSetContParm.osTid, 100);
    EXPECT_EQ(conts[0].rec.cmdThreadSetContParm.xxDisp, 0x00010002);
    EXPECT_TRUE(conts[0].rec.cmdThreadSetContParm.haveRegs);
    EXPECT_EQ(reinterpret_cast<const CONTEXT&>(conts[0].rec.cmdThreadSetContParm.regs).Rip, 0x140001000u);
    auto states = logged(PCntrlCmd_SET_PROC_EVENT_STATE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].rec.cmdSetProcessEventState.eventState, uint32_t(ProcEvent_ANY));
    EXPECT_EQ(states[0].rec.cmdSetProcessEventState.dbkProcId, uint32_t(id));
    EXPECT_EQ(p->reportingThread(), nullptr);
    EXPECT_EQ(t100->threadState(), DbkTState_RUNNABLE);

    // A new thread: made for the record, announced to the client, both threads continued.
    clearLog();
    event(id, CREATE_THREAD_DEBUG_EVENT, 200);
    ASSERT_EQ(p->nThread, 2);
    EXPECT_EQ(log.back(), "ntfyNewThread");
    conts = logged(PCntrlCmd_THREAD_SET_CONT_PARM);
    ASSERT_EQ(conts.size(), 2u);
    EXPECT_EQ(conts[0].rec.cmdThreadSetContParm.osTid, 100);
    EXPECT_EQ(uint32_t(conts[0].rec.cmdThreadSetContParm.xxDisp), 0x80010001u);
    EXPECT_FALSE(conts[0].rec.cmdThreadSetContParm.haveRegs);
    EXPECT_EQ(conts[1].rec.cmdThreadSetContParm.osTid, 200);
    EXPECT_EQ(conts[1].rec.cmdThreadSetContParm.xxDisp, 0x00010002);
    // The record came without registers: the mapping fetched them once.
    auto fetches = logged(PCntrlCmd_GET_REGS);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].rec.cmdGetRegs.pid, 200);

    // A single step nobody waits for: mapped to an instruction step, the thread resumes handled
    // and without single step.
    clearLog();
    log.clear();
    event(id, EXCEPTION_DEBUG_EVENT, 200, 0x140002000, EXCEPTION_SINGLE_STEP);
    EXPECT_EQ(log, Log{"start run"});
    conts = logged(PCntrlCmd_THREAD_SET_CONT_PARM);
    ASSERT_EQ(conts.size(), 2u);
    EXPECT_EQ(conts[1].rec.cmdThreadSetContParm.osTid, 200);
    EXPECT_EQ(conts[1].rec.cmdThreadSetContParm.contVal, uint32_t(OSCont_CONT));
    EXPECT_EQ(conts[1].rec.cmdThreadSetContParm.xxDisp, 0x00010002);
    EXPECT_TRUE(conts[1].rec.cmdThreadSetContParm.haveRegs);
    EXPECT_EQ(logged(PCntrlCmd_SET_PROC_EVENT_STATE).size(), 1u);

    // An exception the debuggee does not handle keeps it stopped and is what the thread reports.
    clearLog();
    {
        AssertCapture asserts;
        event(id, EXCEPTION_DEBUG_EVENT, 100, 0x140003000, EXCEPTION_ACCESS_VIOLATION, false);
        EXPECT_TRUE(asserts.messages.empty());
    }
    EXPECT_TRUE(logged(PCntrlCmd_THREAD_SET_CONT_PARM).empty());
    states = logged(PCntrlCmd_SET_PROC_EVENT_STATE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].rec.cmdSetProcessEventState.eventState, uint32_t(ProcEvent_NONE));
    EXPECT_EQ(p->reportingThread(), t100);
    EXPECT_EQ(t100->threadState(), DbkTState_STOPPED);
    LPSTR text = nullptr;
    EXPECT_EQ(t100->faultString(&text), S_OK);
    EXPECT_EQ(std::string(text), std::string(72, ' ') + "c0000005 ACCESS_VIOLATION");
    DbkThreadOsInfo info{};
    EXPECT_EQ(t100->threadOsInfo(&info), S_OK);
    EXPECT_EQ(info.os.win64.exceptionCode, 0xC0000005u);
    EXPECT_EQ(info.os.win64.exceptionAddress.u.a64.off, 0x140003000u);

    // The client lets it run: the run handler proposes going on and every thread continues.
    clearLog();
    log.clear();
    EXPECT_EQ(p->run(), S_OK);
    EXPECT_EQ(log, Log{"start run"});
    EXPECT_EQ(logged(PCntrlCmd_THREAD_SET_CONT_PARM).size(), 2u);
    states = logged(PCntrlCmd_SET_PROC_EVENT_STATE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].rec.cmdSetProcessEventState.eventState, uint32_t(ProcEvent_ANY));
    EXPECT_EQ(p->reportingThread(), nullptr);

    // A thread ends: it leaves the process and only the other one continues.
    clearLog();
    event(id, EXIT_THREAD_DEBUG_EVENT, 200);
    EXPECT_EQ(p->nThread, 1);
    EXPECT_EQ(p->findThreadByOsId(200), nullptr);
    conts = logged(PCntrlCmd_THREAD_SET_CONT_PARM);
    ASSERT_EQ(conts.size(), 1u);
    EXPECT_EQ(conts[0].rec.cmdThreadSetContParm.osTid, 100);

    // The process ends: the client hears of it, the session forgets the process and tells the
    // server it may bring the next event; nothing is continued.
    clearLog();
    log.clear();
    p->AddRef();  // looked at once more after the session has let it go
    event(id, EXIT_PROCESS_DEBUG_EVENT, 100);
    EXPECT_EQ(log, Log{"ntfyProcGone"});
    EXPECT_EQ(session->getProc(id), nullptr);
    EXPECT_EQ(p->nThread, 0);
    EXPECT_EQ(p->procState(), DbkPState_NONE);
    EXPECT_TRUE(logged(PCntrlCmd_THREAD_SET_CONT_PARM).empty());
    EXPECT_TRUE(logged(PCntrlCmd_SET_PROC_EVENT_STATE).empty());
    EXPECT_EQ(logged(PCntrlCmd_SET_READY_FOR_EVENT).size(), 1u);
    // The event log tells the threads' starts and ends and the process's end, in order.
    std::vector<DbkEvTy_t> kinds;
    for (;;) {
        DbkLogEvent rec{};
        rec.structSize = sizeof rec;
        BOOL got = FALSE;
        ASSERT_EQ(p->getNextEvent(&rec, &got), S_OK);
        if (!got) break;
        kinds.push_back(rec.evTy);
    }
    EXPECT_EQ(kinds, (std::vector<DbkEvTy_t>{DbkEv_THREAD_START, DbkEv_THREAD_START, DbkEv_THREAD_EXIT, DbkEv_PROC_EXIT,
                                             DbkEv_THREAD_EXIT}));
    p->Release();
}

// A thread the client follows hears of its creation, each continue and stop, and its end; with
// the option to stop on thread exits set, the debuggee stays stopped at the end of a thread.
TEST_F(W64ProcTest, ThreadCallbacksAndStopOnThreadExit) {
    GoOnMakers makers(log);
    ThreadClient threadClient(log);
    procClient.threadOps = &threadClient;
    start("startok");
    DbkProcId_t id = create("x");
    W64Proc* p = proc(id);
    ASSERT_NE(p, nullptr);
    event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
    log.clear();
    event(id, CREATE_THREAD_DEBUG_EVENT, 200, 0x140005000);
    EXPECT_EQ(log, (Log{"ntfyNewThread", "ntfyThread 0", "ntfyThread 3"}));
    EXPECT_EQ(p->findThreadByOsId(200)->_stopMask & DbkTStop_TINIT, 0u);  // running again

    DbkOption opt{};
    opt.dbkOptionStructSize = sizeof opt;
    opt.optionCode = DbkProcOpt_STOP_ON_THREAD_EXIT;
    opt.optionSetting.stopOnThreadExit.onOff = TRUE;
    ASSERT_EQ(p->setOpt(&opt), S_OK);
    clearLog();
    log.clear();
    event(id, EXIT_THREAD_DEBUG_EVENT, 200);
    EXPECT_EQ(log, (Log{"ntfyThreadGone"}));
    EXPECT_EQ(p->findThreadByOsId(200), nullptr);
    EXPECT_TRUE(logged(PCntrlCmd_THREAD_SET_CONT_PARM).empty());
    auto states = logged(PCntrlCmd_SET_PROC_EVENT_STATE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].rec.cmdSetProcessEventState.eventState, uint32_t(ProcEvent_NONE));
    // The ended thread is gone for good, the other one waits for the client.
    EXPECT_EQ(p->reportingThread(), nullptr);
    EXPECT_EQ(threadClient.refs, 1);

    clearLog();
    EXPECT_EQ(p->run(), S_OK);
    auto conts = logged(PCntrlCmd_THREAD_SET_CONT_PARM);
    ASSERT_EQ(conts.size(), 1u);
    EXPECT_EQ(conts[0].rec.cmdThreadSetContParm.osTid, 100);
}

// A stopped thread's step entries ask the process whether a handler already runs on the thread:
// only a thread-bound kind of handler counts.
TEST_F(W64ProcTest, StepEntriesSeeTheHandlersRunningOnTheThread) {
    GoOnMakers makers(log);
    start("startok");
    DbkProcId_t id = create("x");
    W64Proc* p = proc(id);
    ASSERT_NE(p, nullptr);
    event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
    auto* t = dynamic_cast<W64Thread*>(p->findThreadByOsId(100));
    ASSERT_NE(t, nullptr);
    // Running: every step is refused as already running.
    EXPECT_EQ(uint32_t(t->instrStep()), 0xE0000003u);
    event(id, EXCEPTION_DEBUG_EVENT, 100, 0x140003000, EXCEPTION_ACCESS_VIOLATION, false);
    ASSERT_EQ(t->threadState(), DbkTState_STOPPED);
    // Stopped: the step handlers are not part of this kernel yet.
    EXPECT_EQ(uint32_t(t->instrStep()), 0xE0000009u);
    EXPECT_FALSE(p->isThreadAlreadyRunning(100));

    EXPECT_TRUE(p->w64EvHndlrMgr().addHndlr(new ThreadBoundHndlr(p, EvHndlrOp_WIN64_HW_BKPT, t)).isOk());
    EXPECT_FALSE(p->isThreadAlreadyRunning(100));
    EXPECT_TRUE(p->w64EvHndlrMgr().addHndlr(new ThreadBoundHndlr(p, EvHndlrOp_WIN64_STMT_STEP, t)).isOk());
    EXPECT_TRUE(p->isThreadAlreadyRunning(100));
    EXPECT_FALSE(p->isThreadAlreadyRunning(200));
    EXPECT_EQ(uint32_t(t->instrStep()), 0xE0000003u);
    EXPECT_EQ(uint32_t(t->returnFromFunction()), 0xE0000003u);
}

// The client entries of a process that has not yet reported any event.
TEST_F(W64ProcTest, ClientEntriesAnswers) {
    start("startok");
    DbkProcId_t id = create("x");
    W64Proc* p = proc(id);
    ASSERT_NE(p, nullptr);

    uint32_t handle = 7, osPid = 7;
    DbkProcAddr_t base{};
    p->procStartAddr = 0x140001000;
    p->_osProcId = 900;
    EXPECT_EQ(p->procOsInfo(&handle, &osPid, &base), S_OK);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(osPid, 900u);
    EXPECT_EQ(base.form, uint32_t(DAF_64));
    EXPECT_EQ(base.u.a64.off, 0x140001000u);
    EXPECT_EQ(p->procOsInfo(nullptr, nullptr, nullptr), S_OK);

    // Without their handlers stop and run are not available; a process that is not mapped yet
    // cannot be terminated or detached.
    for (HRESULT hr : {p->stop(), p->run()}) EXPECT_EQ(uint32_t(hr), 0xE0000009u);
    for (HRESULT hr : {p->terminate(FALSE), p->detach()}) EXPECT_EQ(uint32_t(hr), 0xE0000003u);
    EXPECT_TRUE(logged(PCntrlCmd_SET_PROC_EVENT_STATE).empty());
    EXPECT_TRUE(logged(PCntrlCmd_KILL_PROC).empty());

    // Memory goes through the server; a write reads back.
    uint8_t buf[4] = {9, 8, 7, 6};
    int32_t moved = 5;
    DbkProcAddr64 at(0x1000);
    EXPECT_EQ(p->setMem(&at, 4, buf, &moved), S_OK);
    EXPECT_EQ(moved, 4);
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(p->getMem(&at, 4, buf, &moved), S_OK);
    EXPECT_EQ(moved, 4);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{9, 8, 7, 6}));

    // Entries whose machinery comes later are not available, with their outputs cleared.
    IDbkSrcBkPt* src = reinterpret_cast<IDbkSrcBkPt*>(1);
    EXPECT_EQ(uint32_t(p->newSrcBkPt(nullptr, FALSE, &src)), 0xE0000009u);
    EXPECT_EQ(src, nullptr);

    // The process's disassembler cursor is there from the start; the one-instruction disassembly
    // goes through it (address 0 is never readable).
    IDbkDisasm* d = nullptr;
    EXPECT_EQ(p->getDisasm(&d), S_OK);
    ASSERT_NE(d, nullptr);
    d->Release();
    DbkProcAddr64 zero(0);
    int32_t size = 9;
    uint32_t type = 0;
    char text[16] = "x";
    EXPECT_EQ(uint32_t(p->disasmAt(&zero, &size, &type, text, sizeof text, FALSE)), 0xE0000009u);
    EXPECT_EQ(size, 0);

    // The shared option store decides.
    DbkOption opt{};
    opt.dbkOptionStructSize = sizeof opt;
    opt.optionCode = DbkProcOpt_ON_RESUME_SET_HANDLED;
    opt.optionSetting.onResumeSetHandled.onOff = TRUE;
    EXPECT_EQ(p->setOpt(&opt), S_OK);
    EXPECT_TRUE(p->iProcOpts.onResumeSetHandled);
    opt.dbkOptionStructSize = 3;
    EXPECT_NE(p->setOpt(&opt), S_OK);

    // What the Win64 kernel does not support is reported and answers 0.
    AssertCapture asserts;
    IDbkOrbEvBkPt* orb = reinterpret_cast<IDbkOrbEvBkPt*>(1);
    EXPECT_EQ(p->reStart(nullptr), 0);
    EXPECT_EQ(p->setOrbEvBkPt(nullptr, &orb), 0);
    EXPECT_EQ(orb, nullptr);
    EXPECT_FALSE(p->verifyHLBkPt(nullptr));
    EXPECT_FALSE(p->unVerifyHLBkPt(nullptr));
    EXPECT_EQ(p->getHLEvCounter(), 0);
    p->setHLEvCounter(3);
    EXPECT_TRUE(p->doInit().isOk());
    const char* texts[] = {
        "DBK call of stub unexpected: W64Proc::reStart", "DBK not implemented: W64Proc::setOrbEvBkPt",
        "DBK not implemented: W64Proc::verifyHLBkPt",    "DBK not implemented: W64Proc::unVerifyHLBkPt",
        "DBK not implemented: W64Proc::getHLEvCounter",  "DBK not implemented: W64Proc::setHLEvCounter",
        "DBK not implemented: W64Proc::doInit"};
    ASSERT_EQ(asserts.messages.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_NE(asserts.messages[i].text.find(texts[i]), std::string::npos) << texts[i];
}

}  // namespace
