// Running programs: the runner's waiting and captured output in-process, and Run, the environment
// methods and SetSDKPath against the real server, with a program that records how it was started.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "memory_console.h"
#include "process_runner.h"
#include "server_configuration.h"
#include "server_container.h"
#include "server_methods.h"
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

const wchar_t kRecorder[] = L"tarn_test_recorder.exe";

std::string U(const std::wstring& text) { return ToUtf8(text); }
std::wstring WithoutSlash(std::wstring dir) {
    if (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
    return dir;
}

TEST(ProcessRunner, WaitedProgramsReportTheirExitCodeWithTheirErrorOutput) {
    TempDir dir;
    std::wstring fail = dir.Path() + L"fail.exe", big = dir.Path() + L"big.exe";
    ASSERT_TRUE(CopyTestProgram(kRecorder, fail));
    ASSERT_TRUE(CopyTestProgram(kRecorder, big));

    TRunOptions options;
    options.program = fail;
    options.wait = true;
    TRunError error;
    EXPECT_FALSE(RunProcess(options, false, error));
    EXPECT_EQ(error.number, 8);
    EXPECT_EQ(error.text, L"Unable to execute '\"" + fail + L"\" ' (Error 2)\r\nsomething went wrong\r\n");

    // More than the pipes hold on both outputs: drained while waiting, so the program ends.
    options.program = big;
    error = {};
    EXPECT_TRUE(RunProcess(options, false, error)) << error.text;
    EXPECT_EQ(error.number, 0);
}

TEST(ProcessRunner, RunAndDeleteDeletesThePutFileAlsoAfterAFailure) {
    TempDir dir;
    std::wstring fail = dir.Path() + L"fail.exe", ok = dir.Path() + L"ok.exe";
    ASSERT_TRUE(CopyTestProgram(kRecorder, fail));
    ASSERT_TRUE(CopyTestProgram(kRecorder, ok));
    TServerConfiguration config(testing::TestProgramDir() + L"tarnserver.exe");
    TServerContainer container(config);
    TServerMethods session(container, config);

    EXPECT_FALSE(session.RunAndDelete(fail));
    std::int32_t number = 0;
    EXPECT_EQ(session.GetLastError(number),
              L"Unable to execute '\"" + fail + L"\" ' (Error 2)\r\nsomething went wrong\r\n");
    EXPECT_EQ(number, 8);
    EXPECT_EQ(GetFileAttributesW(fail.c_str()), INVALID_FILE_ATTRIBUTES);

    EXPECT_TRUE(session.RunAndDelete(ok));
    EXPECT_FALSE(WaitForFile(ok + L".rec").empty());
    EXPECT_EQ(GetFileAttributesW(ok.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ProcessRunner, CommandLines) {
    struct Case {
        const wchar_t* launcher;
        const wchar_t* params;
        const wchar_t* expected;
    } cases[] = {
        {L"", L"", L"\"C:\\p\\a.exe\" "},
        {L"", L"-x y", L"\"C:\\p\\a.exe\" -x y"},
        {L"cmd /c %debuggee%", L"-x", L"cmd /c \"C:\\p\\a.exe\" -x"},
        {L"L.exe \"%debuggee%\" and %debuggee%", L"-x", L"L.exe \"C:\\p\\a.exe\" -x and %debuggee%"},
        {L"L.exe %debuggee% %debuggee%", L"", L"L.exe \"C:\\p\\a.exe\"  \"C:\\p\\a.exe\" "},
        {L"L.exe %DEBUGGEE%", L"-x", L"L.exe %DEBUGGEE% \"C:\\p\\a.exe\" -x"},
        {L"L.exe", L"-x", L"L.exe \"C:\\p\\a.exe\" -x"},
    };
    for (auto& c : cases) EXPECT_EQ(BuildCommandLine(L"C:\\p\\a.exe", c.params, c.launcher), c.expected) << c.launcher;
}

// A server with its own scratch root, and a client whose session is named "s1".
class RunMethods : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = testing::FreePort();
        server_ = std::make_unique<ServerProcess>(std::vector<std::wstring>{
            L"-password=pw", L"-port=" + std::to_wstring(port_), L"-scratchdir=" + scratch_.Path()});
        ASSERT_TRUE(server_->WaitFor("\r\n>")) << server_->Output();
        client_ = AuthorizedClient(port_, "10.1.1.1", "s1");
        session_ = scratch_.Path() + L"s1\\";
        bin_ = session_ + L"bin\\";
        std::filesystem::create_directories(bin_);
        ASSERT_TRUE(CopyTestProgram(kRecorder, bin_ + L"prog.exe"));
        ASSERT_TRUE(CopyTestProgram(kRecorder, bin_ + L"L.exe"));
    }
    void TearDown() override {
        client_.reset();
        server_->Send("q");
        EXPECT_EQ(server_->Wait(), 0) << server_->Output();
    }

    Json Run(const std::string& name, const std::string& launcher = "", const Json& env = nullptr,
             const std::string& workDir = "") {
        for (auto rec : {bin_ + L"prog.exe.rec", bin_ + L"L.exe.rec"}) DeleteFileW(rec.c_str());
        return Call(*client_, "Run",
                    {{"Dir", "bin"},
                     {"Name", name},
                     {"Params", "-x"},
                     {"WorkDir", workDir},
                     {"EnvList", env},
                     {"Launcher", launcher},
                     {"UserName", "u"},
                     {"ListenerCallback", nullptr}});
    }

    platform::SocketLibrary sockets_;
    TempDir scratch_;
    int port_ = 0;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<platform::rpc::Client> client_;
    std::wstring session_, bin_;
};

TEST_F(RunMethods, CommandLineWithAndWithoutALauncher) {
    const std::wstring prog = bin_ + L"prog.exe";
    struct Case {
        std::string launcher;
        std::wstring recordedBy;
        std::wstring commandLine;
    } cases[] = {
        {"", L"prog.exe", L"\"" + prog + L"\" -x"},
        // A launcher named without a path is found beside the program, as when that was the current
        // directory.
        {"L.exe %debuggee%", L"L.exe", L"L.exe \"" + prog + L"\" -x"},
        {"L.exe \"%debuggee%\" tail", L"L.exe", L"L.exe \"" + prog + L"\" -x tail"},
        {"L.exe", L"L.exe", L"L.exe \"" + prog + L"\" -x"},
    };
    for (auto& c : cases) {
        Json r = Run("prog.exe", c.launcher);
        ASSERT_EQ(r["Result"], true) << c.launcher << " " << LastError(*client_).first;
        EXPECT_EQ(r["CommandFile"], "");
        std::string record = WaitForFile(bin_ + c.recordedBy + L".rec");
        EXPECT_EQ(RecordValues(record, "cmdline"), std::vector<std::string>{U(c.commandLine)}) << c.launcher;
        EXPECT_EQ(RecordValues(record, "pid"), std::vector<std::string>{std::to_string(r["Pid"].get<int>())});
        EXPECT_EQ(RecordValues(record, "cwd"), std::vector<std::string>{U(WithoutSlash(bin_))});
    }
}

TEST_F(RunMethods, VerboseModePrintsTheCommandLines) {
    ASSERT_EQ(server_->Command("v"), "verbose mode enabled\r\n");
    const std::string prog = ToAnsi(bin_ + L"prog.exe");
    ASSERT_EQ(Run("prog.exe", "L.exe %debuggee%")["Result"], true);
    std::string expected =
        " command_line: \"" + prog + "\" -x\r\n>" + " command_line: \"L.exe \"" + prog + "\" -x\" \r\n>";
    EXPECT_TRUE(server_->WaitFor(expected)) << server_->Output();
}

TEST_F(RunMethods, WorkingDirectoryAndEnvironmentList) {
    std::wstring work = session_ + L"work";
    CreateDirectoryW(work.c_str(), nullptr);
    ASSERT_EQ(Run("prog.exe", "", Json::array({"ALPHA=1", "BETA=two words"}), "work")["Result"], true);
    std::string record = WaitForFile(bin_ + L"prog.exe.rec");
    EXPECT_EQ(RecordValues(record, "cwd"), std::vector<std::string>{U(work)});
    // Wine adds its own variables and the system's two to every process it starts; nothing else may come.
    std::vector<std::string> env;
    for (auto& e : RecordValues(record, "env"))
        if (e.rfind("WINE", 0) != 0 && e.rfind("SystemDrive=", 0) != 0 && e.rfind("SystemRoot=", 0) != 0)
            env.push_back(e);
    EXPECT_EQ(env, (std::vector<std::string>{"ALPHA=1", "BETA=two words"}));

    // A working directory that does not exist: the program's own.
    ASSERT_EQ(Run("prog.exe", "", nullptr, "missing")["Result"], true);
    record = WaitForFile(bin_ + L"prog.exe.rec");
    EXPECT_EQ(RecordValues(record, "cwd"), std::vector<std::string>{U(WithoutSlash(bin_))});
    EXPECT_GT(RecordValues(record, "env").size(), 2u);
}

TEST_F(RunMethods, ProgramsThatCannotBeRun) {
    EXPECT_EQ(Run("nope.exe")["Result"], false);
    EXPECT_EQ(LastError(*client_), std::make_pair("Could not find program, '" + U(bin_) + "nope.exe'", 4));

    std::ofstream(std::filesystem::path(bin_ + L"text.exe")) << "this is not a program\n";
    EXPECT_EQ(Run("text.exe")["Result"], false);
    auto [text, number] = LastError(*client_);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(text.rfind("Unable to create process: ", 0), 0u) << text;
}

TEST_F(RunMethods, EnvironmentOfTheServer) {
    EXPECT_EQ(Call(*client_, "GetEnv", {{"Name", "TARN_TEST_VARIABLE"}})["Result"], "");
    EXPECT_EQ(Call(*client_, "SetEnvEx", {{"Name", "TARN_TEST_VARIABLE"}, {"Value", "v 1"}})["Result"], true);
    EXPECT_EQ(Call(*client_, "GetEnv", {{"Name", "TARN_TEST_VARIABLE"}})["Result"], "v 1");

    Json list = Call(*client_, "GetEnvEx")["Result"];
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size() % 2, 0u);
    bool found = false;
    for (std::size_t i = 0; i < list.size(); i += 2) {
        std::string name = list[i];
        EXPECT_FALSE(name.empty() || name[0] == '=') << name;
        if (name == "TARN_TEST_VARIABLE") found = list[i + 1] == "v 1";
    }
    EXPECT_TRUE(found);

    // Programs started later without a list of their own see the change.
    ASSERT_EQ(Run("prog.exe")["Result"], true);
    auto env = RecordValues(WaitForFile(bin_ + L"prog.exe.rec"), "env");
    EXPECT_NE(std::find(env.begin(), env.end(), "TARN_TEST_VARIABLE=v 1"), env.end());
}

TEST_F(RunMethods, SetSDKPath) {
    Json r = Call(*client_, "SetSDKPath", {{"SDKPath", "nosuchdir"}, {"SDKPathEx", "in"}});
    EXPECT_EQ(r, Json({{"Result", false}, {"SDKPathEx", ""}}));
    EXPECT_EQ(LastError(*client_), std::make_pair("Directory does not exist: " + U(session_) + "nosuchdir", 5));
    r = Call(*client_, "SetSDKPath", {{"SDKPath", "bin"}, {"SDKPathEx", "in"}});
    EXPECT_EQ(r, Json({{"Result", true}, {"SDKPathEx", ""}}));
    EXPECT_EQ(Call(*client_, "SetSDKPath", {{"SDKPath", ""}, {"SDKPathEx", ""}})["Result"], true);
}

}  // namespace
}  // namespace tarn
