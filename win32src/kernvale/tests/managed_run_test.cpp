// A managed program debugged end to end: the client drives the delivered root kernel, which starts
// the installed listener as its process-control server; the stand-in .NET runtime plays the fake
// program (Calc.exe, Lib.dll) from a description file. And the same request where no runtime is.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MetaDataDispenser.h"
#include "ScenarioProcess.h"
#include "StandInImport.h"
#include "StandInRegistration.h"
#include "SymReader.h"

namespace {

std::string runHex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(v));
    return buf;
}

// The JSON text of a Windows path.
std::string runJsonPath(const std::string& path) {
    std::string out;
    for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

std::vector<std::string> runLines(const ScenarioProcess& p, const std::vector<std::string>& prefixes) {
    std::vector<std::string> kept;
    for (const std::string& l : p.lines("")) {
        std::string line = l;
        for (const std::string& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0) {
                kept.push_back(line);
                break;
            }
    }
    return kept;
}

std::string runDescription(const ScenarioProcess& p) {
    return "output:\n" + p.output + "\nruntime:\n" + readFileText(p.path("runtime.log")) + "\ntrace:\n" + p.trace();
}

// Whether the listener of the folder is still running, a while after its session ended.
bool serverLeftIn(const std::string& folder);
void endProcessesOf(const std::string& program);

// Runs the program's command over the stand-in runtime playing description: the description lies
// beside the module files the runtime reads, the stand-in serves the registered classes the listener
// creates (the symbol binder) for the run, and the stand-in's debuggee, which runs in the program's
// place until it is ended, is ended with it. beforeRun adjusts the run once the classes are there.
bool runOverStandIn(ScenarioProcess& p, const std::string& tag, const std::string& description,
                    const std::string& command, const std::function<void(StandInClasses&)>& beforeRun = {}) {
    std::string dir = p.folder();
    std::string descriptionPath = dir + "\\description_" + tag + std::to_string(GetCurrentProcessId()) + ".json";
    std::ofstream(descriptionPath, std::ios::binary) << description;
    p.env["STANDIN_RUNTIME"] = descriptionPath;
    p.env["STANDIN_RUNTIME_LOG"] = p.path("runtime.log");
    StandInClasses classes(dir + "\\mscoree.dll");
    bool ran = classes.registered();
    EXPECT_TRUE(ran) << "the stand-in's classes could not be registered";
    if (ran) {
        if (beforeRun) beforeRun(classes);
        p.env["STANDIN_DEBUGGEE_RECORD"] = p.path("debuggee.record");
        ran = p.run(command, 180000);
    }
    DeleteFileA(descriptionPath.c_str());
    endProcessesOf(dir + "\\standin_debuggee.exe");
    return ran;
}

// Who describes the modules: the server (MODULE_INFO), the kernel's local metadata reader
// (DBK_LMDRDR), or the server again because the runtime's metadata dispenser and newer binder are
// not registered where the kernel looks for them.
enum class CalcReader { server, local, localWithoutClasses };

size_t runCount(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The program debugs alike whoever describes its modules.
void expectCalcDebugs(CalcReader reader) {
    ScenarioProcess p(KernelBuild::managedStandIn);
    std::string dir = p.folder();
    std::string calc = dir + "\\Calc.exe", lib = dir + "\\Lib.dll", corlib = dir + "\\mscorlib.dll";
    // The stand-in's debuggee runs in the program's place until it is ended: the program's end is
    // the description's alone.
    std::string debuggee = dir + "\\standin_debuggee.exe";
    std::string description = R"({"binder": "new", "processes": [{"start": true, "name": "Calc.exe",
      "program": ")" + runJsonPath(debuggee) +
                              R"(",
      "domains": [{"id": 1, "name": "Calc.exe"}, {"id": 2, "name": "Second"}],
      "modules": [
        {"name": ")" + runJsonPath(corlib) +
                              R"(", "file": "mscorlib.dll", "base": 2097152, "domain": 1},
        {"name": ")" + runJsonPath(calc) +
                              R"(", "file": "Calc.exe", "base": 4194304, "domain": 1,
         "symbols": {"file": "D:\\build\\Calc\\Calc.pdb",
                     "documents": ["D:\\build\\Calc\\Calc.cs", "D:\\build\\Calc\\CalcMembers.cs"],
                     "methods": {"Add": {"points": [[0, 24, 13, 0], [8, 25, 13, 0]],
                                         "scope": {"start": 0, "end": 16}},
                                 "Main": {"points": [[0, 29, 13, 0], [6, 30, 13, 0]],
                                          "scope": {"start": 0, "end": 16}}}}},
        {"name": ")" + runJsonPath(lib) +
                              R"(", "file": "Lib.dll", "base": 6291456, "domain": 1}],
      "threads": [{"id": 501, "main": true,
                   "chains": [[{"module": ")" +
                              runJsonPath(calc) + R"(", "method": "Main", "il": 0}]]},
                  {"id": 502}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "CreateAppDomain", "domain": 2},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                              runJsonPath(corlib) + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                              runJsonPath(calc) + R"("},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": ")" +
                              runJsonPath(calc) + R"(",
                  "method": "Main"},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                              runJsonPath(lib) + R"("},
                 {"event": "CreateThread", "domain": 1, "thread": 502},
                 {"event": "ExitThread", "domain": 1, "thread": 502},
                 {"event": "ExitProcess"}]}]})";
    bool ran = runOverStandIn(p, "", description, "managed-run " + calc, [&](StandInClasses& classes) {
        if (reader != CalcReader::server) p.env["DBK_LMDRDR"] = "1";
        if (reader == CalcReader::localWithoutClasses) {
            classes.unregister(CLSID_CorMetaDataDispenser);
            classes.unregister(CLSID_CorSymBinder_SxS);
        }
    });
    ASSERT_TRUE(ran) << runDescription(p);
    EXPECT_EQ(p.exitCode, 0u) << runDescription(p);
    EXPECT_FALSE(serverLeftIn(dir));
    uint32_t mainTok = StandInImport(calc).findToken(0x06, "Main");
    ASSERT_NE(mainTok, 0u);

    // The two modules loaded before the first thread are announced once each, after the
    // evaluators; Lib.dll is announced as it loads; the second thread comes and goes.
    EXPECT_EQ(
        runLines(p, {"createProcess ", "callback ntfyEvaluatorDelta", "callback ntfyLinkUnitDelta",
                     "callback ntfyNewThread", "callback ntfyThreadGone", "callback stopOnFirstAddr", "first-address",
                     "runToFirstSource", "stopped", "run ", "ended", "callback ntfyProcGone", "processes"}),
        (std::vector<std::string>{
            "createProcess 0x00000000 pid 1", "callback ntfyEvaluatorDelta 7 1", "callback ntfyEvaluatorDelta 8 1",
            "callback ntfyNewThread 1", "callback stopOnFirstAddr", "callback ntfyLinkUnitDelta 0x80000001 1",
            "callback ntfyLinkUnitDelta 0x80000002 1", "first-address 1", "runToFirstSource 0x00000000", "stopped 1",
            "run 0x00000000", "callback ntfyLinkUnitDelta 0x80000003 1", "callback ntfyNewThread 2",
            "callback ntfyThreadGone 2",
            // The process's end takes its modules, thread and evaluators.
            "callback ntfyLinkUnitDelta 0x80000001 0", "callback ntfyLinkUnitDelta 0x80000002 0",
            "callback ntfyLinkUnitDelta 0x80000003 0", "callback ntfyThreadGone 1", "callback ntfyEvaluatorDelta 7 0",
            "callback ntfyEvaluatorDelta 8 0", "callback ntfyProcGone", "ended 1", "processes 0"}))
        << runDescription(p);
    // Stopped at Main's first IL instruction of module 2.
    EXPECT_EQ(p.line("currAddr "), "currAddr 0x00000000 form 5 2 " + runHex8(mainTok) + " 0x80000000")
        << runDescription(p);
    // Calc.exe's files are its symbol file's documents, and it is one compilation unit over them;
    // mscorlib has no files and no unit.
    EXPECT_EQ(runLines(p, {"file ", "compunit"}),
              (std::vector<std::string>{"compunits 0x80000001 0", "compunits-after-skip 0x80000001 0",
                                        "file 0x80000002 1 D:\\build\\Calc\\Calc.cs",
                                        "file 0x80000002 2 D:\\build\\Calc\\CalcMembers.cs", "compunits 0x80000002 1",
                                        "compunit 0x80000002 Calc 1 1 2", "compunits-after-skip 0x80000002 0"}))
        << runDescription(p);
    // The lines with code of Calc.cs: Add's statements, then Main's.
    EXPECT_EQ(p.line("lines 0x80000002 1 "), "lines 0x80000002 1 0x00000000 24 25 29 30") << runDescription(p);

    // Browsing the scopes while stopped: both domains count whatever the room, namespace Calc's
    // classes and Program's methods come with their metadata tokens, Program belongs to Calc.exe's
    // link unit and a namespace to none, the nested class's names make its qualified name, and a
    // handle no scope has is refused.
    StandInImport calcMeta(calc);
    std::vector<std::string> browsed = {"rootscopes-max0 0x00000000 2",
                                        "rootscopes-max1 0x00000000 2 stored untouched",
                                        "domain 1 Calc.exe kind 0 subscopes 1",
                                        "domain 2 Second kind 0 subscopes 1",
                                        "linkunit-of-namespace 0x00000000 0x80000000",
                                        "items Calc 0x00000000 6 6"};
    const char* calcClasses[] = {"Access", "CalcError", "Box`1", "Program", "AnsiCharSet", "WideCharSet"};
    for (uint32_t i = 0; i < 6; ++i) {
        uint32_t tok = calcMeta.findToken(0x02, std::string("Calc.") + calcClasses[i]);
        ASSERT_NE(tok, 0u) << calcClasses[i];
        browsed.push_back("item Calc " + std::to_string(i + 1) + " " + calcClasses[i] + " " + runHex8(tok) +
                          " 0 0x00000000 0x00000000 scope");
    }
    browsed.push_back("linkunit-of-class 0x00000000 0x80000002");
    // Program's methods in table order: a constructor has no name of its own to look its token up by.
    HCORENUM methodEnum = nullptr;
    mdMethodDef methods[16] = {};
    ULONG nMethods = 0;
    calcMeta.EnumMethods(&methodEnum, calcMeta.findToken(0x02, "Calc.Program"), methods, 16, &nMethods);
    calcMeta.CloseEnum(methodEnum);
    std::vector<std::string> methodNames;
    browsed.push_back("items Program 0x00000000 " + std::to_string(nMethods) + " " + std::to_string(nMethods));
    for (ULONG i = 0; i < nMethods; ++i) {
        const char* name = "";
        calcMeta.GetNameFromToken(methods[i], &name);
        methodNames.push_back(name);
        browsed.push_back("item Program " + std::to_string(i + 1) + " " + name + " " + runHex8(methods[i]) + " 2 " +
                          runHex8(methods[i]) + " 0x80000000 none");
    }
    EXPECT_EQ(methodNames, (std::vector<std::string>{".ctor", "get_Name", "set_Name", "Add", "Main"}));
    browsed.push_back("qualified Calc.Program.Inner");
    browsed.push_back("unknown-scope 0xE0000009 none");
    EXPECT_EQ(runLines(p, {"rootscopes", "domain ", "linkunit-of", "items ", "item ", "qualified", "unknown-scope"}),
              browsed)
        << runDescription(p);
    // Walking up to a scope's parent is an ordinary answer, with no report to the client.
    EXPECT_TRUE(p.lines("callback msgBox").empty()) << runDescription(p);

    std::string trace = p.trace();
    if (reader == CalcReader::local) {
        // Each of the three files is read here, none asked of the server, each kept mapping
        // closed as the process goes.
        for (const std::string& file : {corlib, calc, lib})
            EXPECT_EQ(runCount(trace, "localModInfo " + file), 1u) << file << "\n" << runDescription(p);
        EXPECT_EQ(runCount(trace, "cmdModuleinfo"), 0u) << runDescription(p);
        EXPECT_EQ(runCount(trace, "closing map handle 0x"), 3u) << runDescription(p);
        EXPECT_NE(trace.find("LMDRdr::~LMDRdr()"), std::string::npos) << runDescription(p);
    } else if (reader == CalcReader::localWithoutClasses) {
        EXPECT_NE(trace.find("failed on IMetaDataDispenser"), std::string::npos) << runDescription(p);
        EXPECT_NE(trace.find("no MD dispenser"), std::string::npos) << runDescription(p);
        EXPECT_EQ(runCount(trace, "cmdModuleinfo"), 3u) << runDescription(p);
    } else {
        EXPECT_EQ(trace.find("localModInfo"), std::string::npos) << runDescription(p);
    }
}

TEST(ManagedRun, AProgramStopsAtItsFirstSourceLineAndRunsToItsEnd) { expectCalcDebugs(CalcReader::server); }

TEST(ManagedRun, TheLocalReaderDescribesTheModulesWithFilesAndTheProgramDebugsAlike) {
    expectCalcDebugs(CalcReader::local);
}

TEST(ManagedRun, WithoutTheRuntimesDispenserTheServerDescribesTheModules) {
    expectCalcDebugs(CalcReader::localWithoutClasses);
}

// The program stepped from its first source line (Main's line 29): over the next statement to
// Main's line 30, into Add's first line, out of Add back into Main, one instruction on. The main
// thread's path says where each step the server asks of the runtime ends.
TEST(ManagedRun, StepsOverIntoAndOutOfCalls) {
    ScenarioProcess p(KernelBuild::managedStandIn);
    std::string dir = p.folder();
    std::string calc = dir + "\\Calc.exe", corlib = dir + "\\mscorlib.dll";
    std::string debuggee = dir + "\\standin_debuggee.exe";
    std::string calcJson = runJsonPath(calc);
    auto frame = [&](const char* method, int il) {
        return R"({"module": ")" + calcJson + R"(", "method": ")" + method + R"(", "il": )" + std::to_string(il) + "}";
    };
    std::string stepDone = R"({"event": "StepComplete", "domain": 1, "thread": 501, "awaitStep": true},)";
    std::string description = R"({"binder": "new", "processes": [{"start": true, "name": "Calc.exe",
      "program": ")" + runJsonPath(debuggee) +
                              R"(",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [
        {"name": ")" + runJsonPath(corlib) +
                              R"(", "file": "mscorlib.dll", "base": 2097152, "domain": 1},
        {"name": ")" + calcJson +
                              R"(", "file": "Calc.exe", "base": 4194304, "domain": 1,
         "code": {"Add": {"native": [85, 139, 236, 139, 69, 8, 93, 195], "map": [[0, 0, 8]]}},
         "symbols": {"file": "D:\\build\\Calc\\Calc.pdb", "documents": ["D:\\build\\Calc\\Calc.cs"],
                     "methods": {"Add": {"points": [[0, 24, 13, 0], [8, 25, 13, 0]],
                                         "scope": {"start": 0, "end": 16}},
                                 "Main": {"points": [[0, 29, 13, 0], [6, 30, 13, 0], [14, 31, 13, 0]],
                                          "scope": {"start": 0, "end": 40}}}}}],
      "threads": [{"id": 501, "main": true, "chains": [[)" +
                              frame("Main", 0) + R"(]],
                   "path": [{"step": "over", "frames": [)" +
                              frame("Main", 6) + R"(]},
                            {"step": "into", "frames": [)" +
                              frame("Add", 0) + ", " + frame("Main", 6) + R"(]},
                            {"step": "out", "frames": [)" +
                              frame("Main", 11) + R"(]},
                            {"step": "into", "frames": [)" +
                              frame("Main", 12) + R"(]}]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                              runJsonPath(corlib) + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                              calcJson + R"("},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": ")" +
                              calcJson + R"(",
                  "method": "Main"},
                 )" + stepDone +
                              stepDone + stepDone + stepDone + R"(
                 {"event": "ExitProcess"}]}]})";
    bool ran = runOverStandIn(p, "step_", description, "managed-step " + calc);
    ASSERT_TRUE(ran) << runDescription(p);
    EXPECT_EQ(p.exitCode, 0u) << runDescription(p);
    StandInImport calcMeta(calc);
    uint32_t mainTok = calcMeta.findToken(0x06, "Main"), addTok = calcMeta.findToken(0x06, "Add");
    ASSERT_NE(mainTok, 0u);
    ASSERT_NE(addTok, 0u);
    uint32_t addILSize = 0;
    ASSERT_NE(calcMeta.tables.methodCode(addTok & 0xFFFFFF, addILSize), nullptr);

    // Each step is deferred, a second one asked meanwhile is refused, the completion comes through
    // the client and the thread stands where the step ended, stopped by it.
    auto at = [](uint32_t tok, uint32_t off) { return "at 0x00000000 form 5 2 " + runHex8(tok) + " " + runHex8(off); };
    std::vector<std::string> expected;
    const std::pair<const char*, std::string> steps[] = {{"stmtStepOver", at(mainTok, 0x80000006u)},
                                                         {"stmtStep", at(addTok, 0x80000000u)},
                                                         {"returnFromFunction", at(mainTok, 0x8000000Bu)},
                                                         {"instrStep", at(mainTok, 0x8000000Cu)}};
    std::vector<std::string> seen = runLines(
        p, {"stmtStep", "returnFromFunction", "instrStep", "while-running", "completed", "at ", "why ", "ended"});
    size_t line = 0;
    for (const auto& [name, where] : steps) {
        SCOPED_TRACE(name);
        ASSERT_LT(line + 4, seen.size()) << runDescription(p);
        unsigned hr = 0;
        ASSERT_EQ(std::sscanf(seen[line].c_str(), (std::string(name) + " 0x%X").c_str(), &hr), 1) << seen[line];
        EXPECT_EQ(hr >> 30, 1u) << "deferred: " << seen[line];
        EXPECT_EQ(seen[line + 1], "while-running 0xE0000003");
        EXPECT_EQ(seen[line + 2], "completed 1") << runDescription(p);
        EXPECT_EQ(seen[line + 3], where) << runDescription(p);
        EXPECT_EQ(seen[line + 4], "why 0x2");
        line += 5;
    }
    ASSERT_LT(line, seen.size());
    EXPECT_EQ(seen[line], "ended 1") << runDescription(p);

    // What the runtime was asked: a step over, a step into, a step out and an instruction step into;
    // the return from Add asked the server to leave its whole IL range.
    std::vector<std::string> asked;
    std::istringstream runtimeLog(readFileText(p.path("runtime.log")));
    for (std::string l; std::getline(runtimeLog, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind("Step", 0) == 0 || l.rfind("path", 0) == 0) asked.push_back(l);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"Step 0", "path over", "Step 1", "path into", "StepOut", "path out",
                                               "Step 1", "path into"}))
        << runDescription(p);
    EXPECT_NE(p.trace().find("stepInto 0 rng 0-" + std::to_string(addILSize)), std::string::npos) << runDescription(p);
    EXPECT_NE(p.trace().find("stepInto 1 rng 0-0"), std::string::npos) << runDescription(p);
}

// C#-syntax expressions on the program stopped at Main's first line, over the locals its frame
// holds: a (255), s ("hello"), p (a Point of 3 and 4) and cells (Points, 3 by 4, [2, 1] of y 21).
TEST(ManagedRun, ExpressionsEvaluateOverTheStoppedThreadsLocals) {
    ScenarioProcess p(KernelBuild::managedStandIn);
    std::string dir = p.folder();
    std::string calc = dir + "\\Calc.exe", corlib = dir + "\\mscorlib.dll";
    std::string calcJson = runJsonPath(calc);
    uint32_t pointTok = StandInImport(calc).findToken(0x02, "Calc.Shapes.Point");
    ASSERT_NE(pointTok, 0u);
    ASSERT_LT((pointTok & 0xFFFFFF) << 2, 0x80u);  // its coded form fits one byte
    std::string point = std::to_string((pointTok & 0xFFFFFF) << 2);
    std::string cells;
    for (int i = 0; i < 12; ++i) cells += std::string(i ? ", " : "") + (i == 2 * 4 + 1 ? "\"cell\"" : "\"origin\"");
    std::string description = R"({"binder": "new", "processes": [{"start": true, "name": "Calc.exe",
      "program": ")" + runJsonPath(dir + "\\standin_debuggee.exe") +
                              R"(",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [
        {"name": ")" + runJsonPath(corlib) +
                              R"(", "file": "mscorlib.dll", "base": 2097152, "domain": 1},
        {"name": ")" + calcJson +
                              R"(", "file": "Calc.exe", "base": 4194304, "domain": 1,
         "symbols": {"file": "D:\\build\\Calc\\Calc.pdb", "documents": ["D:\\build\\Calc\\Calc.cs"],
                     "methods": {"Main": {"points": [[0, 29, 13, 0], [6, 30, 13, 0]],
                                          "scope": {"start": 0, "end": 40, "locals": [
                                            ["a", 0, [8]], ["s", 1, [14]], ["p", 2, [17, )" +
                              point + R"(]],
                                            ["cells", 3, [20, 17, )" +
                              point + R"(, 2, 0, 0]]]}}}}}],
      "values": {"a": {"bytes": [255, 0, 0, 0]}, "s": {"string": "hello"},
                 "sRef": {"reference": "s", "address": 24576, "type": 14},
                 "zero": {"bytes": [0, 0, 0, 0]}, "three": {"bytes": [3, 0, 0, 0]},
                 "four": {"bytes": [4, 0, 0, 0]}, "y21": {"bytes": [21, 0, 0, 0]},
                 "p": {"object": {"module": ")" +
                              calcJson + R"(", "class": "Calc.Shapes.Point"}, "fields": {"x": "three", "y": "four"}},
                 "origin": {"object": {"module": ")" +
                              calcJson + R"(", "class": "Calc.Shapes.Point"}, "fields": {"x": "zero", "y": "zero"}},
                 "cell": {"object": {"module": ")" +
                              calcJson + R"(", "class": "Calc.Shapes.Point"}, "fields": {"x": "zero", "y": "y21"}},
                 "cells": {"array": [)" +
                              cells + R"(], "dims": [3, 4], "bounds": [0, 0], "type": 20}},
      "threads": [{"id": 501, "main": true, "chains": [[{"module": ")" +
                              calcJson + R"(", "method": "Main", "il": 0, "locals": ["a", "sRef", "p", "cells"]}]]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                              runJsonPath(corlib) + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                              calcJson + R"("},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": ")" +
                              calcJson + R"(", "method": "Main"},
                 {"event": "ExitProcess"}]}]})";
    bool ran = runOverStandIn(p, "eval_", description, "managed-eval " + calc);
    ASSERT_TRUE(ran) << runDescription(p);
    EXPECT_EQ(p.exitCode, 0u) << runDescription(p);
    EXPECT_EQ(
        runLines(p, {"eval ", "cond "}),
        (std::vector<std::string>{"eval a -> 0x00000000 \"255\" 0", "eval a, h -> 0x00000000 \"0xff\" 0",
                                  "eval p.x + a -> 0x00000000 \"258\" 0", "eval cells[2, 1].y -> 0x00000000 \"21\" 0",
                                  "eval cells[2, 1, 0] -> 0xE000000B \"could not evaluate expression\" -1",
                                  "eval s -> 0x00000000 \"\"hello\"\" 0", "eval (byte)300 -> 0x00000000 \"44 ','\" 0",
                                  "eval zz -> 0xE000000B \"invalid identifier\" -1",
                                  "cond a == 255 -> 0x00000000 -1 \"\"", "cond s == null -> 0x00000000 0 \"\""}))
        << runDescription(p);
    EXPECT_EQ(p.line("ended "), "ended 1") << runDescription(p);
}

// The program stopped at a breakpoint on Add's first line (Add called by Main, a = 41), its sources Ostrel files: the
// server names such a module's language by its documents' extension. Lib.dll's Twice gives 6 when the evaluation
// calling it completes. endScript ends the description's script.
std::string ostrelDescription(const std::string& dir, const std::string& endScript) {
    std::string calc = runJsonPath(dir + "\\Calc.exe"), lib = runJsonPath(dir + "\\Lib.dll"),
                corlib = runJsonPath(dir + "\\mscorlib.dll");
    return R"({"binder": "new", "processes": [{"start": true, "name": "Calc.exe",
      "program": ")" +
           runJsonPath(dir + "\\standin_debuggee.exe") +
           R"(",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [
        {"name": ")" +
           corlib +
           R"(", "file": "mscorlib.dll", "base": 2097152, "domain": 1},
        {"name": ")" +
           calc + R"(", "file": "Calc.exe", "base": 4194304, "domain": 1,
         "symbols": {"file": "D:\\build\\Calc\\Calc.pdb", "documents": ["D:\\build\\Calc\\Calc.pas"],
                     "methods": {"Add": {"points": [[0, 24, 13, 0], [8, 25, 13, 0]],
                                         "scope": {"start": 0, "end": 16}},
                                 "Main": {"points": [[0, 29, 13, 0], [6, 30, 13, 0]],
                                          "scope": {"start": 0, "end": 40}}}}},
        {"name": ")" +
           lib + R"(", "file": "Lib.dll", "base": 6291456, "domain": 1,
         "symbols": {"file": "D:\\build\\Lib\\Lib.pdb", "documents": ["D:\\build\\Lib\\Lib.cs"],
                     "methods": {"Twice": {"points": [[0, 6, 9, 0]], "scope": {"start": 0, "end": 8}}}}}],
      "values": {"a": {"bytes": [41, 0, 0, 0]}, "b": {"bytes": [5, 0, 0, 0]}, "six": {"bytes": [6, 0, 0, 0]}},
      "threads": [{"id": 501, "main": true, "chains": [[
        {"module": ")" +
           calc +
           R"(", "method": "Add", "il": 0, "args": [null, "a", "b"]},
        {"module": ")" +
           calc +
           R"(", "method": "Main", "il": 6}]]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
           corlib + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
           calc + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
           lib + R"("},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": ")" +
           calc + R"(", "method": "Add"},
                 )" +
           endScript + R"(]}]})";
}

// With the Ostrel evaluator library beside the kernel, a position in an Ostrel module evaluates
// through it: an argument plus 1 at once, a call of Twice in the debuggee deferred until the
// runtime completes it, the compiler's syntax error with its code. Without the library only the
// C# evaluator is announced, it answers the same positions and nothing asserts.
TEST(ManagedRun, OstrelModulesEvaluateThroughTheLibraryBesideTheKernel) {
    struct Case {
        KernelBuild build;
        const char* endScript;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {KernelBuild::managedStandIn,
         R"({"event": "EvalComplete", "domain": 1, "thread": 501, "result": "six", "awaitLine": "CallFunction 1"},
            {"event": "ExitProcess"})",
         {"callback ntfyEvaluatorDelta 7 1", "callback ntfyEvaluatorDelta 8 1", "stopped 1",
          "eval a + 1 -> 0x00000000 \"42\" 0", "eval Twice(3) -> deferred", "eval-completed Twice(3) 1 \"6\" 0",
          "eval a + -> 0xE000000B \"(compiler error): expression syntax error\" -1", "ended 1"}},
        {KernelBuild::managedWithoutOstrel,
         R"({"event": "ExitProcess"})",
         // The C# engine's own answers: Twice is no name of Add's scope, and its own syntax error.
         {"callback ntfyEvaluatorDelta 7 1", "stopped 1", "eval a + 1 -> 0x00000000 \"42\" 0",
          "eval Twice(3) -> 0xE000000B \"invalid identifier\" -1", "eval a + -> 0xE000000B \"syntax error\" -1",
          "ended 1"}},
    };
    for (const Case& c : cases) {
        ScenarioProcess p(c.build);
        std::string dir = p.folder();
        SCOPED_TRACE(dir);
        bool ran =
            runOverStandIn(p, "ostrel_", ostrelDescription(dir, c.endScript), "managed-ostrel " + dir + "\\Calc.exe");
        ASSERT_TRUE(ran) << runDescription(p);
        EXPECT_EQ(p.exitCode, 0u) << runDescription(p);
        EXPECT_EQ(runLines(p, {"callback ntfyEvaluatorDelta 7 1", "callback ntfyEvaluatorDelta 8 1", "stopped", "eval",
                               "ended"}),
                  c.seen)
            << runDescription(p);
        EXPECT_EQ(p.trace().find("Debugger Assertion Failure"), std::string::npos) << runDescription(p);
    }
}

// Where no runtime is, the server refuses the start at once: no process is made, the listener
// ends and the session goes on.
TEST(ManagedRun, WithoutARuntimeTheStartIsRefusedAndTheSessionGoesOn) {
    ScenarioProcess p(KernelBuild::managedNoRuntime);
    std::string calc = p.folder() + "\\Calc.exe";
    ASSERT_TRUE(p.run("managed-run " + calc, 120000)) << runDescription(p);
    EXPECT_EQ(p.exitCode, 0u) << runDescription(p);
    EXPECT_EQ(p.line("createProcess "), "createProcess 0xE0000001 pid 65535") << runDescription(p);
    unsigned ms = 0;
    ASSERT_EQ(std::sscanf(p.line("createProcess-ms ").c_str(), "createProcess-ms %u", &ms), 1) << runDescription(p);
    EXPECT_LT(ms, 30000u);
    EXPECT_EQ(p.line("processes "), "processes 0");
    EXPECT_EQ(p.line("destruct "), "destruct 0x00000000");
    EXPECT_EQ(p.trace().find("WMCProc::WMCProc"), std::string::npos);
    EXPECT_FALSE(serverLeftIn(p.folder()));
}

// Where the server program is missing beside the kernel, the start cannot reach a server: the
// request answers that it cannot connect, nothing is reported to the user and the session goes on.
TEST(ManagedRun, WithoutTheServerProgramTheStartCostsOnlyItsRequest) {
    ScenarioProcess p(KernelBuild::managedNoServer);
    ASSERT_EQ(GetFileAttributesA((p.folder() + "\\rellisten26.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    std::string calc = p.folder() + "\\Calc.exe";
    ASSERT_TRUE(p.run("managed-run " + calc, 120000)) << runDescription(p);
    EXPECT_EQ(p.exitCode, 0u) << runDescription(p);
    EXPECT_EQ(p.line("createProcess "), "createProcess 0xE0000019 pid 65535") << runDescription(p);
    EXPECT_EQ(p.line("processes "), "processes 0") << runDescription(p);
    EXPECT_EQ(p.line("destruct "), "destruct 0x00000000") << runDescription(p);
    EXPECT_EQ(p.line("callback msgBox"), "") << runDescription(p);
}

// Breakpoints over a run of the fake program: two source breakpoints on Add's first statement share
// one runtime breakpoint, a line without code and Lib.dll's line (bound when it loads, unbound when
// its domain exits) are told to the client, and the exception breakpoint reports the exceptions
// thrown with their type names.
TEST(ManagedRun, BreakpointsBindStopAndFollowModulesAndExceptions) {
    ScenarioProcess p(KernelBuild::managedStandIn);
    std::string dir = p.folder();
    std::string calc = runJsonPath(dir + "\\Calc.exe"), lib = runJsonPath(dir + "\\Lib.dll"),
                corlib = runJsonPath(dir + "\\mscorlib.dll");
    std::string debuggee = dir + "\\standin_debuggee.exe";
    std::string at = R"("domain": 1, "thread": 501, "module": ")" + calc + R"(")";
    std::string description = R"({"binder": "new", "processes": [{"start": true, "name": "Calc.exe",
      "program": ")" + runJsonPath(debuggee) +
                              R"(",
      "domains": [{"id": 1, "name": "Calc.exe"}, {"id": 2, "name": "Second"}],
      "modules": [
        {"name": ")" + corlib +
                              R"(", "file": "mscorlib.dll", "base": 2097152, "domain": 1},
        {"name": ")" + calc + R"(", "file": "Calc.exe", "base": 4194304, "domain": 1,
         "symbols": {"file": "D:\\build\\Calc\\Calc.pdb",
                     "documents": ["D:\\build\\Calc\\Calc.cs", "D:\\build\\Calc\\CalcMembers.cs"],
                     "methods": {"Add": {"points": [[0, 24, 13, 0], [8, 25, 13, 0]],
                                         "scope": {"start": 0, "end": 16}},
                                 "Main": {"points": [[0, 29, 13, 0], [6, 30, 13, 0]],
                                          "scope": {"start": 0, "end": 16}}}}},
        {"name": ")" + lib + R"(", "file": "Lib.dll", "base": 6291456, "domain": 2,
         "symbols": {"file": "D:\\build\\Lib\\Lib.pdb", "documents": ["D:\\build\\Lib\\Lib.cs"],
                     "methods": {"Twice": {"points": [[0, 6, 9, 0]], "scope": {"start": 0, "end": 8}}}}}],
      "threads": [{"id": 501, "main": true,
                   "chains": [[{"module": ")" +
                              calc + R"(", "method": "Main", "il": 0}]]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "CreateAppDomain", "domain": 2},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                              corlib + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
                              calc + R"("},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", )" +
                              at + R"(, "method": "Main"},
                 {"event": "LoadModule", "domain": 2, "module": ")" +
                              lib + R"("},
                 {"event": "Breakpoint", )" +
                              at + R"(, "method": "Add"},
                 {"event": "Breakpoint", )" +
                              at + R"(, "method": "Add"},
                 {"event": "Exception2", )" +
                              at + R"(, "exceptionClass": "Calc.CalcError", "type": 1},
                 {"event": "Exception2", )" +
                              at + R"(, "exceptionClass": "Calc.CalcError", "type": 4},
                 {"event": "Exception2", )" +
                              at + R"(, "exceptionClass": "", "type": 1},
                 {"event": "ExitAppDomain", "domain": 2},
                 {"event": "ExitProcess"}]}]})";
    bool ran = runOverStandIn(p, "bkpts_", description, "managed-bkpts " + dir + "\\Calc.exe");
    ASSERT_TRUE(ran) << runDescription(p);
    EXPECT_EQ(p.exitCode, 0u) << runDescription(p);
    uint32_t addTok = StandInImport(dir + "\\Calc.exe").findToken(0x06, "Add");
    uint32_t mainTok = StandInImport(dir + "\\Calc.exe").findToken(0x06, "Main");
    ASSERT_NE(addTok, 0u);
    std::string addLoc = "loc 0x00000000 form 5 2 " + runHex8(addTok) + " 0x80000000";
    std::string addHit = "callback whenOccurs addFirst form 5 2 " + runHex8(addTok) + " 0x80000000 why 4";
    std::string inMain = "occurAddr 0x00000000 form 5 2 " + runHex8(mainTok) + " 0x80000000";
    std::vector<std::string> lines =
        runLines(p, {"setXEvBkPt", "newAddrBkPt", "newSrcBkPt", "bkpt ", "loc ", "callback onVerified",
                     "callback whenOccurs", "stopped", "delBkPt", "occurInfo", "occurAddr", "clearException", "ended"});
    // The breakpoint without code is told it is invalid by every pass that looks at it again.
    const std::string noCodeNotice = "callback onVerified noCode";
    std::vector<std::string> noCode;
    for (auto it = lines.begin(); it != lines.end();) {
        if (it->compare(0, noCodeNotice.size(), noCodeNotice) != 0) {
            ++it;
            continue;
        }
        noCode.push_back(*it);
        it = lines.erase(it);
    }
    EXPECT_FALSE(noCode.empty());
    EXPECT_EQ(noCode, std::vector<std::string>(noCode.size(), noCodeNotice + " 0 1"));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "stopped 1", "callback onVerified xevFirst 1 0", "setXEvBkPt 0x00000000 bkpt",
                  "setXEvBkPt-again 0x00000000 same 1", "newAddrBkPt-flat 0xE0000009 none",
                  // Add's first statement: bound (IL, the method is not compiled) and told once.
                  "callback onVerified addFirst 1 0", "newSrcBkPt addFirst 0x00000000",
                  "bkpt addFirst verified 1 invalid 0 locs 1", addLoc, "callback onVerified addSecond 1 0",
                  "newSrcBkPt addSecond 0x00000000", "bkpt addSecond verified 1 invalid 0 locs 1", addLoc,
                  "newSrcBkPt noCode 0x00000000", "bkpt noCode verified 0 invalid 1 locs 0",
                  "callback onVerified lib 0 1", "newSrcBkPt lib 0x00000000", "bkpt lib verified 0 invalid 1 locs 0",
                  // Lib.dll joins before its files are known (still nothing), then binds.
                  "callback onVerified lib 0 1", "callback onVerified lib 1 0",
                  // Add is hit.
                  "callback whenOccurs addSecond form 5 2 " + runHex8(addTok) + " 0x80000000 why 4", addHit,
                  "stopped-at-add 1", "bkpt lib verified 1 invalid 0 locs 1",
                  "loc 0x00000000 form 5 3 " + runHex8(StandInImport(dir + "\\Lib.dll").findToken(0x06, "Twice")) +
                      " 0x80000000",
                  "delBkPt addSecond 0x00000000",
                  // Answered 0, the hit runs on to the first-chance exception.
                  addHit, "callback whenOccurs xev form 5 2 " + runHex8(mainTok) + " 0x80000000 why 512",
                  "stopped-at-throw 1", "occurInfo 0x00000000 type 3 lang 5 name Calc.CalcError", inMain,
                  "clearException 0x00000000", "delBkPt addFirst 0x00000000",
                  "callback whenOccurs xev form 5 2 " + runHex8(mainTok) + " 0x80000000 why 512", "stopped-unhandled 1",
                  "occurInfo 0x00000000 type 7 lang 5 name Calc.CalcError", inMain,
                  "callback whenOccurs xev form 5 2 " + runHex8(mainTok) + " 0x80000000 why 512",
                  "stopped-unreadable 1", "occurInfo 0x00000000 type 3 lang 5 name variable access error", inMain,
                  // The domain's exit takes Lib.dll's location: unbound, then found nowhere.
                  "callback onVerified lib 0 0", "callback onVerified lib 0 1",
                  // The process's end unbinds what is left.
                  "callback onVerified xev 0 0", "ended 1", "bkpt lib verified 0 invalid 1 locs 0"}))
        << runDescription(p);
    // One runtime breakpoint for Add besides the initial one on Main; cleared with the last of the two.
    std::string runtime = readFileText(p.path("runtime.log"));
    auto count = [&runtime](const std::string& what) {
        size_t n = 0;
        for (size_t at = runtime.find(what); at != std::string::npos; at = runtime.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("CreateBreakpoint 0"), 3u) << runDescription(p);  // Main's, Add's, Lib's
    // Main's at the first stop and Add's; Lib's went with its module in the server.
    EXPECT_EQ(count("Activate 0"), 2u) << runDescription(p);
    EXPECT_EQ(count("ClearCurrentException"), 1u) << runDescription(p);
}

// The ids of the running processes of a program file.
std::vector<DWORD> processesOf(const std::string& program) {
    std::vector<DWORD> found;
    DWORD pids[1024];
    DWORD bytes = 0;
    if (!EnumProcesses(pids, sizeof pids, &bytes)) return found;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pids[i]);
        if (!h) continue;
        char name[MAX_PATH];
        DWORD n = MAX_PATH;
        if (QueryFullProcessImageNameA(h, 0, name, &n) && _stricmp(name, program.c_str()) == 0)
            found.push_back(pids[i]);
        CloseHandle(h);
    }
    return found;
}

bool serverLeftIn(const std::string& folder) {
    // The listener ends right after its client lets go of it.
    for (int tries = 0; tries < 50; ++tries) {
        if (processesOf(folder + "\\rellisten26.exe").empty()) return false;
        Sleep(100);
    }
    return true;
}

void endProcessesOf(const std::string& program) {
    for (DWORD pid : processesOf(program)) {
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
            TerminateProcess(h, 9);
            WaitForSingleObject(h, 10000);
            CloseHandle(h);
        }
    }
}

}  // namespace
