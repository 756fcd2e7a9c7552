// The listener with its process-control core, started by the shared-memory client as the root
// kernel starts it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "ShMemProbe.h"
#include "StandInRegistration.h"

namespace {

using pcntrlprobe::hasLine;
using pcntrlprobe::runCoreProbe;
using pcntrlprobe::ShMemStandIn;
using pcntrlprobe::standInBin;
using pcntrlprobe::startedPid;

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

TEST_F(ShMemStandIn, EachFailedConnectionStepRefusesTheStartAndIsNamedAsDoesAFailedCreation) {
    struct Case {
        const char* failing;
        const char* text;
    };
    const Case cases[] = {
        {"CreateDebuggingInterfaceFromVersion", "createdebugginginterfacefromversion failed!"},
        {"Initialize", "CorDebug init failed"},
        {"SetManagedHandler", "SetManageHandler failed"},
        // Connected, but the program cannot be started.
        {"CreateProcess", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        play(std::string(R"({"fail": [")") + c.failing + R"("]})");
        std::string out = runCoreProbe("shared start:3:-1:" + standInBin() + "standin_debuggee.exe 3:3:0 init destruct",
                                       standInBin());
        EXPECT_TRUE(hasLine(out, "start e0000001 -1 no handle")) << out;
        // Nothing is listed for the debuggee.
        EXPECT_TRUE(hasLine(out, "reply 00000003 e0000009 00000000 00000000")) << out;
        if (c.text) {
            EXPECT_TRUE(hasLine(out, c.text)) << out;
        }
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

TEST_F(ShMemStandIn, AttachAsksTheRuntimeForAManagedOnlyAttach) {
    play(R"({"processes": []})");
    DWORD self = GetCurrentProcessId();
    std::string out = runCoreProbe("shared start:3:" + std::to_string(self) + ":x init destruct", standInBin());
    EXPECT_TRUE(hasLine(out, "start 00000000 " + std::to_string(self) + " handle")) << out;
    EXPECT_NE(runtimeLog().find("DebugActiveProcess " + std::to_string(self) + " 0\nGetHandle\n"), std::string::npos)
        << runtimeLog();
}

// The launcher starts the program in the worker's own directory and environment, hands it to the
// runtime once it loads the runtime library, and lets it run on.
TEST_F(ShMemStandIn, TheLauncherHandsAProgramLoadingTheRuntimeToTheRuntime) {
    play(R"({"processes": []})");
    std::string record = tempName("record.txt");
    DeleteFileA(record.c_str());
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_RECORD", record.c_str());
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_LOAD_RUNTIME", "1");
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_MS", "4000");
    std::string out = runCoreProbe("shared start:3:-2:" + standInBin() + "standin_debuggee.exe wait:3000 init destruct",
                                   standInBin());
    for (const char* name : {"STANDIN_DEBUGGEE_RECORD", "STANDIN_DEBUGGEE_LOAD_RUNTIME", "STANDIN_DEBUGGEE_MS"})
        SetEnvironmentVariableA(name, nullptr);
    int osPid = startedPid(out);
    ASSERT_GT(osPid, 0) << out;
    // The worker has ended; the program goes on.
    HANDLE program = OpenProcess(SYNCHRONIZE, FALSE, DWORD(osPid));
    ASSERT_TRUE(program) << "the program ended with the worker";
    bool handedOver = false;
    for (int i = 0; i < 100 && !handedOver; ++i) {
        handedOver = runtimeLog().find("DebugActiveProcess " + std::to_string(osPid) + " 0\n") != std::string::npos;
        if (!handedOver) Sleep(50);
    }
    EXPECT_TRUE(handedOver) << runtimeLog();
    EXPECT_EQ(WaitForSingleObject(program, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(program, 20000), DWORD(WAIT_OBJECT_0));
    CloseHandle(program);
    std::ifstream in(record, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(record.c_str());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::string dir = standInBin();
    dir.pop_back();
    EXPECT_NE(text.find("command line: \"" + standInBin() + "standin_debuggee.exe\" a;b\n"), std::string::npos) << text;
    EXPECT_NE(text.find("directory: " + dir + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("environment: A=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("runtime: loaded\n"), std::string::npos) << text;
}

// A program the launcher started is one the worker started: when the client goes without DESTRUCT,
// the worker ends it, also after it was handed to the runtime (whose Terminate the stand-in only
// logs for a program it did not start, so it fails here and the worker ends the program itself).
TEST_F(ShMemStandIn, AProgramTheLauncherStartedEndsWhenTheClientGoes) {
    play(R"({"processes": [], "fail": ["Terminate"]})");
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_LOAD_RUNTIME", "1");
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_MS", "60000");
    std::string out =
        runCoreProbe("shared start:3:-2:" + standInBin() + "standin_debuggee.exe wait:3000", standInBin());
    for (const char* name : {"STANDIN_DEBUGGEE_LOAD_RUNTIME", "STANDIN_DEBUGGEE_MS"})
        SetEnvironmentVariableA(name, nullptr);
    int osPid = startedPid(out);
    ASSERT_GT(osPid, 0) << out;
    HANDLE program =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, DWORD(osPid));
    if (!program) {
        // Already gone with the worker: the id names no process any more.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        return;
    }
    EXPECT_EQ(WaitForSingleObject(program, 20000), DWORD(WAIT_OBJECT_0)) << "the program outlived its client";
    DWORD code = 0;
    GetExitCodeProcess(program, &code);
    EXPECT_EQ(code, 66u);
    if (code == STILL_ACTIVE) TerminateProcess(program, 99);
    CloseHandle(program);
}

TEST_F(ShMemStandIn, EnumProcsListsThePublishersManagedProcesses) {
    play(R"({"processes": [{"id": 4242, "name": "Calc.exe"}, {"id": 4343, "name": "Web.exe", "managed": false}]})");
    StandInClasses classes(standInBin() + "mscoree.dll");
    ASSERT_TRUE(classes.registered());
    std::string out = runCoreProbe("shared enum destruct", standInBin());
    EXPECT_TRUE(hasLine(out, "procs 00000000 2")) << out;
    EXPECT_TRUE(hasLine(out, "proc 4242 Calc.exe 1")) << out;
    EXPECT_TRUE(hasLine(out, "proc 4343 Web.exe 0")) << out;
    // Managed processes only.
    EXPECT_NE(runtimeLog().find("EnumProcesses 1\n"), std::string::npos) << runtimeLog();
}

}  // namespace
