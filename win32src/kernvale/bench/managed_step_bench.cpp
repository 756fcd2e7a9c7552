// Statement steps of a managed thread (not a test; run by hand under wine64 from
// bin/kernvale_managed with WINEDLLOVERRIDES=mscoree=n): the root kernel beside this program
// steps the stand-in runtime's Calc.exe with stmtStepOver through a long Main, each step ending
// at once on the next line; beside it, as the bare baseline of the same server and runtime in the
// same run, a shared-memory client of its own asks the server for the same steps itself
// (THREAD_INSTR_STEP, with which the server continues the process) and waits for each step's
// completion message (1827), and once more each followed by the context fetch the kernel makes at
// every event. They take turns in blocks. Prints the rates and the kernel's ratio to the bare ones.
//
//   managed_step_bench [STEPS [v]]   (v: the bare client's start-up events on stderr)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DbkInterfaces.h"
#include "ManagedBenchSupport.h"
#include "PCntrlBenchSupport.h"
#include "PCntrlCodes.h"
#include "StandInImport.h"
#include "StandInRegistration.h"
#include "WMCShMemPCntrl.h"

namespace {

// The stand-in's Calc.exe whose Main has a line every two bytes of IL and whose main thread's
// path ends each step over on the next one; the script reports each step as it runs. The kernel's
// terminate ends the program, as the runtime's own does: it does not outlive the run.
std::string benchDescription(const std::string& dir, int steps) {
    std::string calc = benchJsonPath(dir + "Calc.exe"), corlib = benchJsonPath(dir + "mscorlib.dll");
    std::string points, path;
    for (int i = 0; i <= steps; ++i) {
        points += (i ? ", [" : "[") + std::to_string(2 * i) + ", " + std::to_string(100 + i) + ", 1, 0]";
        if (i)
            path += std::string(i > 1 ? ", " : "") + R"({"step": "over", "frames": [{"module": ")" + calc +
                    R"(", "method": "Main", "il": )" + std::to_string(2 * i) + "}]}";
    }
    return R"({"binder": "new", "processes": [{"start": true, "name": "Calc.exe", "endOnTerminate": true,
      "program": ")" +
           benchJsonPath(dir + "standin_debuggee.exe") +
           R"(",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [{"name": ")" +
           corlib +
           R"(", "file": "mscorlib.dll", "base": 2097152, "domain": 1},
                  {"name": ")" +
           calc +
           R"(", "file": "Calc.exe", "base": 4194304, "domain": 1,
                   "symbols": {"file": "D:\\build\\Calc\\Calc.pdb", "documents": ["D:\\build\\Calc\\Calc.cs"],
                               "methods": {"Main": {"points": [)" +
           points + R"(], "scope": {"start": 0, "end": )" + std::to_string(2 * steps + 2) + R"(}}}}}],
      "threads": [{"id": 501, "main": true, "chains": [[{"module": ")" +
           calc + R"(", "method": "Main", "il": 0}]],
                   "path": [)" +
           path + R"(]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
           corlib + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
           calc + R"("},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": ")" +
           calc + R"(", "method": "Main"},
                 {"event": "StepComplete", "domain": 1, "thread": 501, "awaitStep": true, "repeat": )" +
           std::to_string(steps) + R"(},
                 {"event": "ExitProcess"}]}]})";
}

}  // namespace

int main(int argc, char** argv) {
    int steps = argc > 1 ? std::atoi(argv[1]) : 2000;
    bool verbose = argc > 2;
    std::string dir = benchOwnDir();
    // The bare client steps twice as often.
    BenchStandInDescription description(dir, "step_bench_description", benchDescription(dir, 2 * steps));
    // The listener makes the symbol binder as a registered class: the stand-in serves it.
    StandInClasses classes(dir + "mscoree.dll");
    if (!classes.registered()) {
        std::fprintf(stderr, "the stand-in's classes could not be registered\n");
        return 1;
    }

    IDbkSession* session = benchRootSession(dir);
    if (!session) return 1;
    IDbkProc* proc = nullptr;
    IDbkThread* thread = benchKernelStopped(session, dir + "Calc.exe", &proc);
    if (!thread) {
        std::fprintf(stderr, "the kernel's process did not stop at its first line\n");
        return 1;
    }

    // The bare client: its own server, started by it, with its own debuggee stopped at Main.
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    auto* bare = new WMCShMemPCntrl(window);
    std::unique_ptr<WMCProcStartReply> started;
    BareStop stop;
    if (!benchBareStoppedAtMain(*bare, window, dir, verbose, started, stop)) return 1;
    uint32_t osTid = stop.osTid;
    std::unique_ptr<WMCGenericReply> stepper(bare->threadCreateStepper(3, osTid, true));
    if (!stepper || !stepper->rc.isOk()) {
        std::fprintf(stderr, "the bare client got no stepper\n");
        return 1;
    }
    uint32_t stepperId = stepper->val1;

    const int blocks = 20;
    double kernelSeconds = 0, bareSeconds = 0, contextSeconds = 0;
    int kernelSteps = 0, bareSteps = 0, contextSteps = 0;
    bool stalled = false;
    for (int b = 0; b < blocks && !stalled; ++b) {
        int end = steps * (b + 1) / blocks;
        LARGE_INTEGER t0, t1, t2, t3;
        QueryPerformanceCounter(&t0);
        for (; kernelSteps < end; ++kernelSteps) {
            int before = sessionClient.completions;
            HRESULT hr = thread->stmtStepOver(0);
            if ((uint32_t(hr) >> 30) != 1 ||
                !benchPumpUntil(
                    session, [before] { return sessionClient.completions > before; }, 30000)) {
                stalled = true;
                break;
            }
        }
        QueryPerformanceCounter(&t1);
        auto bareStep = [&] {
            std::unique_ptr<WMCGenericReply> r(bare->threadInstrStep(3, osTid, stepperId, false, 0, 0));
            MSG msg{};
            return r && r->rc.isOk() && benchNextEvent(msg, window) &&
                   (uint32_t(msg.lParam) >> 27) == WMCOsEv_THREAD_INSTR_STEP_COMPLETED;
        };
        for (; !stalled && bareSteps < end; ++bareSteps) stalled = !bareStep();
        QueryPerformanceCounter(&t2);
        // The same with the context fetch the kernel makes at every event of a known thread.
        for (; !stalled && contextSteps < end; ++contextSteps) {
            stalled = !bareStep();
            delete bare->threadGetContext(3, osTid);
        }
        QueryPerformanceCounter(&t3);
        kernelSeconds += benchSeconds(t0, t1);
        bareSeconds += benchSeconds(t1, t2);
        contextSeconds += benchSeconds(t2, t3);
    }

    double kernelRate = kernelSteps / kernelSeconds, bareRate = bareSteps / bareSeconds;
    std::printf("statement steps through the kernel (stmtStepOver): %d in %.3f s = %.0f/s\n", kernelSteps,
                kernelSeconds, kernelRate);
    std::printf("bare steps (THREAD_INSTR_STEP, wait for 1827):     %d in %.3f s = %.0f/s\n", bareSteps, bareSeconds,
                bareRate);
    double contextRate = contextSteps / contextSeconds;
    std::printf("bare steps, each with THREAD_GET_CONTEXT:          %d in %.3f s = %.0f/s\n", contextSteps,
                contextSeconds, contextRate);
    std::printf("kernel rate / bare rate: %.2f (/ bare rate with the context: %.2f)\n", kernelRate / bareRate,
                kernelRate / contextRate);
    std::fflush(stdout);

    thread->Release();
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(started->osPid))) {
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
    bare->destruct();
    proc->terminate(FALSE);
    proc->Release();
    session->destruct();
    session->Release();
    return stalled ? 1 : 0;
}
