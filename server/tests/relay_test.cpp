// Debugger relays against the real server, with a stand-in debugger that speaks prompt-framed text.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "debugger_relays.h"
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
using testing::ServerProcess;
using testing::TempDir;

const wchar_t kPeer[] = L"tarn_test_debugger.exe";

// A relay in this process: its reply buffer and its log.
TEST(RelayObject, ReplyBufferGrowsForALongReplyAndShrinksAfterItAndTheLogHasBothDirections) {
    TempDir dir;
    ASSERT_TRUE(CopyTestProgram(kPeer, dir.Path() + L"peer.exe"));
    SetEnvironmentVariableW(L"GDB_DEBUG", L"1");
    SetEnvironmentVariableW(L"GDB_OUTDIR", (dir.Path() + L"logs").c_str());
    {
        TGDBKernel relay(dir.Path() + L"peer.exe", L"");
        ASSERT_TRUE(relay.Start(false)) << ToUtf8(relay.GetLastError(false));
        EXPECT_EQ(relay.GetEndOfLineMarker(), L"(gdb) \r\n");
        std::wstring reply;
        ASSERT_TRUE(relay.GetReply(reply));
        EXPECT_EQ(relay.ReplyBufferSize(), 2048u);
        ASSERT_TRUE(relay.SendRequest(L"long 9000"));
        ASSERT_TRUE(relay.GetReply(reply));
        EXPECT_EQ(reply.size(), 9000u);
        EXPECT_EQ(relay.ReplyBufferSize(), 10240u);  // grown in steps of 2048, kept up to 10240 bytes
        ASSERT_TRUE(relay.SendRequest(L"long 20000"));
        ASSERT_TRUE(relay.GetReply(reply));
        EXPECT_EQ(reply.size(), 20000u);
        EXPECT_EQ(relay.ReplyBufferSize(), 2048u);
        ASSERT_TRUE(relay.SendRequest(L"echo logged"));
        ASSERT_TRUE(relay.GetReply(reply));
        relay.Log(L"a note", true);
        // Bytes that are not UTF-8 are read in the ANSI code page.
        ASSERT_TRUE(relay.SendRequest(L"ansi"));
        ASSERT_TRUE(relay.GetReply(reply));
        EXPECT_EQ(reply, FromAnsi("\xE4\xFC") + L"\r\n");
    }
    SetEnvironmentVariableW(L"GDB_DEBUG", nullptr);
    SetEnvironmentVariableW(L"GDB_OUTDIR", nullptr);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir.Path() + L"logs\\gdb_*.log").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    std::string log = testing::ReadAll(dir.Path() + L"logs\\" + found.cFileName);
    EXPECT_NE(log.find("echo logged\r\nlogged\r\n(gdb) \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("a note\r\n"), std::string::npos);
}

// lldb's replies may end without a prompt: what was collected comes back once the debugger has been
// quiet for five seconds. (This test takes those five seconds.)
TEST(RelayObject, AnLldbReplyWithoutPromptEndsWhenTheDebuggerIsQuiet) {
    TempDir dir;
    ASSERT_TRUE(CopyTestProgram(kPeer, dir.Path() + L"lldb.exe"));
    TLLDBKernel relay(dir.Path() + L"lldb.exe", L"");
    ASSERT_TRUE(relay.Start(true));
    EXPECT_TRUE(relay.IsLLDB());
    EXPECT_EQ(relay.GetEndOfLineMarker(), L"(gdb)\r\n");
    std::wstring reply;
    ASSERT_TRUE(relay.GetReply(reply));
    ASSERT_TRUE(relay.SendRequest(L"noprompt no prompt follows"));
    ASSERT_TRUE(relay.GetReply(reply));
    EXPECT_EQ(reply, L"no prompt follows\r\n");
    // The gdb relay has no such rule: the same text and a later prompt make one reply.
    TGDBKernel gdb(dir.Path() + L"lldb.exe", L"");
    ASSERT_TRUE(gdb.Start(false));
    ASSERT_TRUE(gdb.GetReply(reply));
    ASSERT_TRUE(gdb.SendRequest(L"noprompt first"));
    ASSERT_TRUE(gdb.SendRequest(L"echo second"));
    ASSERT_TRUE(gdb.GetReply(reply));
    EXPECT_EQ(reply, L"first\r\nsecond\r\n");
}

// A server whose current directory holds "gdb.exe" (the stand-in), which the relays start when no
// debugger program is named.
class Relays : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopyTestProgram(kPeer, dir_.Path() + L"gdb.exe"));
        port_ = testing::FreePort();
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::wstring>{L"-password=pw", L"-port=" + std::to_wstring(port_),
                                      L"-scratchdir=" + dir_.Path() + L"scratch"},
            L"", dir_.Path());
        ASSERT_TRUE(server_->WaitFor("\r\n>")) << server_->Output();
        client_ = AuthorizedClient(port_, "10.2.2.2");
    }
    void TearDown() override {
        client_.reset();
        if (!stopped_) {
            server_->Send("q");
            EXPECT_EQ(server_->Wait(), 0) << server_->Output();
        }
    }

    Json Start(const std::string& launcher, bool lldb) {
        return Call(*client_, "GDBStart", {{"LauncherPath", launcher}, {"PrepCommandId", 0}, {"LLDBKernel", lldb}});
    }
    bool Send(int id, const std::string& request) {
        return Call(*client_, "GDBSendRequest", {{"Id", id}, {"Request", request}})["Result"] == true;
    }
    // The reply, or "<failed>" when GDBGetReply failed.
    std::string Reply(int id) {
        Json r = Call(*client_, "GDBGetReply", {{"Id", id}});
        return r["Result"] == true ? r["Reply"].get<std::string>() : "<failed>";
    }
    std::string Ask(int id, const std::string& request) { return Send(id, request) ? Reply(id) : "<not sent>"; }
    std::pair<std::string, int> RelayError(int id, bool read) {
        Json r = Call(*client_, "GDBGetLastError", {{"Id", id}, {"ReadError", read}});
        return {r["Result"], r["ErrorCode"]};
    }

    platform::SocketLibrary sockets_;
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<platform::rpc::Client> client_;
    bool stopped_ = false;
};

TEST_F(Relays, GdbAndLldbRelaysStartTheirDebuggerAndFrameReplies) {
    const std::string cwd = ToUtf8(dir_.Path().substr(0, dir_.Path().size() - 1));
    Json gdb = Start("", false);
    ASSERT_EQ(gdb["Result"], true) << LastError(*client_).first;
    EXPECT_EQ(gdb["Capabilities"], 387);
    const int id = gdb["Id"];
    EXPECT_GE(id, 0);
    EXPECT_EQ(Reply(id), "started \"gdb.exe\" --nw --nx  --interpreter=mi2 in " + cwd + "\r\n");

    Json lldb = Start("", true);
    ASSERT_EQ(lldb["Result"], true);
    EXPECT_EQ(lldb["Capabilities"], 33155);
    const int lldbId = lldb["Id"];
    EXPECT_EQ(lldbId, id + 1);  // ids follow each other
    EXPECT_EQ(Reply(lldbId), "started \"gdb.exe\" --interpreter in " + cwd + "\r\n");

    // A named debugger program is a gdb relay whatever LLDBKernel says, started in its own directory.
    TempDir other;
    ASSERT_TRUE(CopyTestProgram(kPeer, other.Path() + L"mygdb.exe"));
    Json named = Start(ToUtf8(other.Path() + L"mygdb.exe"), true);
    ASSERT_EQ(named["Result"], true);
    EXPECT_EQ(named["Capabilities"], 387);
    EXPECT_EQ(Reply(named["Id"]), "started \"" + ToUtf8(other.Path()) + "mygdb.exe\" --nw --nx  --interpreter=mi2 in " +
                                      ToUtf8(other.Path().substr(0, other.Path().size() - 1)) + "\r\n");
    EXPECT_EQ(Call(*client_, "GDBStop", {{"Id", named["Id"]}})["Result"], true);

    const std::string twenty = [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += char('a' + i % 26);
        return s;
    }();
    for (int relay : {id, lldbId}) {
        EXPECT_EQ(Ask(relay, "echo hello"), "hello\r\n");
        EXPECT_EQ(Ask(relay, "split one two three four"), "one two three four\r\n");
        EXPECT_EQ(Ask(relay, "long 20000"), twenty);
        EXPECT_EQ(Ask(relay, "echo after a long one"), "after a long one\r\n");
        EXPECT_EQ(Ask(relay, "stderr on the error output"), "on the error output\r\n");
        EXPECT_EQ(Ask(relay, "utf8"), "\xC3\xA4\xE2\x82\xAC\r\n");
    }
    // Output after a prompt within the same read keeps the relay reading, up to the final prompt.
    EXPECT_EQ(Ask(id, "afterprompt"), "a\r\n(gdb) \r\nb\r\n");
    EXPECT_EQ(Ask(lldbId, "afterprompt"), "a\r\n(gdb)\r\nb\r\n");

    EXPECT_EQ(Call(*client_, "GDBLog", {{"Id", id}, {"Value", "note"}, {"IncludeCRLF", true}})["Result"], true);
    EXPECT_EQ(Call(*client_, "GDBInterrupt", {{"Id", id}, {"Pid", 1}})["Result"], true);
    EXPECT_EQ(RelayError(id, false), std::make_pair(std::string(), 16));

    EXPECT_EQ(Call(*client_, "GDBStop", {{"Id", id}})["Result"], true);
    EXPECT_EQ(Call(*client_, "GDBStop", {{"Id", lldbId}})["Result"], true);
    EXPECT_FALSE(Send(id, "echo gone"));
    EXPECT_EQ(LastError(*client_).first, "Invalid GDB kernel id: " + std::to_string(id));
}

TEST_F(Relays, ErrorsAndIdsThatAreNotThere) {
    Json missing = Start("C:\\no\\such\\gdb.exe", false);
    EXPECT_EQ(missing["Result"], false);
    EXPECT_EQ(LastError(*client_), std::make_pair(std::string("Could not find program, 'C:\\no\\such\\gdb.exe'"), 7));

    // An unknown id changes the text of the last error, not its number.
    struct Case {
        const char* method;
        Json params;
    } calls[] = {
        {"GDBStop", {{"Id", 99999}}},
        {"GDBInterrupt", {{"Id", 99999}, {"Pid", 0}}},
        {"GDBLog", {{"Id", 99999}, {"Value", "v"}, {"IncludeCRLF", false}}},
        {"GDBTerminate", {{"Id", 99999}, {"Pid", 0}}},
        {"GDBSendRequest", {{"Id", 99999}, {"Request", "echo"}}},
        {"GDBGetReply", {{"Id", 99999}}},
    };
    for (auto& k : calls) {
        EXPECT_EQ(Call(*client_, k.method, k.params)["Result"], false) << k.method;
        EXPECT_EQ(LastError(*client_), std::make_pair(std::string("Invalid GDB kernel id: 99999"), 7)) << k.method;
    }
    // For an unknown id GDBGetLastError hands back the session's last error, always with 16.
    EXPECT_EQ(RelayError(99999, true), std::make_pair(std::string("Invalid GDB kernel id: 99999"), 16));

    // A debugger that ends: the reply wait fails instead of waiting for output that never comes.
    Json gdb = Start("", false);
    const int id = gdb["Id"];
    Reply(id);
    ASSERT_TRUE(Send(id, "exit 0"));
    EXPECT_EQ(Reply(id), "<failed>");
    EXPECT_EQ(RelayError(id, true), std::make_pair(std::string("process exited"), 16));
    EXPECT_EQ(Call(*client_, "GDBStop", {{"Id", id}})["Result"], true);
}

TEST_F(Relays, TerminateEndsOnlyTheDebuggersOwnProcesses) {
    Json gdb = Start("", false);
    const int id = gdb["Id"];
    Reply(id);
    std::string reply = Ask(id, "spawn");
    ASSERT_EQ(reply.rfind("pid=", 0), 0u) << reply;
    DWORD child = std::stoul(reply.substr(4));
    HANDLE childHandle = OpenProcess(SYNCHRONIZE, FALSE, child);
    ASSERT_TRUE(childHandle);

    // A process the debugger did not start (this test program) is left alone.
    EXPECT_EQ(Call(*client_, "GDBTerminate", {{"Id", id}, {"Pid", int(GetCurrentProcessId())}})["Result"], false);
    EXPECT_EQ(RelayError(id, false).first,
              "Process " + std::to_string(GetCurrentProcessId()) + " was not started by this debugger");
    EXPECT_EQ(Call(*client_, "GDBTerminate", {{"Id", id}, {"Pid", -1}})["Result"], true);
    EXPECT_EQ(WaitForSingleObject(childHandle, 0), DWORD(WAIT_TIMEOUT));

    EXPECT_EQ(Call(*client_, "GDBTerminate", {{"Id", id}, {"Pid", int(child)}})["Result"], true);
    EXPECT_EQ(WaitForSingleObject(childHandle, 20000), DWORD(WAIT_OBJECT_0));
    CloseHandle(childHandle);
}

TEST_F(Relays, TheAndroidLauncherGetsItsInterruptPipe) {
    ASSERT_TRUE(CopyTestProgram(kPeer, dir_.Path() + L"androidgdb.exe"));
    Json started = Start(ToUtf8(dir_.Path() + L"androidgdb.exe"), false);
    ASSERT_EQ(started["Result"], true) << LastError(*client_).first;
    EXPECT_EQ(started["Capabilities"], 387 + 8192);
    const int id = started["Id"];
    // The launcher's first words and its answer to the start byte come in one reply or in two.
    std::string replies = Reply(id);
    if (replies.find("pipe started\r\n") == std::string::npos || replies.find("androidgdb.exe") == std::string::npos)
        replies += Reply(id);
    EXPECT_NE(replies.find("androidgdb.exe\" --nw --nx  --interpreter=mi2 -pipestop in "), std::string::npos)
        << replies;
    EXPECT_NE(replies.find("pipe started\r\n"), std::string::npos) << replies;
    EXPECT_EQ(Call(*client_, "GDBInterrupt", {{"Id", id}, {"Pid", 0}})["Result"], true);
    EXPECT_EQ(Reply(id), "interrupted\r\n");
    EXPECT_EQ(RelayError(id, false).first, "");
    // Terminate leaves everything alone for the Android launcher.
    EXPECT_EQ(Call(*client_, "GDBTerminate", {{"Id", id}, {"Pid", int(GetCurrentProcessId())}})["Result"], true);
    EXPECT_EQ(Call(*client_, "GDBStop", {{"Id", id}})["Result"], true);
}

TEST_F(Relays, QuitEndsAWaitingReplyAndTheServer) {
    Json gdb = Start("", false);
    const int id = gdb["Id"];
    Reply(id);
    ASSERT_TRUE(Send(id, "silent"));
    auto waiter = AuthorizedClient(port_, "10.3.3.3");
    platform::rpc::Reply waited;
    std::thread t([&] { waited = waiter->Call("TServerMethods.GDBGetReply", {{"Id", id}}); });
    Sleep(200);  // the call is waiting for output that does not come
    server_->Send("q");
    EXPECT_EQ(server_->Wait(), 0) << server_->Output();
    stopped_ = true;
    t.join();
    // The reply may still have made it out before the connection was closed: then it is a failure.
    if (waited.ok) {
        EXPECT_EQ(waited.result["Result"], false);
    }
}

}  // namespace
}  // namespace tarn
