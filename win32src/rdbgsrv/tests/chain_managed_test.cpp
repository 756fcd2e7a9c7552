// A managed program debugged through the whole chain: the client, the listener started by the
// server's Debug, its worker with the root kernel, the kernel's process-control server (the
// installed listener in its shared-memory role) and the stand-in .NET runtime playing the fake
// program. And the same chain where no runtime is, where the debuggee is killed from outside and
// where the client goes in the middle of a session.
#include <fstream>
#include <iterator>
#include <string>

#include "ManagedChainTest.h"

namespace {

class ChainManaged : public ManagedChainTest {
protected:
    // Calc.exe created as a managed process of the session and stopped at its first address: its
    // proxy and the Windows id of the program running in its place.
    // The program is given an environment of its own: its lifetime, and where it records how it
    // was started.
    void startCalc(ManagedChainProcClient& client, LP_IDbkProc*& proc, DWORD& os) {
        std::string path = folder + "Calc.exe";
        std::string record = folder + "calc.record";
        DeleteFileA(record.c_str());
        std::wstring vars = L"STANDIN_DEBUGGEE_MS=30000";
        vars += L'\0';
        vars += L"STANDIN_DEBUGGEE_RECORD=" + std::wstring(record.begin(), record.end());
        vars += L'\0';
        vars += L'\0';
        DbkEnvBlock env{2, reinterpret_cast<DbkEnvChar*>(vars.data())};
        uint32_t proxyId = conn->newCallbackId + 1;
        DbkProcId_t pid = 0;
        ASSERT_EQ(kernel->createProcess(&pid, &client, DbkHostId_local, path.data(), nullptr, nullptr, &env, nullptr,
                                        nullptr, DbkDebugAs_WIN32_MANAGED),
                  S_OK)
            << traces();
        std::string started;
        EXPECT_TRUE(pumpUntil([&] {
            std::ifstream in(record, std::ios::binary);
            started.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return started.find("environment: STANDIN_DEBUGGEE_RECORD=") != std::string::npos;
        })) << started;
        EXPECT_NE(started.find("environment: STANDIN_DEBUGGEE_MS=30000"), std::string::npos) << started;
        proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(proxyId));
        ASSERT_NE(proc, nullptr);
        const std::string stop = stopEvent();
        ASSERT_TRUE(pumpUntil([&] {
            return client.firstStops > 0 && std::count(client.events.begin(), client.events.end(), stop) > 0;
        })) << traces();
        uint32_t handle = 0, osPid = 0;
        DbkProcAddr_t base{};
        ASSERT_EQ(proc->procOsInfo(&handle, &osPid, &base), S_OK);
        os = DWORD(osPid);
    }

    // Calc.exe started as above and run to its first source line (Main's line 29): its main thread.
    void calcAtFirstLine(ManagedChainProcClient& client, LP_IDbkProc*& proc, DWORD& os, IDbkThread*& thread) {
        ASSERT_NO_FATAL_FAILURE(startCalc(client, proc, os));
        const std::string stop = stopEvent();
        auto stops = [&] { return std::count(client.events.begin(), client.events.end(), stop); };
        auto before = stops();
        ASSERT_EQ(proc->runToFirstSource(), S_OK);
        ASSERT_TRUE(pumpUntil([&] { return stops() > before; })) << traces();
        ASSERT_FALSE(client.threadIds.empty());
        ASSERT_EQ(proc->getThread(client.threadIds.front(), &thread), S_OK);
        ASSERT_NE(thread, nullptr);
        StandInImport calcMeta(folder + "Calc.exe");
        EXPECT_EQ(addressOf(thread), "5 2 " + chainHex8(calcMeta.findToken(0x06, "Main")) + " 0x80000000 line 29");
    }

    int countEvents(const std::string& event) const {
        return int(std::count(managedClient.events.begin(), managedClient.events.end(), event));
    }
    std::string events() const {
        std::string all;
        for (const auto& e : managedClient.events) all += e + "\n";
        return all;
    }
    // The events after the first `from`, without the threads' own reports.
    std::vector<std::string> eventsSince(size_t from) const {
        std::vector<std::string> kept;
        for (size_t i = from; i < managedClient.events.size(); ++i)
            if (managedClient.events[i].rfind("thread ", 0) != 0 || managedClient.events[i] == "thread gone")
                kept.push_back(managedClient.events[i]);
        return kept;
    }
    bool awaitStop(int before) {
        return pumpUntil([&] { return countEvents(stopEvent()) > before; });
    }

    // Where the thread stands, from its call stack's innermost frame (frames count from 1) (a managed thread's register
    // context does not cross the wire): form, module, method token and offset, and the line.
    static std::string addressOf(IDbkThread* thread) {
        CodePos start{}, end{}, at{};
        int32_t frameNo = -1, frames = 0;
        DbkProcAddr_t a{};
        // The stack is read anew when it is counted, as a client shows it.
        thread->getCallCount(&frames);
        HRESULT hr = thread->getCallPos(1, &start, &end, &frameNo, &a, &at);
        if (hr != S_OK) return "no frame " + chainHex8(uint32_t(hr));
        return std::to_string(unsigned(a.form)) + " " + std::to_string(unsigned(a.u.wmcil.modId)) + " " +
               chainHex8(a.u.wmcil.funcTok) + " " + chainHex8(a.u.wmcil.off) + " line " + std::to_string(at.line_no);
    }

    // An expression's text on the thread: answered at once, or completed later through the
    // client ("deferred" then the completion's text).
    std::string evaluate(IDbkThread* thread, const char* expr) {
        std::string e = expr, options;
        char result[128] = "";
        int32_t rc = 9;
        size_t before = completions.texts.size();
        HRESULT hr = thread->evaluate(e.data(), result, sizeof result, nullptr, 1, CodePos{0, 0, 0}, options.data(),
                                      nullptr, nullptr, nullptr, 0, &rc);
        if (!DbkRetVal(uint32_t(hr)).isDeferred()) return chainHex8(uint32_t(hr)) + " " + result;
        if (!pumpUntil([&] { return completions.texts.size() > before; })) return "deferred, never completed";
        return "deferred " + completions.texts.back();
    }

    // The main thread, 501 in the runtime, as the kernel numbers it.
    IDbkThread* mainThread(IDbkProc* proc) {
        IDbkThread* thread = nullptr;
        EXPECT_FALSE(managedClient.threadIds.empty());
        if (!managedClient.threadIds.empty()) proc->getThread(managedClient.threadIds.front(), &thread);
        return thread;
    }

    // The running process-control server of this session (the installed listener in its
    // shared-memory role, below the worker), held open; null when there is none.
    HANDLE openServer() {
        for (DWORD pid : chainProcessesNamed(L"rellisten26.exe")) {
            DWORD worker = chainParentOf(pid), listener = chainParentOf(worker);
            if (worker && listener && chainParentOf(listener) == GetProcessId(server->Handle())) {
                worker_ = worker;
                return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
            }
        }
        return nullptr;
    }
    static bool ended(HANDLE h) {
        bool done = h && WaitForSingleObject(h, 120000) == WAIT_OBJECT_0;
        if (h) CloseHandle(h);
        return done;
    }
    // The program running in Calc's place ends by itself a minute after its start: ended by the
    // debugger, it is gone well before that.
    static bool debuggeeEnded(HANDLE h) {
        bool done = h && WaitForSingleObject(h, 30000) == WAIT_OBJECT_0;
        if (h) CloseHandle(h);
        return done;
    }
    static HANDLE opened(DWORD pid) { return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid); }

    // Whether the listener's port takes a connection.
    bool listenerAccepts() const {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(debugPort));
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        closesocket(s);
        return ok;
    }

    // Whether a process-control server of this session still runs after a few seconds (it ends
    // right after its client lets go of it).
    bool serverLeft() {
        for (int tries = 0; tries < 50; ++tries) {
            HANDLE h = openServer();
            if (!h) return false;
            CloseHandle(h);
            Sleep(100);
        }
        return true;
    }

    // Announcements of a connection that is gone name a socket no host has now.
    void dropAnnouncements() {
        for (MSG m{}; PeekMessageW(&m, session->wnd, 0, 0, PM_REMOVE);) {}
    }

    DWORD worker_ = 0;
};

const char* const calcSession = R"(,
    {"event": "Breakpoint", "domain": 1, "thread": 501, "module": "$CALC", "method": "Add"},
    {"event": "StepComplete", "domain": 1, "thread": 501, "awaitStep": true},
    {"event": "StepComplete", "domain": 1, "thread": 501, "awaitStep": true},
    {"event": "StepComplete", "domain": 1, "thread": 501, "awaitStep": true},
    {"event": "EvalComplete", "domain": 1, "thread": 501, "result": "seven", "awaitLine": "CallFunction 1"},
    {"event": "LoadModule", "domain": 1, "module": "$LIB"},
    {"event": "CreateThread", "domain": 1, "thread": 502},
    {"event": "ExitThread", "domain": 1, "thread": 502},
    {"event": "Exception2", "domain": 1, "thread": 501, "module": "$CALC", "exceptionClass": "Calc.CalcError",
     "type": 1})";

TEST_F(ChainManaged, ACalcSessionRunsFromItsStartToACleanShutdown) {
    describe(calcSession);
    StandInImport calcMeta(folder + "Calc.exe");
    const uint32_t mainTok = calcMeta.findToken(0x06, "Main"), addTok = calcMeta.findToken(0x06, "Add");
    ASSERT_NE(mainTok, 0u);
    ASSERT_NE(addTok, 0u);
    LP_IDbkProc* proc = nullptr;
    DWORD os = 0;
    ASSERT_NO_FATAL_FAILURE(startCalc(managedClient, proc, os));
    HANDLE debuggee = opened(os);
    ASSERT_NE(debuggee, nullptr) << os;
    HANDLE pcntrl = openServer();
    ASSERT_NE(pcntrl, nullptr) << "no process-control server below the worker";
    HANDLE worker = opened(worker_);
    ASSERT_NE(worker, nullptr);

    // The evaluator, the first thread and the stop at the first address, then the two modules
    // loaded before it.
    EXPECT_EQ(eventsSince(0), (std::vector<std::string>{
                                  "module " + folder + "mscorlib.dll", "module " + folder + "Calc.exe", "evaluator 7 1",
                                  "new thread", "first address", "link unit 0x80000001 1", "link unit 0x80000002 1"}))
        << events() << traces();
    int stops = countEvents(stopEvent());
    ASSERT_EQ(proc->runToFirstSource(), S_OK);
    ASSERT_TRUE(awaitStop(stops)) << events() << traces();
    IDbkThread* thread = mainThread(proc);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(addressOf(thread), "5 2 " + chainHex8(mainTok) + " 0x80000000 line 29");

    // A source breakpoint named by another folder than the symbols' documents binds by file name.
    ChainBkPtClient xevClient;
    IDbkXEvBkPt* xbp = nullptr;
    ASSERT_EQ(proc->setXEvBkPt(&xevClient, &xbp), S_OK) << traces();
    ManagedChainSrcBkPt inAdd("C:\\src\\Calc\\Program.cs", 24);
    IDbkSrcBkPt* addBp = nullptr;
    ASSERT_EQ(proc->newSrcBkPt(&inAdd, FALSE, &addBp), S_OK);
    ASSERT_NE(addBp, nullptr);
    BOOL verified = FALSE;
    int32_t nLocs = 0;
    DbkProcAddr_t locs[4] = {};
    EXPECT_EQ(addBp->isVerified(&verified), S_OK);
    EXPECT_EQ(addBp->getLocs(locs, 4, &nLocs), S_OK);
    EXPECT_TRUE(verified);
    EXPECT_EQ(nLocs, 1);
    ASSERT_TRUE(pumpUntil([&] { return !inAdd.notes.empty(); }));
    EXPECT_EQ(inAdd.notes, (std::vector<std::string>{"verified 1 0"}));

    stops = countEvents(stopEvent());
    ASSERT_TRUE(accepted(proc->run()));
    ASSERT_TRUE(awaitStop(stops)) << events() << traces();
    EXPECT_EQ(inAdd.notes,
              (std::vector<std::string>{"verified 1 0", "hit form 5 2 " + chainHex8(addTok) + " 0x00000000 why 4"}));

    // Over Add's next line, out of it back into Main, into Add on its second call.
    struct Step {
        const char* name;
        HRESULT (*start)(IDbkThread*);
        std::string at;
    };
    const Step steps[] = {
        {"stmtStepOver", [](IDbkThread* t) { return t->stmtStepOver(0); }, chainHex8(addTok) + " 0x80000008 line 25"},
        {"returnFromFunction", [](IDbkThread* t) { return t->returnFromFunction(); },
         chainHex8(mainTok) + " 0x8000000B line 30"},
        {"stmtStep", [](IDbkThread* t) { return t->stmtStep(0); }, chainHex8(addTok) + " 0x80000000 line 24"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        size_t before = completions.completed.size();
        HRESULT hr = step.start(thread);
        ASSERT_TRUE(accepted(hr)) << chainHex8(uint32_t(hr)) << traces();
        ASSERT_TRUE(pumpUntil([&] { return completions.completed.size() > before; })) << events() << traces();
        int32_t why = 0;
        EXPECT_EQ(thread->whyStoppedMask(&why), S_OK);
        EXPECT_EQ(why, int32_t(DbkTStop_STEP_DONE));
        EXPECT_EQ(addressOf(thread), "5 2 " + step.at);
    }

    // In Add, called with 2 and 3.
    EXPECT_EQ(evaluate(thread, "a + b"), "0x00000000 5");
    EXPECT_EQ(evaluate(thread, "p.Sum()"), "deferred 7") << runtimeLog();
    std::string p = "p";
    CodePos here{0, 0, 0};
    IDbkInspect* insp = nullptr;
    ASSERT_EQ(thread->newInsp(p.data(), &here, 1, &insp), S_OK);  // the innermost frame
    ASSERT_NE(insp, nullptr);
    // The inspector of the Point: its fields 3 and 4.
    LPSTR title = nullptr, type = nullptr;
    int32_t members = -1;
    EXPECT_EQ(insp->titleLine(&title), S_OK);
    EXPECT_EQ(insp->typeName(&type), S_OK);
    EXPECT_EQ(insp->memberCount(&members), S_OK);
    EXPECT_STREQ(title, "p");
    EXPECT_STREQ(type, "Point");
    std::string read;
    for (int32_t i = 0; i < members; ++i) {
        LPSTR name = nullptr, memberType = nullptr, value = nullptr;
        DbkProcAddr_t where{};
        InspectItemFlags_t flags{};
        DbkVarTy_t varType{};
        int32_t memberRc = 0;
        EXPECT_EQ(insp->getMember(i, &name, &memberType, &value, &where, &flags, &varType, &memberRc), S_OK);
        read += std::string(read.empty() ? "{" : ", ") + (value ? value : "?");
    }
    EXPECT_EQ(read + "}", "{3, 4}");
    insp->delInsp();
    EXPECT_EQ(evaluate(thread, "a"), "0x00000000 2");
    char modified[64] = "";
    int32_t rc = 9;
    std::string seven = "7";
    EXPECT_EQ(thread->modify(seven.data(), modified, sizeof modified, &rc), S_OK);
    EXPECT_STREQ(modified, "7");
    EXPECT_EQ(evaluate(thread, "a"), "0x00000000 7");

    // Lib.dll loads, the second thread comes and goes, the first-chance CalcError stops.
    size_t from = managedClient.events.size();
    stops = countEvents(stopEvent());
    ASSERT_TRUE(accepted(proc->run()));
    ASSERT_TRUE(awaitStop(stops)) << events() << traces();
    EXPECT_EQ(eventsSince(from), (std::vector<std::string>{"module " + folder + "Lib.dll", "link unit 0x80000003 1",
                                                           "new thread", "thread gone"}))
        << events();
    EXPECT_EQ(xevClient.hits.size(), 1u);
    DbkXEvInfo_t info{};
    ASSERT_EQ(xbp->occurInfo(thread, &info), S_OK);
    EXPECT_STREQ(info.evTypeName, "Calc.CalcError");

    // Terminated: the runtime is asked with the server's code, the client learns of the end once.
    from = managedClient.events.size();
    EXPECT_TRUE(accepted(proc->terminate(FALSE)));
    ASSERT_TRUE(pumpUntil([&] { return managedClient.gone > 0; })) << events() << traces();
    // Whatever else the end brings comes within a moment.
    const DWORD settle = GetTickCount();
    pumpUntil([settle] { return GetTickCount() - settle > 2000; });
    EXPECT_EQ(managedClient.gone, 1);
    EXPECT_NE(runtimeLog().find("Terminate(0xABADCAFE)"), std::string::npos) << runtimeLog();
    std::vector<std::string> after = eventsSince(from);
    EXPECT_EQ(std::count(after.begin(), after.end(), "thread gone"), 1) << events();
    EXPECT_EQ(std::count(after.begin(), after.end(), "gone"), 1) << events();
    thread->Release();
    EXPECT_TRUE(ended(pcntrl)) << "the process-control server after DESTRUCT";

    // The client closes: its worker and the debuggee end, the listener takes the next client.
    conn->close();
    EXPECT_TRUE(ended(worker));
    EXPECT_TRUE(debuggeeEnded(debuggee));
    EXPECT_TRUE(listenerAccepts());
}

// A managed thread's register context does not cross the wire: the client is refused, and the
// same session then asks the exception breakpoint before any exception, steps and ends the
// program as before.
TEST_F(ChainManaged, AManagedThreadsContextIsRefusedAndTheSessionStepsOn) {
    describe(R"(,
    {"event": "StepComplete", "domain": 1, "thread": 501, "awaitStep": true})");
    StandInImport calcMeta(folder + "Calc.exe");
    const uint32_t addTok = calcMeta.findToken(0x06, "Add");
    LP_IDbkProc* proc = nullptr;
    DWORD os = 0;
    IDbkThread* thread = nullptr;
    ASSERT_NO_FATAL_FAILURE(calcAtFirstLine(managedClient, proc, os, thread));

    IDbkTContext* context = reinterpret_cast<IDbkTContext*>(8);
    EXPECT_EQ(thread->getContext(&context), HRESULT(0xE0000009u)) << traces();
    EXPECT_EQ(context, nullptr);

    ChainBkPtClient xevClient;
    IDbkXEvBkPt* xbp = nullptr;
    ASSERT_EQ(proc->setXEvBkPt(&xevClient, &xbp), S_OK) << traces();
    DbkXEvInfo_t info{};
    EXPECT_EQ(xbp->occurInfo(thread, &info), S_OK) << traces();
    EXPECT_EQ(info.evType, DbkXEvBkPt_NONE);

    size_t before = completions.completed.size();
    ASSERT_TRUE(accepted(thread->stmtStepOver(0))) << traces();
    ASSERT_TRUE(pumpUntil([&] { return completions.completed.size() > before; })) << events() << traces();
    EXPECT_EQ(addressOf(thread), "5 2 " + chainHex8(addTok) + " 0x80000008 line 25");
    thread->Release();

    EXPECT_TRUE(accepted(proc->terminate(FALSE)));
    ASSERT_TRUE(pumpUntil([&] { return managedClient.gone > 0; })) << events() << traces();
    EXPECT_EQ(managedClient.gone, 1);
}

class ChainManagedWithoutRuntime : public ChainManaged {
protected:
    ChainManagedWithoutRuntime() { withRuntime = false; }
};

// The prefix's own runtime library is no runtime: the server refuses the start, ends, and the
// session debugs a Win64 program next.
TEST_F(ChainManagedWithoutRuntime, CalcIsRefusedAndTheSessionDebugsAWin64ProgramNext) {
    describe("");
    std::string path = folder + "Calc.exe";
    DbkProcId_t pid = 0;
    EXPECT_EQ(kernel->createProcess(&pid, &managedClient, DbkHostId_local, path.data(), nullptr, nullptr, nullptr,
                                    nullptr, nullptr, DbkDebugAs_WIN32_MANAGED),
              HRESULT(0xE0000001u))
        << traces();
    EXPECT_FALSE(serverLeft());
    EXPECT_TRUE(managedClient.events.empty()) << events();

    std::string win64 = folder + "dbgee_chain.exe";
    uint32_t proxyId = conn->newCallbackId + 1;
    ASSERT_EQ(kernel->createProcess(&pid, &procClient, DbkHostId_local, win64.data(), nullptr, nullptr, nullptr,
                                    nullptr, nullptr, DbkDebugAs_WIN64_NATIVE),
              S_OK)
        << traces();
    auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(proxyId));
    ASSERT_NE(proc, nullptr);
    const std::string stop = stopEvent();
    EXPECT_TRUE(pumpUntil([&] {
        return procClient.firstStops > 0 && std::count(procClient.events.begin(), procClient.events.end(), stop) > 0;
    })) << traces();
    EXPECT_TRUE(accepted(proc->terminate(FALSE)));
    EXPECT_TRUE(pumpUntil([&] { return procClient.gone > 0; })) << traces();
}

// Killed by someone else while stopped: the client's next run learns that it has gone, and the
// session starts the program again to its first line.
TEST_F(ChainManaged, CalcKilledWhileStoppedIsReportedGoneAndStartsAgain) {
    describe("");
    LP_IDbkProc* proc = nullptr;
    DWORD os = 0;
    IDbkThread* thread = nullptr;
    ASSERT_NO_FATAL_FAILURE(calcAtFirstLine(managedClient, proc, os, thread));
    thread->Release();
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, os);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(TerminateProcess(h, 3));
    EXPECT_EQ(WaitForSingleObject(h, 120000), WAIT_OBJECT_0);
    CloseHandle(h);
    size_t from = managedClient.events.size();
    EXPECT_TRUE(accepted(proc->run()));
    ASSERT_TRUE(pumpUntil([&] { return managedClient.gone > 0; })) << events() << traces();
    std::vector<std::string> after = eventsSince(from);
    EXPECT_EQ(std::count(after.begin(), after.end(), "gone"), 1) << events();
    EXPECT_EQ(std::count(after.begin(), after.end(), "thread gone"), 1) << events();

    ManagedChainProcClient again;
    ASSERT_NO_FATAL_FAILURE(calcAtFirstLine(again, proc, os, thread));
    thread->Release();
    EXPECT_TRUE(accepted(proc->terminate(FALSE)));
    EXPECT_TRUE(pumpUntil([&] { return again.gone > 0; })) << traces();
}

// The client's connection closes while Calc is stopped: its worker, the process-control server
// and the program end, and the listener serves the client's next session.
TEST_F(ChainManaged, ClosingTheConnectionMidSessionEndsWhatItStartedAndTheListenerServesTheNext) {
    describe("");
    LP_IDbkProc* proc = nullptr;
    DWORD os = 0;
    IDbkThread* thread = nullptr;
    ASSERT_NO_FATAL_FAILURE(calcAtFirstLine(managedClient, proc, os, thread));
    thread->Release();
    HANDLE debuggee = opened(os);
    HANDLE pcntrl = openServer();
    ASSERT_NE(debuggee, nullptr);
    ASSERT_NE(pcntrl, nullptr);
    HANDLE worker = opened(worker_);
    ASSERT_NE(worker, nullptr);

    conn->close();
    EXPECT_TRUE(ended(worker));
    EXPECT_TRUE(ended(pcntrl));
    EXPECT_TRUE(debuggeeEnded(debuggee));

    conn->close();
    dropAnnouncements();
    conn->mkApiStream();
    ASSERT_TRUE(conn->apiStream);
    ManagedChainProcClient next;
    ASSERT_NO_FATAL_FAILURE(calcAtFirstLine(next, proc, os, thread));
    thread->Release();
    EXPECT_TRUE(accepted(proc->terminate(FALSE)));
    EXPECT_TRUE(pumpUntil([&] { return next.gone > 0; })) << traces();
}

}  // namespace
