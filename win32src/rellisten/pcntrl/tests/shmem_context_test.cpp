// A thread's register context end to end: the stand-in runtime's main thread of the started
// debuggee, stopped at a breakpoint in Add, read and written by the shared-memory client through
// the listener.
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

class ShMemContext : public pcntrlprobe::ShMemStandIn {
protected:
    // The process id in the name gives test processes running at the same time a description file
    // each.
    ShMemContext() { descriptionPath = standInBin() + "context_description_" + std::to_string(GetCurrentProcessId()); }
};

TEST_F(ShMemContext, TheDebuggeesThreadStoppedInAddAnswersItsFrameAndRegistersAndTakesNewOnes) {
    // Registers 0x1_0000_1000 + n: the client sees the low halves.
    std::string regs;
    // The ull suffix makes the sum 64-bit, so the upper half is really set: for i = 8 the text is
    // 4294971400 (0x100001008), and the first context below must end in 1008.
    for (int i = 0; i < 9; ++i) regs += (i ? ", " : "") + std::to_string(0x100001000ull + unsigned(i));
    play(R"({"processes": [{"start": true, "name": "Calc.exe",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1}],
      "threads": [{"id": 501, "main": true, "registers": [)" +
         regs + R"(],
                   "chains": [[{"module": "C:\\app\\Calc.exe", "method": "Add", "il": 0, "nativeOffset": 51}]]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Calc.exe"},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": "C:\\app\\Calc.exe",
                  "method": "Add"}]}]})");
    StandInImport calc(standInBin() + "Calc.exe");
    char add[16];
    std::snprintf(add, sizeof add, "0x%08X", unsigned(calc.findToken(0x06, "Add")));
    // One session reads the context, writes nine registers and reads it again, so the second
    // answer shows what the write changed. The new values are single digits, which look the same
    // in decimal and in hex.
    std::string out = pcntrlprobe::runProbeOnDebuggees(
        std::string("start:3:-1:@ events:2 event 7:3:1:") + add +
        ":0:1:1:0 3:3:0 events:1 event 16:3:T 17:3:T:9:8:7:6:5:4:3:2:1 16:3:T destruct");
    std::vector<std::string> events = probeLines(out, {"event", "no event"});
    // Fatal on a mismatch, because events[3] and events[4] are indexed below.
    ASSERT_EQ(events.size(), 5u) << out;
    // The thread's real id, not the described one.
    unsigned tid = 0;
    // The count is 1 only if the literal event code matched too, so this checks the kind of event
    // as well as taking its thread id.
    ASSERT_EQ(std::sscanf(events[3].c_str(), "event 680c0401 %x", &tid), 1) << out;
    EXPECT_NE(tid, 501u);
    EXPECT_EQ(events[4].substr(0, 15), "event 380c0401 ") << out;

    std::vector<std::string> contexts = probeLines(out, {"context"});
    ASSERT_EQ(contexts.size(), 2u) << out;
    char frame[128];
    // The 33 is hexadecimal for the described nativeOffset of 51. Both contexts must hold this
    // text, as writing the registers leaves the reported frame as it was.
    std::snprintf(frame, sizeof frame, " 1 1 0 1 frame 0 1 %x 1 0 1 1 33 0 0 regs 1 ",
                  unsigned(calc.findToken(0x06, "Add")));
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(contexts[i].find(frame), std::string::npos) << contexts[i];
    }
    // Compared to the end of the line, so a missing or an extra register fails as well.
    EXPECT_EQ(contexts[0].substr(contexts[0].find(" regs ")), " regs 1 1000 1001 1002 1003 1004 1005 1006 1007 1008");
    EXPECT_EQ(contexts[1].substr(contexts[1].find(" regs ")), " regs 1 9 8 7 6 5 4 3 2 1");
    // Shows that the write reached the runtime: 0x1FF has nine bits set, one for each register
    // sent.
    EXPECT_NE(runtimeLog().find("SetRegisters 0x1FF 9\n"), std::string::npos) << runtimeLog();
}

}  // namespace
