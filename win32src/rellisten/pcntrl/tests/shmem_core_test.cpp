// The listener with its process-control core, started by the shared-memory client as the root
// kernel starts it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "ChildProgram.h"

namespace {

// Runs the probe, which is beside the installed listener, and answers what it printed.
// The server the probe starts inherits the output file and may hold it a little longer: each run
// writes a file of its own.
std::string runCoreProbe(const std::string& arg, const std::string& dir = testchild::binDir()) {
    static int probeRuns = 0;
    char tempDir[MAX_PATH];
    GetTempPathA(MAX_PATH, tempDir);
    std::string outPath = std::string(tempDir) + "pcntrl_core_probe_" + std::to_string(GetCurrentProcessId()) + "_" +
                          std::to_string(++probeRuns) + ".txt";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return "no output file";
    testchild::ChildStart start;
    start.cmd = "\"" + dir + "pcntrl_core_probe.exe\" " + arg;
    start.dir = dir;
    start.out = out;
    start.err = out;
    start.waitMs = 120000;
    start.endWhenLate = true;
    testchild::ChildOutcome outcome = testchild::startChild(start);
    CloseHandle(out);
    std::ifstream in(outPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(outPath.c_str());
    if (!outcome.ended) return "probe did not end";
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

TEST(ShMemCore, InitIsAnsweredWithItsCodeAndThreeZeroWords) {
    EXPECT_EQ(runCoreProbe("init"), "init ok\nreply 00000001 00000000 00000000 00000000\n");
}

TEST(ShMemCore, DestructEndsTheWorkerWithMinusOne) {
    EXPECT_EQ(runCoreProbe("destruct"), "init ok\ngone 4294967295\n");
}

// The worker ends through its assertion report, on its standard error: exit code the report's
// line, never -1 or 0.
TEST(ShMemCore, CodesThatAreNoCommandEndTheWorkerWithoutReply) {
    for (std::string code : {"0", "22", "26", "38", "43"}) {
        for (std::string arg : {code, "shared " + code}) {
            std::string out = runCoreProbe(arg);
            unsigned exitCode = 0;
            size_t gone = out.rfind("gone ");
            ASSERT_NE(out.find("init ok\n"), std::string::npos) << arg << ": " << out;
            ASSERT_NE(gone, std::string::npos) << arg << ": " << out;
            ASSERT_EQ(std::sscanf(out.c_str() + gone, "gone %u", &exitCode), 1) << arg << ": " << out;
            EXPECT_NE(exitCode, 0u) << arg;
            EXPECT_NE(exitCode, 0xFFFFFFFFu) << arg;
            EXPECT_EQ(out.find("reply"), std::string::npos) << arg;
            if (arg != code) {
                EXPECT_NE(out.find("dispatch: unrecognized command op"), std::string::npos) << arg << ": " << out;
            }
        }
    }
}

// A client racing a debuggee's exit names a process that is gone: each command is read whole and
// refused (a function breakpoint is answered with id 0), and the worker serves the next command.
TEST(ShMemCore, CommandsNamingAGoneDebuggeeAreRefusedAndTheWorkerServesOn) {
    struct Case {
        const char* command;
        const char* reply;
    };
    const Case cases[] = {
        {"3:99:0", "reply 00000003 e0000009 00000000 00000000"},                     // CONTINUE
        {"5:99", "reply 00000005 e0000009 00000000 00000000"},                       // PROC_STOP
        {"6:99", "reply 00000006 e0000009 00000000 00000000"},                       // PROC_TERMINATE
        {"15:99", "reply 0000000f e0000009 00000000 00000000"},                      // PROC_DETACH
        {"31:99:1", "reply 0000001f e0000009 00000000 00000000"},                    // MODULE_PATH
        {"32:99:1:0x01000001", "reply 00000020 e0000009 00000000 00000000"},         // MODULE_RESOLVE_TYPEREF
        {"33:99:1:0x04000001", "reply 00000021 e0000009 00000000 00000000"},         // GET_FIELD_ATTR
        {"39:99:1", "reply 00000027 e0000009 00000000 00000000"},                    // ARRAY_GET_DIMS
        {"42:99:1", "reply 0000002a e0000009 00000000 00000000"},                    // APP_DOM_INFO
        {"7:99:1:0x06000001:0:1:1:0", "reply 00000007 00000000 00000000 00000000"},  // PROC_FUNC_BKPT
    };
    std::string args, expected = "init ok\n";
    for (const Case& c : cases) {
        args += std::string(c.command) + " ";
        expected += std::string(c.reply) + "\n";
    }
    EXPECT_EQ(runCoreProbe(args + "init"), expected + "reply 00000001 00000000 00000000 00000000\n");
}

std::string standInBin() { return testchild::binDir() + "standin\\"; }

bool hasLine(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

// Without a runtime a start is refused, the failed step is named on standard error, and the worker
// serves on.
TEST(ShMemCore, WithoutARuntimeAStartIsRefusedAndTheWorkerServesOn) {
    std::string out = runCoreProbe("shared start:3:-1:" + standInBin() + "standin_debuggee.exe enum init destruct");
    EXPECT_TRUE(hasLine(out, "start e0000001 -1 no handle")) << out;
    EXPECT_TRUE(hasLine(out, "mscoree.dll load failed!")) << out;
    EXPECT_TRUE(hasLine(out, "procs 00000000 0")) << out;
    EXPECT_TRUE(hasLine(out, "reply 00000001 00000000 00000000 00000000")) << out;
    EXPECT_TRUE(hasLine(out, "gone 4294967295")) << out;
}

// The stand-in runtime as the listener loads it, told by a description file.
class ShMemStandIn : public testing::Test {
protected:
    void play(const std::string& description) {
        std::ofstream(descriptionPath, std::ios::binary) << description;
        SetEnvironmentVariableA("STANDIN_RUNTIME", descriptionPath.c_str());
        SetEnvironmentVariableA("STANDIN_RUNTIME_LOG", logPath.c_str());
        DeleteFileA(logPath.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableA("STANDIN_RUNTIME", nullptr);
        SetEnvironmentVariableA("STANDIN_RUNTIME_LOG", nullptr);
        DeleteFileA(descriptionPath.c_str());
        DeleteFileA(logPath.c_str());
    }
    std::string runtimeLog() const {
        std::ifstream in(logPath, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
    std::string tempName(const char* what) const {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        return std::string(dir) + "pcntrl_standin_" + what + "_" + std::to_string(GetCurrentProcessId());
    }
    std::string descriptionPath = tempName("description.json");
    std::string logPath = tempName("log.txt");
};

TEST_F(ShMemStandIn, EachFailedConnectionStepRefusesTheStartAndIsNamed) {
    struct Case {
        const char* failing;
        const char* text;
    };
    const Case cases[] = {
        {"CreateDebuggingInterfaceFromVersion", "createdebugginginterfacefromversion failed!"},
        {"Initialize", "CorDebug init failed"},
        {"SetManagedHandler", "SetManageHandler failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        play(std::string(R"({"fail": [")") + c.failing + R"("]})");
        std::string out =
            runCoreProbe("shared start:3:-1:" + standInBin() + "standin_debuggee.exe init destruct", standInBin());
        EXPECT_TRUE(hasLine(out, "start e0000001 -1 no handle")) << out;
        EXPECT_TRUE(hasLine(out, c.text)) << out;
        EXPECT_TRUE(hasLine(out, "gone 4294967295")) << out;
    }
}

TEST_F(ShMemStandIn, TheRuntimeStartsTheProgramWithArgumentsCutAtTheFirstSemicolon) {
    play(R"({"processes": []})");
    std::string debuggee = standInBin() + "standin_debuggee.exe";
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_MS", "2000");
    std::string out = runCoreProbe("shared start:3:-1:" + debuggee + " init destruct", standInBin());
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_MS", nullptr);
    unsigned rc = 1;
    int osPid = -1;
    char handle[16] = "";
    size_t at = out.find("start ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "start %x %d %15s", &rc, &osPid, handle), 3) << out;
    EXPECT_EQ(rc, 0u);
    EXPECT_GT(osPid, 0);
    EXPECT_STREQ(handle, "handle");
    std::string log = runtimeLog();
    EXPECT_NE(log.find("CreateDebuggingInterfaceFromVersion 3 v2.0.50727\nInitialize\nSetManagedHandler\n"),
              std::string::npos)
        << log;
    // A new console, and the environment block as UTF-16.
    EXPECT_NE(log.find("CreateProcess \"" + debuggee + "\" a flags 0x410\n"), std::string::npos) << log;
}

}  // namespace
