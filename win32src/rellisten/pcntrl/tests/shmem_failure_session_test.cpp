// A scripted session through the listener with one runtime method failing throughout: the
// debuggee starts and stops at a breakpoint, the command that reaches the method answers its error,
// the worker answers the next command and ends cleanly on DESTRUCT.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "ShMemProbe.h"
#include "StandInImport.h"

namespace {

using pcntrlprobe::hasLine;
using pcntrlprobe::standInBin;

class ShMemFailureSession : public pcntrlprobe::ShMemStandIn {
protected:
    ShMemFailureSession() {
        descriptionPath = standInBin() + "failure_description_" + std::to_string(GetCurrentProcessId());
    }
};

TEST_F(ShMemFailureSession, EachFailingRuntimeMethodCostsOnlyItsCommand) {
    struct Case {
        const char* failing;
        const char* command;  // in the probe's words; T is the stopped thread
        const char* reply;    // the start of its reply
    };
    const Case cases[] = {
        {"CreateStepper", "21:3:T:0", "reply 00000015 e0000009 "},
        {"SetInterceptMask", "21:3:T:1", "reply 00000015 e0000009 "},
        {"CreateEval", "23:3:T", "reply 00000017 e0000009 "},
        {"IsDynamic", "31:3:1", "reply 0000001f e0000009 "},
        {"GetFunction", "18:3:T", "reply 00000012 e000000b "},
    };
    StandInImport calc(standInBin() + "Calc.exe");
    char add[16];
    std::snprintf(add, sizeof add, "0x%08X", unsigned(calc.findToken(0x06, "Add")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        play(std::string(R"({"fail": [")") + c.failing + R"("], "processes": [{"start": true, "name": "Calc.exe",
          "domains": [{"id": 1, "name": "Calc.exe"}],
          "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1}],
          "threads": [{"id": 501, "main": true,
                       "chains": [[{"module": "C:\\app\\Calc.exe", "method": "Add", "il": 0}]]}],
          "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                     {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Calc.exe"},
                     {"event": "CreateThread", "domain": 1, "thread": 501},
                     {"event": "Breakpoint", "domain": 1, "thread": 501, "module": "C:\\app\\Calc.exe",
                      "method": "Add"}]}]})");
        // Started and stopped at the breakpoint in Add; then the command, the domain's description
        // and the end.
        std::string out =
            pcntrlprobe::runProbeOnDebuggees(std::string("start:3:-1:@ events:2 event 7:3:1:") + add +
                                             ":0:1:1:0 3:3:0 events:1 event " + c.command + " 42:3:1 destruct");
        EXPECT_NE(out.find("event 380c0401 "), std::string::npos) << "stopped at the breakpoint\n" << out;
        EXPECT_NE(out.find(std::string("\n") + c.reply), std::string::npos) << out;
        EXPECT_NE(out.find("\nreply 0000002a 00000000 "), std::string::npos) << "the next command\n" << out;
        EXPECT_TRUE(hasLine(out, "gone 4294967295")) << out;
        EXPECT_EQ(out.find("ssertion"), std::string::npos) << out;
    }
}

}  // namespace
