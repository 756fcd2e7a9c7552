// Runtime events end to end: the stand-in runtime's scripted callbacks, made in the listener the
// shared-memory client started, reach the client's window as event messages, each waiting for the
// client's CONTINUE.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ShMemProbe.h"
#include "StandInImport.h"

namespace {

using pcntrlprobe::hasLine;
using pcntrlprobe::joinedLines;
using pcntrlprobe::probeLines;
using pcntrlprobe::runCoreProbe;
using pcntrlprobe::standInBin;

// The description beside the program files its modules name.
class ShMemEvents : public pcntrlprobe::ShMemStandIn {
protected:
    ShMemEvents() { descriptionPath = standInBin() + "events_description_" + std::to_string(GetCurrentProcessId()); }
    // Runs the probe with the debuggee's path after each "start:D:P:"; the debuggees it started
    // are ended afterwards.
    std::string probe(const std::string& args) { return pcntrlprobe::runProbeOnDebuggees(args); }
    // The runtime's log lines of scripted callbacks, continues and terminations, in order.
    std::string playedLog() { return joinedLines(probeLines(runtimeLog(), {"fire ", "Continue", "Terminate"})); }
    static std::string addToken() {
        StandInImport calc(standInBin() + "Calc.exe");
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", unsigned(calc.findToken(0x06, "Add")));
        return text;
    }
};

// The debuggee's own view of its start: the arguments cut at the first ";", the worker's directory
// for an empty one, and exactly the client's environment.
TEST_F(ShMemEvents, TheRuntimeStartsTheDebuggeeInTheGivenEnvironmentAndTheWorkersDirectory) {
    play(R"({"processes": []})");
    std::string debuggee = standInBin() + "standin_debuggee.exe";
    std::string record = debuggee + ".record";
    DeleteFileA(record.c_str());
    std::string out = runCoreProbe("shared start:3:-1:" + debuggee + " destruct", standInBin());
    unsigned rc = 1;
    int pid = 0;
    size_t at = out.find("start ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "start %x %d", &rc, &pid), 2) << out;
    EXPECT_EQ(rc, 0u);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(hasLine(out, "start 00000000 " + std::to_string(pid) + " handle")) << out;
    std::string text;
    for (int i = 0; i < 200 && text.find("environment: B=2\n") == std::string::npos; ++i) {
        Sleep(50);
        std::ifstream in(record, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    }
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid))) {
        TerminateProcess(h, 9);
        WaitForSingleObject(h, 10000);
        CloseHandle(h);
    }
    DeleteFileA(record.c_str());
    std::string dir = standInBin();
    dir.pop_back();
    EXPECT_TRUE(hasLine(text, "command line: \"" + debuggee + "\" a")) << text;
    EXPECT_TRUE(hasLine(text, "directory: " + dir)) << text;
    EXPECT_TRUE(hasLine(text, "environment: A=1")) << text;
    EXPECT_TRUE(hasLine(text, "environment: B=2")) << text;
    // None of the worker's own.
    EXPECT_EQ(text.find("environment: STANDIN_RUNTIME="), std::string::npos) << text;
}

// Calc.exe and Lib.dll in domain 1 (and a domain 256), thread 501 with the thread's chain as given.
std::string startedCalc(const std::string& chains, const std::string& script) {
    return R"({"processes": [{"start": true, "name": "Calc.exe",
      "domains": [{"id": 1, "name": "Calc.exe"}, {"id": 256, "name": "Far"}],
      "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1},
                  {"name": "C:\\app\\Lib.dll", "file": "Lib.dll", "base": 268435456, "domain": 1}],
      "threads": [{"id": 501, "chains": )" +
           chains + R"(}], "script": )" + script + "}]}";
}

const char* const withChain = R"([[{"module": "C:\\app\\Calc.exe", "method": "Add"}]])";

TEST_F(ShMemEvents, EachCallbackArrivesAsOneMessageAfterTheLastContinueWithItsWords) {
    play(startedCalc(withChain, R"([{"event": "CreateProcess"},
        {"event": "CreateAppDomain", "domain": 1},
        {"event": "LoadAssembly", "domain": 1, "module": "C:\\app\\Calc.exe"},
        {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Calc.exe"},
        {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Lib.dll"},
        {"event": "CreateThread", "domain": 1, "thread": 501}])"));
    std::string out = probe("start:3:-1:@ events:6 quiet:500 destruct");
    const std::string ok = "reply 00000003 00000000 00000000 00000000";
    // Kind in bits 27-31, process 3 in 18-26, domain in 10-17, thread number in 0-9; client data:
    // the module's id, the thread's OS id.
    EXPECT_EQ(joinedLines(probeLines(out, {"event", "reply"})),
              joinedLines({"event 000c0000 0", ok, "event 180c0400 0", ok, "event 280c0400 0", ok, "event 780c0400 1",
                           ok, "event 780c0400 2", ok, "event 680c0401 1f5", ok}))
        << out;
    EXPECT_EQ(playedLog(), joinedLines({"fire CreateProcess", "Continue", "fire CreateAppDomain", "Continue",
                                        "fire LoadAssembly", "Continue", "fire LoadModule", "Continue",
                                        "fire LoadModule", "Continue", "fire CreateThread", "Continue"}))
        << runtimeLog();
}

TEST_F(ShMemEvents, CallbacksTheClientNeverSeesAreContinuedAndAFarDomainEndsTheDebuggee) {
    play(startedCalc("[]", R"([{"event": "CreateProcess"},
        {"event": "CreateAppDomain", "domain": 1},
        {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Calc.exe"},
        {"event": "CreateThread", "domain": 1, "thread": 501},
        {"event": "Breakpoint", "domain": 1, "thread": 501, "module": "C:\\app\\Calc.exe", "method": "Add"},
        {"event": "CreateThread", "domain": 1, "thread": 501},
        {"event": "Exception", "domain": 1, "thread": 501},
        {"event": "ExceptionUnwind", "domain": 1, "thread": 501},
        {"event": "UnloadClass", "domain": 1, "module": "C:\\app\\Calc.exe", "class": 33554434},
        {"event": "DebuggerError"},
        {"event": "UpdateModuleSymbols", "domain": 1, "module": "C:\\app\\Calc.exe"},
        {"event": "Break", "domain": 1, "thread": 501},
        {"event": "CreateAppDomain", "domain": 256}])"));
    // The breakpoint is set while the module's event waits.
    std::string out = probe("start:3:-1:@ events:2 event 7:3:1:" + addToken() +
                            ":0:1:1:0 3:3:0 events:1 events:1 quiet:1500 destruct");
    const std::string ok = "reply 00000003 00000000 00000000 00000000";
    EXPECT_EQ(joinedLines(probeLines(out, {"event", "reply"})),
              joinedLines({"event 000c0000 0", ok, "event 180c0400 0", ok, "event 780c0400 1",
                           "reply 00000007 00000000 00000001 00000000", ok, "event 680c0401 1f5", ok,
                           "event 480c0401 1f5", ok}))
        << out;
    EXPECT_EQ(playedLog(), joinedLines({"fire CreateProcess",
                                        "Continue",
                                        "fire CreateAppDomain",
                                        "Continue",
                                        "fire LoadModule",
                                        "Continue",
                                        "fire CreateThread",
                                        "Continue",
                                        "fire Breakpoint",
                                        "Continue",
                                        "fire CreateThread",
                                        "Continue",
                                        "fire Exception",
                                        "Continue",
                                        "fire ExceptionUnwind",
                                        "Continue",
                                        "fire UnloadClass",
                                        "Continue",
                                        "fire DebuggerError",
                                        "Continue",
                                        "fire UpdateModuleSymbols",
                                        "Continue",
                                        "fire Break",
                                        "Continue",
                                        "fire CreateAppDomain",
                                        "Terminate(0xABADCAFE)",
                                        "Continue"}))
        << runtimeLog();
}

// Whether the runtime reports the end or the debuggee is seen ending first, the client gets one
// EXIT_PROCESS and the debuggee is gone for its commands.
TEST_F(ShMemEvents, AnEndedDebuggeeIsReportedOnce) {
    struct Case {
        const char* name;
        const char* exitStep;
        const char* probeArgs;
        std::vector<std::string> played;
    };
    const Case cases[] = {
        // The server continues as it drops the debuggee, the callback once it is released.
        {"reported by the runtime",
         R"({"event": "ExitProcess"})",
         "start:3:-1:@ events:1 event 3:3:0 quiet:1000 destruct",
         {"fire CreateProcess", "Continue", "fire ExitProcess", "Continue", "Continue"}},
        // The runtime's report, made once the server has continued the ended debuggee, is
        // dropped and only continued.
        {"killed before the runtime's report",
         R"({"event": "ExitProcess", "awaitLine": "Continue", "awaitCount": 2})",
         "start:3:-1:@ events:1 kill event 3:3:0 quiet:1500 destruct",
         {"fire CreateProcess", "Continue", "Continue", "fire ExitProcess", "Continue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(startedCalc("[]", std::string(R"([{"event": "CreateProcess"}, )") + c.exitStep + "]"));
        std::string out = probe(c.probeArgs);
        EXPECT_EQ(joinedLines(probeLines(out, {"event", "reply"})),
                  joinedLines({"event 000c0000 0", "reply 00000003 00000000 00000000 00000000", "event 080c0000 0",
                               "reply 00000003 e0000009 00000000 00000000"}))
            << out;
        EXPECT_EQ(playedLog(), joinedLines(c.played)) << runtimeLog();
    }
}

TEST_F(ShMemEvents, ALaunchedDebuggeeEndingBeforeItLoadsTheRuntimeIsReportedOnce) {
    play(R"({"processes": []})");
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_MS", "300");
    std::string out = probe("start:3:-2:@ event quiet:1500 destruct");
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_MS", nullptr);
    EXPECT_TRUE(out.find("start 00000000 ") != std::string::npos) << out;
    // Process 3, domain 0, thread 0.
    EXPECT_EQ(joinedLines(probeLines(out, {"event", "no event"})), "event 080c0000 0\n") << out;
}

// A second start replaces the callback object; the first debuggee's callbacks, made to the
// replaced object, still reach the client. An assistant's report without a thread on a process
// without threads is continued and not posted.
TEST_F(ShMemEvents, ASecondStartKeepsTheFirstDebuggeesEventsFlowing) {
    play(R"({"processes": [
      {"start": true, "domains": [{"id": 1, "name": "First"}],
       "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1}],
       "threads": [{"id": 501, "chains": [[{"module": "C:\\app\\Calc.exe", "method": "Add"}]]}],
       "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                  {"event": "CreateThread", "domain": 1, "thread": 501},
                  {"event": "Break", "domain": 1, "thread": 501, "awaitLine": "SetManagedHandler", "awaitCount": 2}]},
      {"start": true, "domains": [{"id": 1, "name": "Second"}],
       "script": [{"event": "CreateProcess"},
                  {"event": "MDANotification", "name": "LoaderLock", "description": "held"},
                  {"event": "CreateAppDomain", "domain": 1}]}]})");
    std::string out = probe("start:3:-1:@ events:3 start:4:-1:@ events:3 quiet:1000 destruct");
    std::vector<std::string> events = probeLines(out, {"event", "no event"});
    ASSERT_EQ(events.size(), 6u) << out;
    EXPECT_EQ(joinedLines(std::vector<std::string>(events.begin(), events.begin() + 3)),
              joinedLines({"event 000c0000 0", "event 180c0400 0", "event 680c0401 1f5"}));
    std::vector<std::string> later(events.begin() + 3, events.end());
    std::sort(later.begin(), later.end());
    // The second debuggee's process and domain, and the first one's break.
    EXPECT_EQ(joinedLines(later), joinedLines({"event 00100000 0", "event 18100400 0", "event 480c0401 1f5"})) << out;
    // The second debuggee's domain came after its assistant's report: that was continued.
    EXPECT_NE(playedLog().find("fire MDANotification\n"), std::string::npos) << runtimeLog();
}

}  // namespace
