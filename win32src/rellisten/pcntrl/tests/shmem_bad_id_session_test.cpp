// A scripted session through the listener: stopped at a breakpoint, the client sends commands
// naming a process, thread, frame or value that is not there; each is answered with its error,
// each following command is served, and the worker ends cleanly on DESTRUCT.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ShMemProbe.h"
#include "StandInImport.h"

namespace {

using pcntrlprobe::hasLine;
using pcntrlprobe::standInBin;

class ShMemBadIdSession : public pcntrlprobe::ShMemStandIn {
protected:
    ShMemBadIdSession() {
        descriptionPath = standInBin() + "bad_id_description_" + std::to_string(GetCurrentProcessId());
    }
};

// The reply lines the probe printed after the stop, in order.
std::vector<std::string> repliesAfter(const std::string& out, const std::string& mark) {
    std::vector<std::string> lines;
    size_t at = out.find(mark);
    if (at == std::string::npos) return lines;
    for (size_t p = out.find('\n', at); p != std::string::npos && p + 1 < out.size(); p = out.find('\n', p + 1))
        if (out.compare(p + 1, 6, "reply ") == 0) lines.push_back(out.substr(p + 1, out.find('\n', p + 1) - p - 1));
    return lines;
}

TEST_F(ShMemBadIdSession, CommandsNamingWhatIsNotThereAreAnsweredAndTheWorkerServesOn) {
    struct Case {
        const char* what;
        const char* command;  // in the probe's words; T is the stopped thread
        const char* reply;    // the start of its reply
    };
    const Case cases[] = {
        {"PROC_TEST_VALI of no process", "9:99:-2:1", "reply 00000009 e0000009 "},
        {"PROC_DELETE_VALI of id 0", "12:3:0", "reply 0000000c e0000009 "},
        {"PROC_GET_CACHED_VAL of no value", "13:3:999:8:0", "reply 0000000d e0000009 "},
        {"THREAD_GET_STACK_VAL past the stack", "19:3:T:9:1:0:8:0", "reply 00000013 e0000009 "},
        {"THREAD_CREATE_STEPPER on no thread", "21:3:77:0", "reply 00000015 e0000009 "},
        {"THREAD_CREATE_FEVAL on no thread", "23:3:77", "reply 00000017 e0000009 "},
    };
    StandInImport calc(standInBin() + "Calc.exe");
    char add[16];
    std::snprintf(add, sizeof add, "0x%08X", unsigned(calc.findToken(0x06, "Add")));
    play(R"({"processes": [{"start": true, "name": "Calc.exe",
          "domains": [{"id": 1, "name": "Calc.exe"}],
          "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1}],
          "threads": [{"id": 501, "main": true,
                       "chains": [[{"module": "C:\\app\\Calc.exe", "method": "Add", "il": 0}]]}],
          "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                     {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Calc.exe"},
                     {"event": "CreateThread", "domain": 1, "thread": 501},
                     {"event": "Breakpoint", "domain": 1, "thread": 501, "module": "C:\\app\\Calc.exe",
                      "method": "Add"}]}]})");
    // Started and stopped at the breakpoint in Add; then each command followed by the domain's
    // description, and the end.
    std::string script = std::string("start:3:-1:@ events:2 event 7:3:1:") + add + ":0:1:1:0 3:3:0 events:1 event";
    for (const Case& c : cases) script += std::string(" ") + c.command + " 42:3:1";
    std::string out = pcntrlprobe::runProbeOnDebuggees(script + " destruct");
    const std::string stopped = "event 380c0401 ";
    ASSERT_NE(out.find(stopped), std::string::npos) << "stopped at the breakpoint\n" << out;
    std::vector<std::string> replies = repliesAfter(out, stopped);
    ASSERT_EQ(replies.size(), 2 * std::size(cases)) << out;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(replies[2 * i].rfind(cases[i].reply, 0), 0u) << replies[2 * i];
        EXPECT_EQ(replies[2 * i + 1].rfind("reply 0000002a 00000000 ", 0), 0u)
            << "the next command: " << replies[2 * i + 1];
    }
    EXPECT_TRUE(hasLine(out, "gone 4294967295")) << out;
    EXPECT_EQ(out.find("ssertion"), std::string::npos) << out;
}

}  // namespace
