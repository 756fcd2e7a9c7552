// The Win64 process object through a real session and the stand-in server: creating and attaching
// through the session, one debuggee's events from its creation to its end with real thread
// objects, and the answers of the client entries; the stand-in's command log is the oracle.
#include "ProcSessionFixture.h"

namespace {

using namespace w64;
using namespace w64test::procsession;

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

    // A run has no thread to step off a breakpoint and is done at once; a process that is not
    // mapped yet cannot be stopped, terminated or detached.
    EXPECT_EQ(p->run(), S_OK);
    EXPECT_EQ(uint32_t(p->stop()), 0xE000000Au);
    EXPECT_TRUE(logged(PCntrlCmd_STOP_PROC).empty());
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

    // A source breakpoint without callbacks is no request; its output is cleared.
    IDbkSrcBkPt* src = reinterpret_cast<IDbkSrcBkPt*>(1);
    EXPECT_EQ(p->newSrcBkPt(nullptr, FALSE, &src), S_OK);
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

    // What a client may ask that the Win64 kernel does not offer answers INVALID_REQUEST unreported;
    // its internal stubs are reported and answer 0.
    AssertCapture asserts;
    IDbkOrbEvBkPt* orb = reinterpret_cast<IDbkOrbEvBkPt*>(1);
    IDbkHLEvBkPt* hl = reinterpret_cast<IDbkHLEvBkPt*>(1);
    EXPECT_EQ(uint32_t(p->reStart(nullptr)), 0xE0000009u);
    EXPECT_EQ(uint32_t(p->setOrbEvBkPt(nullptr, &orb)), 0xE0000009u);
    EXPECT_EQ(orb, nullptr);
    EXPECT_EQ(uint32_t(p->setHLEvBkPt(nullptr, &hl)), 0xE0000009u);
    EXPECT_EQ(hl, nullptr);
    EXPECT_FALSE(p->verifyHLBkPt(nullptr));
    EXPECT_FALSE(p->unVerifyHLBkPt(nullptr));
    EXPECT_EQ(p->getHLEvCounter(), 0);
    p->setHLEvCounter(3);
    EXPECT_TRUE(p->doInit().isOk());
    const char* texts[] = {"DBK not implemented: W64Proc::verifyHLBkPt", "DBK not implemented: W64Proc::unVerifyHLBkPt",
                           "DBK not implemented: W64Proc::getHLEvCounter",
                           "DBK not implemented: W64Proc::setHLEvCounter", "DBK not implemented: W64Proc::doInit"};
    ASSERT_EQ(asserts.messages.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_NE(asserts.messages[i].text.find(texts[i]), std::string::npos) << texts[i];
}

}  // namespace
