// A function call end to end: the shared-memory client, stopped at a breakpoint in Add, takes Add's
// arguments as values, calls Add(2, 3) in an evaluation of the stopped thread and, once the
// evaluation completes, reads its value through the listener.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ShMemProbe.h"
#include "StandInImport.h"

namespace {

using pcntrlprobe::joinedLines;
using pcntrlprobe::probeLines;
using pcntrlprobe::standInBin;

class ShMemCall : public pcntrlprobe::ShMemStandIn {
protected:
    ShMemCall() { descriptionPath = standInBin() + "call_description_" + std::to_string(GetCurrentProcessId()); }
};

TEST_F(ShMemCall, AddOfTwoAndThreeCompletesWithFiveAndTheOtherThreadsRunAgain) {
    play(R"({"processes": [{"start": true, "name": "Calc.exe",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1}],
      "values": {"two": {"bytes": [2, 0, 0, 0]}, "three": {"bytes": [3, 0, 0, 0]},
                 "five": {"bytes": [5, 0, 0, 0]}},
      "threads": [{"id": 501, "main": true,
                   "chains": [[{"module": "C:\\app\\Calc.exe", "method": "Add", "args": ["two", "three"]}]]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Calc.exe"},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": "C:\\app\\Calc.exe", "method": "Add"},
                 {"event": "EvalComplete", "domain": 1, "thread": 501, "result": "five"}]}]})");
    StandInImport calc(standInBin() + "Calc.exe");
    std::string add = std::to_string(calc.findToken(0x06, "Add"));
    // Argument slot N of frame 0 of the stopped thread as a value: its id comes back.
    auto argument = [](int slot) { return "8:3:1:0:T:0:1:0:1:" + std::to_string(slot) + ":0:0"; };
    std::string out = pcntrlprobe::runProbeOnDebuggees(
        "start:3:-1:@ events:2 event 7:3:1:" + add + ":0:1:1:0 3:3:0 events:1 event " + argument(0) + " " +
        argument(1) + " 23:3:T 27:3:T:1:1:" + add + ":2:1:2 3:3:0 event 13:3:3:8:0 destruct");
    std::vector<std::string> lines =
        probeLines(out, {"event 5", "reply 00000008", "reply 00000017", "reply 0000001b", "reply 0000000d", "value"});
    // Values 1 and 2, evaluation 1; its completion (kind 11) carries evaluation 1 and value 3.
    EXPECT_EQ(joinedLines(lines),
              joinedLines({"reply 00000008 00000000 00000001 00000000", "reply 00000008 00000000 00000002 00000000",
                           "reply 00000017 00000000 00000001 00000000", "reply 0000001b 00000000 00000000 00000000",
                           "event 580c0401 10003", "reply 0000000d 00000000 00000000 00000000",
                           "value 4 05000000 ref ffffffff id 0 words 0 0 0 0 msg "}))
        << out;
    std::vector<std::string> calls =
        probeLines(runtimeLog(), {"SetAllThreadsDebugState", "CallFunction", "CallParameterizedFunction"});
    EXPECT_EQ(joinedLines(calls),
              joinedLines({"SetAllThreadsDebugState 1 except", "CallFunction 2", "SetAllThreadsDebugState 0 except"}))
        << runtimeLog();
}

}  // namespace
