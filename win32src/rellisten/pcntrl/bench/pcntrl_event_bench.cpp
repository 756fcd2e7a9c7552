// Runtime events through the process-control server (not a test; run by hand under wine64 from
// bin/standin with WINEDLLOVERRIDES=mscoree=n): the stand-in runtime makes breakpoint callbacks,
// each posted to this client's window and released by its CONTINUE; beside them, as the bare
// baseline of the same client and server in the same run, APP_DOM_INFO round trips, the two taking
// turns in blocks. Prints both rates and their ratio.
//
//   pcntrl_event_bench [EVENTS [ROUND_TRIPS]]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "PCntrlBenchSupport.h"
#include "PCntrlCodes.h"
#include "StandInImport.h"
#include "WMCShMemPCntrl.h"

int main(int argc, char** argv) {
    int events = argc > 1 ? std::atoi(argv[1]) : 20000;
    int roundTrips = argc > 2 ? std::atoi(argv[2]) : 20000;
    std::string dir = benchOwnDir();
    BenchStandInDescription description(dir, "event_bench_description",
                                        R"({"processes": [{"start": true, "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1}],
      "threads": [{"id": 501, "chains": [[{"module": "C:\\app\\Calc.exe", "method": "Add"}]]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Calc.exe"},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": "C:\\app\\Calc.exe",
                  "method": "Add", "repeat": )" +
                                            std::to_string(events) + "}]}]}");
    uint32_t addToken = StandInImport(dir + "Calc.exe").findToken(0x06, "Add");

    std::unique_ptr<WMCProcStartReply> started;
    WMCShMemPCntrl* client = benchStartStandInDebuggee(dir, started);
    if (!client) return 1;
    // The start-up events; the breakpoint is set while the module's event waits.
    for (int i = 0; i < 4; ++i) {
        MSG msg{};
        if (!benchNextEvent(msg)) {
            std::fprintf(stderr, "start-up event %d missing\n", i);
            return 1;
        }
        if ((uint32_t(msg.lParam) >> 27) == WMCOsEv_LOAD_MODULE)
            delete client->procFuncBkPt(3, uint32_t(msg.wParam), addToken, 0, true, true, 0);
        delete client->doContinue(3, false);
    }

    // Events and round trips take turns in blocks, so that a machine whose load changes during the
    // run slows both alike and their ratio stays comparable.
    const int blocks = 20;
    double eventSeconds = 0, tripSeconds = 0;
    int seen = 0, tripsDone = 0;
    bool stalled = false;
    for (int b = 0; b < blocks && !stalled; ++b) {
        LARGE_INTEGER t0, t1, t2;
        QueryPerformanceCounter(&t0);
        for (int end = events * (b + 1) / blocks; seen < end; ++seen) {
            MSG msg{};
            if (!benchNextEvent(msg) || (uint32_t(msg.lParam) >> 27) != WMCOsEv_BREAKPOINT) {
                stalled = true;
                break;
            }
            delete client->doContinue(3, false);
        }
        QueryPerformanceCounter(&t1);
        for (int end = roundTrips * (b + 1) / blocks; tripsDone < end; ++tripsDone) delete client->appDomInfo(3, 1);
        QueryPerformanceCounter(&t2);
        eventSeconds += benchSeconds(t0, t1);
        tripSeconds += benchSeconds(t1, t2);
    }

    double eventRate = seen / eventSeconds;
    double tripRate = tripsDone / tripSeconds;
    std::printf("breakpoint events (posted, continued): %d in %.3f s = %.0f/s\n", seen, eventSeconds, eventRate);
    std::printf("APP_DOM_INFO round trips (baseline):   %d in %.3f s = %.0f/s\n", tripsDone, tripSeconds, tripRate);
    std::printf("events per round trip: %.2f (an event costs %.2f round trips)\n", eventRate / tripRate,
                tripRate / eventRate);
    std::fflush(stdout);

    if (stalled && benchProcessEnded(started->osPid))
        std::fprintf(stderr, "the debuggee ended during the run, after %d events\n", seen);
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(started->osPid))) {
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
    client->destruct();
    return seen == events ? 0 : 1;
}
