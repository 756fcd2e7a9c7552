// Module descriptions per second (not a test; run by hand under wine64 from bin/standin with
// WINEDLLOVERRIDES=mscoree=n): Calc.exe (with its symbols), Lib.dll and the fake mscorlib.dll read
// by the local metadata reader over the stand-in runtime's dispenser and binder, beside MODULE_INFO
// of the same modules answered by the process-control server over shared memory, in the same run,
// the two taking turns in blocks. Prints both rates and their ratio.
//
//   lmdrdr_bench [DESCRIPTIONS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LMDRdr.h"
#include "PCntrlCodes.h"
#include "StandInDispenser.h"
#include "StandInRuntime.h"
#include "StringPool.h"
#include "PCntrlBenchSupport.h"
#include "WMCShMemPCntrl.h"

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 6000;
    std::string dir = benchOwnDir();
    const std::vector<std::string> files = {dir + "Calc.exe", dir + "Lib.dll", dir + "mscorlib.dll"};
    std::string text = R"({"binder": "new", "processes": [{"start": true, "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [{"name": ")" +
                       benchJsonPath(files[0]) +
                       R"(", "file": "Calc.exe", "base": 4194304, "domain": 1,
         "symbols": {"file": "D:\\build\\Calc\\Calc.pdb",
                     "documents": ["D:\\build\\Calc\\Calc.cs", "D:\\build\\Calc\\CalcMembers.cs"],
                     "methods": {"Add": {"points": [[0, 24, 13, 0], [8, 25, 13, 0]]},
                                 "Main": {"points": [[0, 29, 13, 0], [6, 30, 13, 0]]}}}},
        {"name": ")" + benchJsonPath(files[1]) +
                       R"(", "file": "Lib.dll", "base": 6291456, "domain": 1},
        {"name": ")" + benchJsonPath(files[2]) +
                       R"(", "file": "mscorlib.dll", "base": 2097152, "domain": 1}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                       benchJsonPath(files[0]) + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                       benchJsonPath(files[1]) + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                       benchJsonPath(files[2]) + R"("}]}]})";
    BenchStandInDescription description(dir, "lmdrdr_bench_description", text);

    std::unique_ptr<WMCProcStartReply> started;
    WMCShMemPCntrl* client = benchStartStandInDebuggee(dir, started);
    if (!client) return 1;
    // Process, domain and the three modules; the module ids come with their load events.
    std::vector<uint32_t> modIds;
    for (int i = 0; i < 5; ++i) {
        MSG msg{};
        if (!benchNextEvent(msg)) {
            std::fprintf(stderr, "start-up event %d missing\n", i);
            return 1;
        }
        if ((uint32_t(msg.lParam) >> 27) == WMCOsEv_LOAD_MODULE) modIds.push_back(uint32_t(msg.wParam));
        delete client->doContinue(3, false);
    }
    if (modIds.size() != files.size()) {
        std::fprintf(stderr, "%d module loads seen\n", int(modIds.size()));
        return 1;
    }

    // The reader's dispenser and binder: the stand-in's, with the same description's symbols.
    StandInRuntime runtime(text, dir);
    StandInDispenser dispenser;
    LMDRdr reader(&dispenser, runtime.binder.get(), runtime.binderIsNew);

    const int blocks = 20;
    double localSeconds = 0, serverSeconds = 0;
    int localDone = 0, serverDone = 0, failures = 0;
    for (int b = 0; b < blocks; ++b) {
        LARGE_INTEGER t0, t1, t2;
        QueryPerformanceCounter(&t0);
        for (int end = count * (b + 1) / blocks; localDone < end; ++localDone) {
            StringPool pool;
            std::unique_ptr<WMCModuleReply> reply(reader.localModInfo(files[localDone % 3].c_str(), "", pool));
            if (!reply) ++failures;
        }
        QueryPerformanceCounter(&t1);
        for (int end = count * (b + 1) / blocks; serverDone < end; ++serverDone) {
            StringPool pool;
            std::unique_ptr<WMCModuleReply> reply(
                client->moduleInfo(3, modIds[serverDone % 3], 0, true, dir.c_str(), &pool));
            if (!reply || !reply->rc.isOk()) ++failures;
        }
        QueryPerformanceCounter(&t2);
        localSeconds += benchSeconds(t0, t1);
        serverSeconds += benchSeconds(t1, t2);
    }
    double localRate = localDone / localSeconds, serverRate = serverDone / serverSeconds;
    std::printf("local reader:              %d descriptions in %.3f s = %.0f/s\n", localDone, localSeconds, localRate);
    std::printf("MODULE_INFO (shared mem):  %d descriptions in %.3f s = %.0f/s\n", serverDone, serverSeconds,
                serverRate);
    std::printf("local / server: %.2f; failures %d\n", localRate / serverRate, failures);
    std::fflush(stdout);

    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(started->osPid))) {
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
    client->destruct();
    return failures ? 1 : 0;
}
