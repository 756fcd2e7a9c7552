// C#-syntax evaluations on a stopped managed thread (not a test; run by hand under wine64 from
// bin/kernvale_managed with WINEDLLOVERRIDES=mscoree=n): the root kernel beside this program
// evaluates "p.x + a" and "cells[2, 1].y" through the thread's evaluate over the stand-in runtime's
// Calc.exe stopped at Main; beside it, as the bare baseline of the same server and runtime in the
// same run, a shared-memory client of its own sends the process-control commands that each
// evaluation sends, with the same arguments, and reads their replies. They take turns in blocks.
// Prints the rates and the kernel's ratio to the bare ones.
//
//   managed_eval_bench [EVALUATIONS [v]]   (v: the bare client's start-up events on stderr)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "DbkInterfaces.h"
#include "ManagedBenchSupport.h"
#include "PCntrlBenchSupport.h"
#include "PCntrlCodes.h"
#include "StandInImport.h"
#include "StandInRegistration.h"
#include "ValIRule.h"
#include "WMCShMemPCntrl.h"

namespace {

// Main's locals in their slots: a, s, p and cells.
constexpr uint32_t evalBenchSlotA = 0, evalBenchSlotP = 2, evalBenchSlotCells = 3;

// The stand-in's Calc.exe stopped at Main over the locals a (255), s ("hello"), p (a Point of 3 and
// 4) and cells (Points, 3 by 4, [2, 1] of y 21), as the end-to-end evaluation test describes them.
// The kernel's terminate ends the program, as the runtime's own does: it does not outlive the run.
std::string evalBenchDescription(const std::string& dir, uint32_t pointTok) {
    std::string calc = benchJsonPath(dir + "Calc.exe"), corlib = benchJsonPath(dir + "mscorlib.dll");
    std::string point = std::to_string((pointTok & 0xFFFFFF) << 2);
    std::string cells;
    for (int i = 0; i < 12; ++i) cells += std::string(i ? ", " : "") + (i == 2 * 4 + 1 ? "\"cell\"" : "\"origin\"");
    auto pointOf = [&](const char* x, const char* y) {
        return R"({"object": {"module": ")" + calc + R"(", "class": "Calc.Shapes.Point"}, "fields": {"x": ")" + x +
               R"(", "y": ")" + y + R"("}})";
    };
    return R"({"binder": "new", "processes": [{"start": true, "name": "Calc.exe", "endOnTerminate": true,
      "program": ")" +
           benchJsonPath(dir + "standin_debuggee.exe") + R"(",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [{"name": ")" +
           corlib + R"(", "file": "mscorlib.dll", "base": 2097152, "domain": 1},
                  {"name": ")" +
           calc + R"(", "file": "Calc.exe", "base": 4194304, "domain": 1,
                   "symbols": {"file": "D:\\build\\Calc\\Calc.pdb", "documents": ["D:\\build\\Calc\\Calc.cs"],
                               "methods": {"Main": {"points": [[0, 29, 13, 0], [6, 30, 13, 0]],
                                                    "scope": {"start": 0, "end": 40, "locals": [
                                                      ["a", 0, [8]], ["s", 1, [14]], ["p", 2, [17, )" +
           point + R"(]], ["cells", 3, [20, 17, )" + point + R"(, 2, 0, 0]]]}}}}}],
      "values": {"a": {"bytes": [255, 0, 0, 0]}, "s": {"string": "hello"},
                 "sRef": {"reference": "s", "address": 24576, "type": 14},
                 "zero": {"bytes": [0, 0, 0, 0]}, "three": {"bytes": [3, 0, 0, 0]},
                 "four": {"bytes": [4, 0, 0, 0]}, "y21": {"bytes": [21, 0, 0, 0]},
                 "p": )" +
           pointOf("three", "four") + R"(, "origin": )" + pointOf("zero", "zero") + R"(,
                 "cell": )" +
           pointOf("zero", "y21") + R"(,
                 "cells": {"array": [)" +
           cells + R"(], "dims": [3, 4], "bounds": [0, 0], "type": 20}},
      "threads": [{"id": 501, "main": true, "chains": [[{"module": ")" +
           calc + R"(", "method": "Main", "il": 0, "locals": ["a", "sRef", "p", "cells"]}]]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
           corlib + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
           calc + R"("},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": ")" +
           calc + R"(", "method": "Main"},
                 {"event": "ExitProcess"}]}]})";
}

// The bare client's side of one evaluation: the commands the kernel sends for it at each request
// once the class of Point is known, with the kernel's arguments.
class BareEvaluations {
public:
    BareEvaluations(WMCShMemPCntrl& c, const BareStop& s, uint32_t main, uint32_t point, uint32_t x, uint32_t y,
                    uint32_t attrs)
        : client(c), stop(s), mainTok(main), pointTok(point), xTok(x), yTok(y), fieldAttrs(attrs) {}

    // "p.x + a": p's field x through a handle of p, then a from the frame.
    bool pxPlusA() {
        ValIRuleSet rules;
        rules.addFrameRule(stop.osTid, 0, stop.calcModId, mainTok, 0, evalBenchSlotP, 1, Aggr_OBJECT);
        uint32_t p = 0;
        if (!handle(rules, p)) return false;
        int32_t x = 0, a = 0;
        return intOf(client.classGetFieldVal(3, stop.calcModId, p, pointTok, xTok, 0x08, fieldAttrs, 0), x) &&
               intOf(client.threadGetStackVal(3, stop.osTid, 0, true, evalBenchSlotA, 0x08, 0), a) && x + a == 258;
    }

    // "cells[2, 1].y": the array read and tested, the element read, the element's place through a
    // second handle of the array, then y through a handle of the element.
    bool cellY() {
        delete client.threadGetStackVal(3, stop.osTid, 0, true, evalBenchSlotCells, 0x14, 0);
        ValIRuleSet arrayRules;
        arrayRules.addFrameRule(stop.osTid, 0, stop.calcModId, mainTok, 0, evalBenchSlotCells, 1, Aggr_ARRAY);
        uint32_t array = 0, again = 0, element = 0;
        if (!handle(arrayRules, array)) return false;
        delete client.arrayGetDims(3, array);
        std::unique_ptr<WMCGenericReply> tested(client.procTestValI(3, -2, array));
        if (!tested || !tested->rc.isOk()) return false;
        const uint32_t at[2] = {2, 1};
        delete client.arrayGetVal(3, array, 2, at, 0x11, 0, 0);
        if (!handle(arrayRules, again)) return false;
        delete client.arrayGetDims(3, again);
        ValIRuleSet elementRules(arrayRules);
        elementRules.addArrayItemRule(2 * 4 + 1, 1, Aggr_OBJECT);
        if (!handle(elementRules, element)) return false;
        int32_t y = 0;
        return intOf(client.classGetFieldVal(3, stop.calcModId, element, pointTok, yTok, 0x08, fieldAttrs, 0), y) &&
               y == 21;
    }

private:
    bool handle(const ValIRuleSet& rules, uint32_t& out) {
        std::unique_ptr<WMCGenericReply> r(client.procCreateValI(3, rules));
        out = r ? r->val1 : 0;
        return r && r->rc.isOk();
    }
    static bool intOf(WMCValueReply* reply, int32_t& out) {
        std::unique_ptr<WMCValueReply> r(reply);
        if (!r || !r->rc.isOk() || r->valSize != 4 || !r->value.data) return false;
        std::memcpy(&out, r->value.data, 4);
        return true;
    }

    WMCShMemPCntrl& client;
    BareStop stop;
    uint32_t mainTok, pointTok, xTok, yTok, fieldAttrs;
};

}  // namespace

int main(int argc, char** argv) {
    int evaluations = argc > 1 ? std::atoi(argv[1]) : 2000;
    bool verbose = argc > 2;
    std::string dir = benchOwnDir();
    StandInImport calcMeta(dir + "Calc.exe");
    uint32_t pointTok = calcMeta.findToken(0x02, "Calc.Shapes.Point"), mainTok = calcMeta.findToken(0x06, "Main");
    uint32_t xTok = calcMeta.findToken(0x04, "x"), yTok = calcMeta.findToken(0x04, "y");
    if (!pointTok || !mainTok || !xTok || !yTok || ((pointTok & 0xFFFFFF) << 2) >= 0x80) {
        std::fprintf(stderr, "Calc.exe lacks Main, Calc.Shapes.Point or its fields\n");
        return 1;
    }
    BenchStandInDescription description(dir, "eval_bench_description", evalBenchDescription(dir, pointTok));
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

    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    auto* bare = new WMCShMemPCntrl(window);
    std::unique_ptr<WMCProcStartReply> started;
    BareStop stop;
    if (!benchBareStoppedAtMain(*bare, window, dir, verbose, started, stop)) return 1;
    // The class of Point as the kernel asks for it once: its fields' attributes.
    std::unique_ptr<WMCClassReply> pointInfo(bare->classInfo(3, stop.calcModId, pointTok, nullptr));
    uint32_t fieldAttrs = 0;
    for (const WMCFieldRec& f : pointInfo ? pointInfo->fields : std::vector<WMCFieldRec>{})
        if (f.token == xTok) fieldAttrs = f.w[0];
    BareEvaluations bareEval(*bare, stop, mainTok, pointTok, xTok, yTok, fieldAttrs);

    struct Expression {
        const char* text;
        const char* value;
        std::function<bool()> bare;
    };
    const Expression expressions[] = {{"p.x + a", "258", [&] { return bareEval.pxPlusA(); }},
                                      {"cells[2, 1].y", "21", [&] { return bareEval.cellY(); }}};
    bool failed = false;
    for (const Expression& e : expressions) {
        const int blocks = 20;
        double kernelSeconds = 0, bareSeconds = 0;
        int kernelDone = 0, bareDone = 0;
        std::string expr = e.text, options;
        for (int b = 0; b < blocks && !failed; ++b) {
            int end = evaluations * (b + 1) / blocks;
            LARGE_INTEGER t0, t1, t2;
            QueryPerformanceCounter(&t0);
            for (; kernelDone < end; ++kernelDone) {
                char result[64] = "";
                int32_t rc = -1;
                HRESULT hr = thread->evaluate(expr.data(), result, sizeof result, nullptr, 1, CodePos{0, 0, 0},
                                              options.data(), nullptr, nullptr, nullptr, 0, &rc);
                if (hr != S_OK || rc != 0 || std::strcmp(result, e.value) != 0) {
                    std::fprintf(stderr, "the kernel's evaluation %d of %s gave \"%s\" (0x%08X)\n", kernelDone + 1,
                                 e.text, result, unsigned(hr));
                    failed = true;
                    break;
                }
            }
            QueryPerformanceCounter(&t1);
            for (; !failed && bareDone < end; ++bareDone) {
                if (!e.bare()) {
                    std::fprintf(stderr, "the bare client's commands for %s failed at evaluation %d\n", e.text,
                                 bareDone + 1);
                    failed = true;
                }
            }
            QueryPerformanceCounter(&t2);
            kernelSeconds += benchSeconds(t0, t1);
            bareSeconds += benchSeconds(t1, t2);
        }
        if (failed) {
            // A run that stops short most likely outlived a debuggee: said, so that it is not taken
            // for a lost answer (the kernel is told of its process's end at its next events).
            benchPumpUntil(
                session, [] { return procClient.gone; }, 5000);
            if (procClient.gone) std::fprintf(stderr, "the kernel's debuggee ended during the run\n");
            if (benchProcessEnded(uint32_t(started->osPid)))
                std::fprintf(stderr, "the bare client's debuggee ended during the run\n");
            break;
        }
        double kernelRate = kernelDone / kernelSeconds, bareRate = bareDone / bareSeconds;
        std::printf("\"%s\" through the kernel (evaluate): %d in %.3f s = %.0f/s\n", e.text, kernelDone, kernelSeconds,
                    kernelRate);
        std::printf("\"%s\" bare (its commands):           %d in %.3f s = %.0f/s\n", e.text, bareDone, bareSeconds,
                    bareRate);
        std::printf("\"%s\" kernel rate / bare rate: %.2f\n", e.text, kernelRate / bareRate);
    }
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
    return failed ? 1 : 0;
}
