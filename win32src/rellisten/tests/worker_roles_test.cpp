// The program's roles besides the listener: the role table's refusals, the remote kernel worker
// reached through the real listener, and the process-control worker over shared memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ListenerProcess.h"
#include "RemoteFixtures.h"

TEST(ProgramEntry, WrongRolesAndArgumentCountsExitWithOne) {
    struct Case {
        const char* args;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"-foo", "", "[1] <-foo>"},
        // Five arguments: the handles named are never touched.
        {"-socket 1 2 3", "", "[4] <3>"},
        {"-socket", "", "[1] <-socket>"},
        // Three numbers where the client, the mapping and the two events are due.
        {"-shmem 1 2 3", "x", "bad narg"},
        {"-listenx", "", "[1] <-listenx>"},
    };
    for (const Case& c : cases) {
        ListenerProcess p(c.args, c.input);
        EXPECT_EQ(p.wait(), 1u) << c.args;
        EXPECT_NE(p.stdoutText().find(c.output), std::string::npos) << c.args << ": " << p.stdoutText();
    }
}

// Handles the starter names that are none of its own: the worker says which it cannot adopt and
// ends with 1, touching nothing and raising no assertion.
TEST(ProgramEntry, HandlesThatCannotBeAdoptedEndTheWorkerWithOne) {
    const std::string self = std::to_string(GetCurrentProcessId());
    struct Case {
        std::string args;
        const char* output;
    };
    const Case cases[] = {
        {"-shmem " + self + " 0 0 0", "cannot adopt the shared memory"},
        {"-socket " + self + " 0", "cannot adopt the connection"},
    };
    for (const Case& c : cases) {
        ListenerProcess p(c.args.c_str(), "");
        EXPECT_EQ(p.wait(), 1u) << c.args;
        EXPECT_NE(p.stdoutText().find(c.output), std::string::npos) << c.args << ": " << p.stdoutText();
    }
}

TEST(RemoteKernelWorker, TheClientReachesTheScriptedKernelThroughTheListener) {
    uint16_t port = freePort();
    ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(listener.waitForTrace("RDbgConsole::initSocket->1"));
    RemoteTestSession* session = new RemoteTestSession;
    auto* conn = new RDbgConn(session, session->wnd, nullptr, loopbackAddress(port));
    conn->mkLiveStream();
    ASSERT_TRUE(conn->liveStream);
    conn->mkSessionProxy();
    conn->mkApiStream();
    ASSERT_TRUE(conn->apiStream);
    expectOptionRoundTrip(static_cast<IDbkSession*>(conn->sessionProxy));
    std::string log = listener.kernelLog();
    EXPECT_NE(log.find("classobject DBK_RDBGSRV=1"), std::string::npos) << log;
    EXPECT_NE(log.find("setOpt code=5 value=1"), std::string::npos) << log;

    // Closing the live connection ends the listener and with it the worker.
    conn->close();
    delete conn;
    session->Release();
    EXPECT_EQ(listener.wait(), 0u);
}

TEST(ShMemWorker, TheClientStartsItGetsInitAnsweredAndItsEndEndsTheWorker) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string corePath = std::string(dir) + "rellisten_shmem_core_" + std::to_string(GetCurrentProcessId());
    DeleteFileA(corePath.c_str());
    SetEnvironmentVariableA("RELLISTEN_CORE_LOG", corePath.c_str());
    SetEnvironmentVariableA("DBK_DEBUG", nullptr);

    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &sa, 0));
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &sa, 0));
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    std::string cmd(1, '"');
    cmd += ListenerProcess::fixtureDir() + "\\pcntrl_client_probe.exe\"";
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(inRead);
    CloseHandle(outWrite);
    std::string first;
    char c;
    DWORD got = 0;
    while (ReadFile(outRead, &c, 1, &got, nullptr) && got == 1 && c != '\n') first += c;
    unsigned serverPid = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "init ok %u", &serverPid), 1) << first;
    HANDLE server = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverPid);
    ASSERT_NE(server, nullptr);

    std::ifstream core(corePath);
    std::string initLine;
    std::getline(core, initLine);
    EXPECT_EQ(initLine.substr(0, 8), "01000000") << initLine;

    DWORD written = 0;
    WriteFile(inWrite, "end\n", 4, &written, nullptr);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(server, 120000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(server, &code);
    EXPECT_EQ(code, 0xFFFFFFFFu);
    CloseHandle(server);
    CloseHandle(inWrite);
    CloseHandle(outRead);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    DeleteFileA(corePath.c_str());
}
