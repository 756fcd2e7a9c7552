// One whole session as the root kernel drives it: its shared-memory client starts the installed
// listener, which debugs the stand-in runtime's Calc.exe from its start to its end: a breakpoint in
// Add, the stopped thread's context, a step, a call of Add(2, 3) and its value, the termination,
// then the list of managed processes and the worker's end.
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

class ShMemSession : public pcntrlprobe::ShMemStandIn {
protected:
    ShMemSession() { descriptionPath = standInBin() + "session_description_" + std::to_string(GetCurrentProcessId()); }
};

TEST_F(ShMemSession, OneWholeSessionAsTheRootKernelDrivesIt) {
    play(R"({"processes": [{"start": true, "name": "Calc.exe",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1}],
      "values": {"two": {"bytes": [2, 0, 0, 0]}, "three": {"bytes": [3, 0, 0, 0]},
                 "five": {"bytes": [5, 0, 0, 0]}},
      "threads": [{"id": 501, "main": true, "registers": [4198400, 1, 2, 3, 4, 5, 6, 7, 8],
                   "chains": [[{"module": "C:\\app\\Calc.exe", "method": "Add", "nativeOffset": 16,
                                "args": ["two", "three"]}]]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Calc.exe"},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": "C:\\app\\Calc.exe", "method": "Add"},
                 {"event": "StepComplete", "domain": 1, "thread": 501},
                 {"event": "EvalComplete", "domain": 1, "thread": 501, "result": "five"},
                 {"event": "ExitProcess"}]}]})");
    StandInImport calc(standInBin() + "Calc.exe");
    mdMethodDef addTok = calc.findToken(0x06, "Add");
    std::string add = std::to_string(addTok);
    // Argument slot N of frame 0 of the stopped thread as a value: its id comes back.
    auto argument = [](int slot) { return "8:3:1:0:T:0:1:0:1:" + std::to_string(slot) + ":0:0"; };
    std::string out = pcntrlprobe::runProbeOnDebuggees(
        "start:3:-1:@ events:2 event 7:3:1:" + add + ":0:1:1:0 3:3:0 events:1 event 16:3:T 21:3:T:1 25:3:T:1:1:0:0 " +
            "event 23:3:T " + argument(0) + " " + argument(1) + " 27:3:T:1:1:" + add + ":2:1:2 3:3:0 event " +
            "13:3:3:8:0 6:3:0 3:3:0 event enum destruct",
        false);
    unsigned tid = 0;
    size_t at = out.find("event 680c0401 ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "event 680c0401 %x", &tid), 1) << out;
    char thread[16];
    std::snprintf(thread, sizeof thread, "%x", tid);
    const std::string ok = "reply 00000003 00000000 00000000 00000000";
    EXPECT_EQ(joinedLines(probeLines(out, {"init", "event", "reply", "value", "procs", "gone"})),
              joinedLines({"init ok",
                           // CREATE_PROCESS, CREATE_APP_DOMAIN, LOAD_MODULE (module 1) with the breakpoint
                           // set while it waits, CREATE_THREAD with the thread's OS id.
                           "event 000c0000 0", ok, "event 180c0400 0", ok, "event 780c0400 1",
                           "reply 00000007 00000000 00000001 00000000", ok, "event 680c0401 " + std::string(thread), ok,
                           // BREAKPOINT with the breakpoint's id; the context; stepper 1 steps and continues.
                           "event 380c0401 1", "reply 00000010 00000000 00000000 00000000",
                           "reply 00000015 00000000 00000001 00000000", "reply 00000019 00000000 00000000 00000000",
                           // THREAD_INSTR_STEP_COMPLETED; evaluation 1, values 1 and 2, the call, continued.
                           "event 400c0401 1", "reply 00000017 00000000 00000001 00000000",
                           "reply 00000008 00000000 00000001 00000000", "reply 00000008 00000000 00000002 00000000",
                           "reply 0000001b 00000000 00000000 00000000", ok,
                           // FEVAL_COMPLETED of evaluation 1 with value 3: I4 5.
                           "event 580c0401 10003", "reply 0000000d 00000000 00000000 00000000",
                           "value 4 05000000 ref ffffffff id 0 words 0 0 0 0 msg ",
                           // PROC_TERMINATE, and the completion's callback released by CONTINUE, to
                           // EXIT_PROCESS; no managed process is left; DESTRUCT ends the worker.
                           "reply 00000006 00000000 00000000 00000000", ok, "event 080c0000 0", "procs 00000000 0",
                           "gone 4294967295"}))
        << out;
    char context[128];
    std::snprintf(context, sizeof context, " 1 1 0 1 frame 0 1 %x 1 0 1 1 10 0 0 regs 1 401000 1 2 3 4 5 6 7 8\n",
                  unsigned(addTok));
    at = out.find("context ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(out.find(' ', at + 8), std::string(context).size()), context) << out;
    std::vector<std::string> calls = probeLines(runtimeLog(), {"Step ", "SetAllThreadsDebugState", "CallFunction"});
    EXPECT_EQ(joinedLines(calls), joinedLines({"Step 1", "SetAllThreadsDebugState 1 except", "CallFunction 2",
                                               "SetAllThreadsDebugState 0 except"}))
        << runtimeLog();
}

}  // namespace
