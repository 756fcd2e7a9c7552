// How the whole Win64 chain lives through what happens outside the debugger: a debuggee killed by
// someone else while it is stopped, a client that goes away in the middle of a session, and a
// machine without the Win64 kernel host.
#include "ChainTest.h"

#include <tlhelp32.h>

#include <deque>

namespace {

// Whether the process has ended within two minutes (the chain ends its parts one after the other,
// under load).
bool ends(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true;
    bool ended = WaitForSingleObject(h, 120000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

bool runs(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

class ChainLifecycle : public ChainTest {
protected:
    // Starts the debuggee and hands the client its events until its first thread has stopped at
    // the first address; proc is the client's proxy of the process.
    void startStopped(ChainProcClient& client, LP_IDbkProc*& proc) {
        std::string path = folder + "dbgee_chain.exe";
        // The proxy is made for the request and takes the connection's next number.
        uint32_t proxyId = conn->newCallbackId + 1;
        DbkProcId_t pid = 0;
        HRESULT hr = kernel->createProcess(&pid, &client, DbkHostId_local, path.data(), nullptr, nullptr, nullptr,
                                           nullptr, nullptr, DbkDebugAs_WIN64_NATIVE);
        ASSERT_EQ(hr, S_OK) << traces();
        proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(proxyId));
        ASSERT_NE(proc, nullptr);
        std::string stopped = "thread " + std::to_string(unsigned(DbkThreadEv_STOP));
        auto all = [&] {
            std::string text;
            for (const auto& e : client.events) text += e + "\n";
            return text;
        };
        ASSERT_TRUE(pumpUntil([&] { return client.firstStops > 0 && all().find(stopped) != std::string::npos; }))
            << all() << traces();
    }

    // The Windows process id of a debuggee.
    DWORD osPid(IDbkProc* proc) {
        uint32_t handle = 0, os = 0;
        DbkProcAddr_t base{};
        EXPECT_EQ(proc->procOsInfo(&handle, &os, &base), S_OK);
        return DWORD(os);
    }

    // The processes below the client: the listener the server started as the client's agent,
    // its worker with the root kernel, and the Win64 kernel host with its listener.
    struct ChainProcesses {
        DWORD listener = 0;
        DWORD worker = 0;
        std::vector<DWORD> host;
    };
    void findChain(ChainProcesses& chain) {
        // Each host started records itself and its listener; the last two are the current ones.
        std::vector<DWORD> all = hostProcesses();
        ASSERT_GE(all.size(), 2u);
        ASSERT_EQ(all.size() % 2, 0u);
        chain.host.assign(all.end() - 2, all.end());
        // The root kernel starts the host from its worker.
        chain.worker = chainParentOf(chain.host[0]);
        ASSERT_NE(chain.worker, 0u);
        chain.listener = chainParentOf(chain.worker);
        ASSERT_EQ(chainParentOf(chain.listener), GetProcessId(server->Handle())) << "the agent the server started";
    }

    // Announcements of a connection that is gone name a socket no host has now.
    void dropAnnouncements() {
        for (MSG m{}; PeekMessageW(&m, session->wnd, 0, 0, PM_REMOVE);) {}
    }

    // A second client, as an IDE started anew would be: it asks the server for the debug agent
    // and connects to it.
    void connectAgain() {
        dropAnnouncements();
        ASSERT_NO_FATAL_FAILURE(askForAgent());
        ASSERT_NO_FATAL_FAILURE(connectToAgent());
        conn->sessionProxy->clntOps = &sessionClient;
        kernel = conn->sessionProxy;
    }

    // A debuggee that reached its first stop is terminated through the kernel and reported gone.
    void debugToTheFirstStopAndTerminate() {
        LP_IDbkProc* proc = nullptr;
        ASSERT_NO_FATAL_FAILURE(startStopped(nextClient, proc));
        DWORD os = osPid(proc);
        EXPECT_TRUE(SUCCEEDED(proc->terminate(FALSE)));
        EXPECT_TRUE(pumpUntil([&] { return nextClient.gone > 0; })) << traces();
        EXPECT_TRUE(ends(os));
    }

    // The callbacks of the session's next debuggee: its proxy keeps them as long as the test runs.
    ChainProcClient nextClient;
};

TEST_F(ChainLifecycle, ADebuggeeKilledWhileStoppedIsReportedGoneAndTheSessionDebugsTheNext) {
    LP_IDbkProc* proc = nullptr;
    ASSERT_NO_FATAL_FAILURE(startStopped(procClient, proc));
    DWORD os = osPid(proc);
    ASSERT_NE(os, 0u);
    size_t before = procClient.events.size();

    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, os);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(TerminateProcess(h, 3));
    EXPECT_EQ(WaitForSingleObject(h, 120000), WAIT_OBJECT_0);
    CloseHandle(h);

    // A stopped debuggee tells its debugger nothing more until it is let go: the client runs it
    // as it would after any stop, and learns that it has ended.
    EXPECT_EQ(proc->run(), S_OK);
    EXPECT_TRUE(pumpUntil([&] { return procClient.gone > 0; })) << events() << traces();
    // The thread is let go (runnable, once for each event the end brings), then it and its
    // process are gone; no stop or exception comes between.
    std::string runnable = "thread " + std::to_string(unsigned(DbkThreadEv_RUNNABLE));
    std::string text;
    size_t lettingGo = 0;
    for (size_t i = before; i < procClient.events.size(); ++i) {
        if (procClient.events[i] == runnable && text.empty())
            ++lettingGo;
        else
            text += procClient.events[i] + "\n";
    }
    EXPECT_GE(lettingGo, 1u) << events();
    EXPECT_EQ(text, "thread gone\ngone\n") << events() << traces();

    ASSERT_NO_FATAL_FAILURE(debugToTheFirstStopAndTerminate());
}

TEST_F(ChainLifecycle, AClientThatGoesEndsItsWorkerAndFreesItsDebuggee) {
    LP_IDbkProc* proc = nullptr;
    ASSERT_NO_FATAL_FAILURE(startStopped(procClient, proc));
    DWORD debuggee = osPid(proc);
    ChainProcesses chain;
    ASSERT_NO_FATAL_FAILURE(findChain(chain));
    ASSERT_TRUE(runs(debuggee));

    // The client goes without a word: every connection it had closes.
    manager.reset();
    conn = nullptr;
    kernel = nullptr;

    EXPECT_TRUE(ends(chain.worker));
    // The worker's debugger goes with it, and its debuggee with the debugger.
    EXPECT_TRUE(ends(debuggee));
    for (DWORD pid : chain.host) EXPECT_TRUE(ends(pid));
    // The agent was the client's: the server starts the next client's anew.
    EXPECT_TRUE(ends(chain.listener));

    ASSERT_NO_FATAL_FAILURE(connectAgain());
    ASSERT_NO_FATAL_FAILURE(debugToTheFirstStopAndTerminate());
}

TEST_F(ChainLifecycle, AClientThatClosesItsSessionsConnectionEndsItsWorkerAndTheListenerServesItsNextSession) {
    struct Way {
        const char* what;
        std::function<void(RDbgConn&)> close;
    };
    const Way ways[] = {
        // The client's own close: the listener ends the workers, then the session's connections close.
        {"closed by the client", [](RDbgConn& c) { c.close(); }},
        // The session's connections end under the client, the live connection stays: the worker
        // learns it by itself.
        {"shut down under the client",
         [](RDbgConn& c) {
             shutdown(static_cast<DbkSocketStream*>(c.apiStream->getStream())->getSock(), SD_BOTH);
             shutdown(c.eventStream->getSock(), SD_BOTH);
         }},
    };
    std::deque<ChainProcClient> clients;
    std::vector<ChainProcesses> chains;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        LP_IDbkProc* proc = nullptr;
        ASSERT_NO_FATAL_FAILURE(startStopped(clients.emplace_back(), proc));
        DWORD debuggee = osPid(proc);
        ChainProcesses& chain = chains.emplace_back();
        ASSERT_NO_FATAL_FAILURE(findChain(chain));

        way.close(*conn);
        EXPECT_TRUE(ends(chain.worker));
        EXPECT_TRUE(ends(debuggee));
        for (DWORD pid : chain.host) EXPECT_TRUE(ends(pid));
        EXPECT_TRUE(runs(chain.listener));

        // The client's next session: the same listener gives it a new worker.
        conn->close();
        dropAnnouncements();
        conn->mkApiStream();
        ASSERT_TRUE(conn->apiStream);
    }
    ASSERT_NO_FATAL_FAILURE(debugToTheFirstStopAndTerminate());
    ASSERT_NO_FATAL_FAILURE(findChain(chains.emplace_back()));
    // Each session had a worker of its own, all of them of the one listener.
    for (size_t i = 1; i < chains.size(); ++i) {
        EXPECT_EQ(chains[i].listener, chains[0].listener);
        EXPECT_NE(chains[i].worker, chains[i - 1].worker);
    }
}

class ChainWithoutWin64Host : public ChainTest {
protected:
    ChainWithoutWin64Host() { withHost = false; }
};

// Without the Win64 host the request stays local, where the root kernel takes a plain image as a
// managed one: with no .NET runtime here its process-control server refuses the start.
TEST_F(ChainWithoutWin64Host, AWin64ProgramIsNotSupportedAndTheSessionGoesOn) {
    std::string path = folder + "dbgee_chain.exe";
    for (int attempt = 1; attempt <= 2; ++attempt) {
        DbkProcId_t pid = 7;
        HRESULT hr = kernel->createProcess(&pid, &procClient, DbkHostId_local, path.data(), nullptr, nullptr, nullptr,
                                           nullptr, nullptr, DbkDebugAs_WIN64_NATIVE);
        EXPECT_EQ(unsigned(hr), 0xE0000001u) << "attempt " << attempt << "\n" << traces();
    }
    EXPECT_TRUE(sessionClient.boxes.empty()) << sessionClient.boxes.front();
    // An aborted session would answer every call "not connected".
    IDbkOsProcInfo* list = nullptr;
    EXPECT_EQ(unsigned(kernel->getOsProcs(DbkHostId_local, DbkDebugAs_WIN64_NATIVE, &list)), 0xE000001Bu);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
