// Debug agents against the real server: a copy of the server in a directory of its own, with the
// recording program standing in for the listener beside it.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "memory_console.h"
#include "server_process.h"
#include "session_client.h"
#include "tcp_server.h"
#include "text.h"

namespace tarn {
namespace {

using platform::rpc::Json;
using testing::AuthorizedClient;
using testing::Call;
using testing::CopyTestProgram;
using testing::LastError;
using testing::RecordValues;
using testing::ServerProcess;
using testing::TempDir;
using testing::WaitForFile;

std::string Quoted(const std::wstring& path) {
    std::string text = "\"";
    text += ToUtf8(path);
    text += '"';
    return text;
}

struct Installed {
    explicit Installed(bool withAgent, std::vector<std::wstring> extra = {}) {
        EXPECT_TRUE(CopyTestProgram(L"tarnserver.exe", dir.Path() + L"tarnserver.exe"));
        if (withAgent) {
            EXPECT_TRUE(CopyTestProgram(L"tarn_test_recorder.exe", dir.Path() + L"rellisten.exe"));
        }
        port = testing::FreePort();
        std::vector<std::wstring> args{L"-password=pw", L"-port=" + std::to_wstring(port),
                                       L"-scratchdir=" + dir.Path() + L"scratch"};
        args.insert(args.end(), extra.begin(), extra.end());
        server = std::make_unique<ServerProcess>(args, dir.Path() + L"tarnserver.exe");
        EXPECT_TRUE(server->WaitFor("\r\n>")) << server->Output();
    }
    Json Debug(platform::rpc::Client& c, int clientId) {
        return Call(c, "Debug", {{"UserName", "u"}, {"Proc32", true}, {"SocketId", 0}, {"ClientId", clientId}});
    }
    std::wstring Agent() const { return dir.Path() + L"rellisten.exe"; }

    platform::SocketLibrary sockets;
    TempDir dir;
    int port = 0;
    std::unique_ptr<ServerProcess> server;
};

TEST(DebugAgents, OneAgentPerClientKeyAskedToQuitAtShutdown) {
    Installed installed(true);
    auto c = AuthorizedClient(installed.port, "10.4.4.4");
    EXPECT_EQ(Call(*c, "GetDebugWithPort")["Result"], true);
    ASSERT_EQ(Call(*c, "SetEnvEx", {{"Name", "KVN_MSG"}, {"Value", "old value"}})["Result"], true);

    Json first = installed.Debug(*c, 3);
    ASSERT_EQ(first["Result"], true) << LastError(*c).first;
    EXPECT_EQ(first["Port"], 64447);
    std::string record = WaitForFile(installed.Agent() + L".rec");
    EXPECT_EQ(RecordValues(record, "cmdline"), std::vector<std::string>{Quoted(installed.Agent()) + " -listen 64447"});
    auto env = RecordValues(record, "env");
    std::vector<std::string> kvn;
    for (auto& e : env)
        if (e.rfind("KVN_MSG=", 0) == 0) kvn.push_back(e);
    const std::wstring& installDir = installed.dir.Path();
    std::string expectedKvn = "KVN_MSG=";
    expectedKvn += ToUtf8(installDir.substr(0, installDir.size() - 1));
    EXPECT_EQ(kvn, std::vector<std::string>{expectedKvn});
    EXPECT_GT(env.size(), 2u);  // the server's environment besides
    DWORD pid = std::stoul(RecordValues(record, "pid").at(0));
    HANDLE agent = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_TRUE(agent);

    // The same key: the same agent. Another key (same client id, another address): a new one.
    DeleteFileW((installed.Agent() + L".rec").c_str());
    Json again = installed.Debug(*c, 3);
    EXPECT_EQ(again, first);
    auto other = AuthorizedClient(installed.port, "10.5.5.5");
    Json second = installed.Debug(*other, 3);
    ASSERT_EQ(second["Result"], true);
    EXPECT_EQ(second["Id"], first["Id"].get<int>() + 1);
    std::string secondRecord = WaitForFile(installed.Agent() + L".rec");
    HANDLE secondAgent = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(RecordValues(secondRecord, "pid").at(0)));
    ASSERT_TRUE(secondAgent);

    // An agent that has ended is replaced at the next Debug of its key, with the next id.
    HANDLE ended =
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::stoul(RecordValues(secondRecord, "pid").at(0)));
    ASSERT_TRUE(ended);
    DeleteFileW((installed.Agent() + L".rec").c_str());
    TerminateProcess(ended, 5);
    WaitForSingleObject(ended, 20000);
    CloseHandle(ended);
    Json third;
    // The agent's thread notes the end a moment after the process has gone.
    for (int i = 0; i < 500 && (third = installed.Debug(*other, 3))["Id"] == second["Id"]; ++i) Sleep(20);
    ASSERT_EQ(third["Result"], true);
    EXPECT_EQ(third["Id"], second["Id"].get<int>() + 1);
    CloseHandle(secondAgent);
    secondRecord = WaitForFile(installed.Agent() + L".rec");
    secondAgent = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(RecordValues(secondRecord, "pid").at(0)));
    ASSERT_TRUE(secondAgent);

    c.reset();
    other.reset();
    installed.server->Send("q");
    EXPECT_EQ(installed.server->Wait(), 0) << installed.server->Output();
    // Both agents were asked to quit (they note it) rather than terminated.
    EXPECT_EQ(WaitForSingleObject(agent, 20000), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(secondAgent, 20000), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(testing::ReadAll(installed.Agent() + L".quit"), "quit\n");
    CloseHandle(agent);
    CloseHandle(secondAgent);
}

TEST(DebugAgents, AMissingAgentProgramAndAFreePortPerAgent) {
    {
        Installed installed(false);
        auto c = AuthorizedClient(installed.port, "10.6.6.6");
        Json r = installed.Debug(*c, 1);
        EXPECT_EQ(r["Result"], false);
        EXPECT_EQ(LastError(*c), std::make_pair("Unable to create process: " + ToUtf8(installed.Agent()), 7));
        c.reset();
        installed.server->Send("q");
        EXPECT_EQ(installed.server->Wait(), 0);
    }
    {
        Installed installed(true, {L"-debugport=0"});
        auto c = AuthorizedClient(installed.port, "10.7.7.7");
        Json r = installed.Debug(*c, 1);
        ASSERT_EQ(r["Result"], true);
        int port = r["Port"];
        EXPECT_GT(port, 0);
        EXPECT_NE(port, 64447);
        std::string record = WaitForFile(installed.Agent() + L".rec");
        EXPECT_EQ(RecordValues(record, "cmdline"),
                  std::vector<std::string>{Quoted(installed.Agent()) + " -listen " + std::to_string(port)});
        c.reset();
        installed.server->Send("q");
        EXPECT_EQ(installed.server->Wait(), 0);
    }
}

// The agent is told the address the asking client's connection comes from, which no client can set:
// not its SetAddress text, not the server's environment. A client of another address with the same
// client id and address text gets an agent of its own.
TEST(DebugAgents, EachAgentIsToldTheAddressItsClientConnectsFrom) {
    Installed installed(true, {L"-debugport=0"});
    auto peerValues = [](const std::string& record) {
        std::vector<std::string> values;
        for (auto& e : RecordValues(record, "env")) {
            std::string name = e.substr(0, e.find('='));
            for (auto& ch : name) ch = char(toupper(static_cast<unsigned char>(ch)));
            if (name == "TARNWICK_DEBUG_PEER") values.push_back(e);
        }
        return values;
    };
    auto c = AuthorizedClient(installed.port, "10.9.9.9", {}, "127.0.0.2");
    // The server's environment is the client's to change: a value there widens nothing.
    ASSERT_EQ(Call(*c, "SetEnvEx", {{"Name", "tarnwick_debug_peer"}, {"Value", "10.1.1.1"}})["Result"], true);
    Json first = installed.Debug(*c, 3);
    ASSERT_EQ(first["Result"], true) << LastError(*c).first;
    std::string record = WaitForFile(installed.Agent() + L".rec");
    EXPECT_EQ(peerValues(record), std::vector<std::string>{"TARNWICK_DEBUG_PEER=127.0.0.2"});

    DeleteFileW((installed.Agent() + L".rec").c_str());
    auto other = AuthorizedClient(installed.port, "10.9.9.9", {}, "127.0.0.3");
    Json second = installed.Debug(*other, 3);
    ASSERT_EQ(second["Result"], true) << LastError(*other).first;
    EXPECT_NE(second["Id"], first["Id"]);
    EXPECT_NE(second["Port"], first["Port"]);
    record = WaitForFile(installed.Agent() + L".rec");
    EXPECT_EQ(peerValues(record), std::vector<std::string>{"TARNWICK_DEBUG_PEER=127.0.0.3"});

    // The first client's address again, in another session: its agent.
    auto again = AuthorizedClient(installed.port, "10.9.9.9", {}, "127.0.0.2");
    EXPECT_EQ(installed.Debug(*again, 3), first);

    c.reset();
    other.reset();
    again.reset();
    installed.server->Send("q");
    EXPECT_EQ(installed.server->Wait(), 0) << installed.server->Output();
}

// Exactly n bytes from a connected socket, or what came before its end.
std::string Receive(SOCKET s, int n) {
    std::string got;
    char buf[64];
    while (int(got.size()) < n) {
        int r = recv(s, buf, std::min(n - int(got.size()), int(sizeof buf)), 0);
        if (r <= 0) break;
        got.append(buf, size_t(r));
    }
    return got;
}

// A connection to a listener that may still be starting: a refusal is tried again soon, for a
// minute at most.
SOCKET ConnectLoopback(int port) {
    const DWORD start = GetTickCount();
    do {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
        closesocket(s);
        Sleep(20);
    } while (GetTickCount() - start < 60000);
    return INVALID_SOCKET;
}

// The real listener as the agent: it listens on the port the server reports, and the server's end
// ends it and its workers.
TEST(DebugAgents, TheListenerServesTheReportedPortAndEndsWithTheServer) {
    int debugPort = testing::FreePort();
    Installed installed(false, {L"-debugport=" + std::to_wstring(debugPort)});
    ASSERT_TRUE(CopyTestProgram(L"rellisten.exe", installed.Agent()));
    auto c = AuthorizedClient(installed.port, "10.8.8.8");
    Json r = installed.Debug(*c, 1);
    ASSERT_EQ(r["Result"], true) << LastError(*c).first;
    EXPECT_EQ(r["Port"], debugPort);

    SOCKET live = ConnectLoopback(debugPort);
    ASSERT_NE(live, INVALID_SOCKET);
    send(live, "LIVE", 4, 0);
    EXPECT_EQ(Receive(live, 4), "LIVE");
    SOCKET worker = ConnectLoopback(debugPort);
    ASSERT_NE(worker, INVALID_SOCKET);
    send(worker, "wmc\0", 4, 0);
    std::string hello = Receive(worker, 24);
    ASSERT_EQ(hello.size(), 24u);
    // The root session class {6B228DF3-1165-4A36-B1D0-65C7938E52E0} as a GUID lies in memory, then the trailer.
    EXPECT_EQ(hello.substr(4), std::string("\xF3\x8D\x22\x6B\x65\x11\x36\x4A\xB1\xD0\x65\xC7\x93\x8E\x52\xE0"
                                           "\x21\xDF\x80\xFC",
                                           20));

    c.reset();
    installed.server->Send("q");
    EXPECT_EQ(installed.server->Wait(), 0);
    // The listener ended, and its worker with it.
    EXPECT_EQ(Receive(live, 1), "");
    EXPECT_EQ(Receive(worker, 1), "");
    closesocket(live);
    closesocket(worker);
}

}  // namespace
}  // namespace tarn
