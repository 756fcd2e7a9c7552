// The stand-in runtime: metadata read from the fake program's files, the objects a description
// makes, the runtime library a program loads, and the debuggee.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "ChildProgram.h"
#include "StandInRegistration.h"
#include "StandInRuntime.h"
#include "StandInScript.h"
#include "StandInValues.h"

namespace {

std::string standInDir() { return testchild::binDir() + "standin"; }

std::wstring importText(const std::function<HRESULT(WCHAR*, ULONG, ULONG*)>& get) {
    ULONG n = 0;
    if (FAILED(get(nullptr, 0, &n)) || n == 0) return L"?";
    std::wstring s(n, L'\0');
    get(s.data(), n, &n);
    s.resize(n - 1);
    return s;
}

struct CalcMetadata : testing::Test {
    StandInImport calc{standInDir() + "\\Calc.exe"};
    StandInImport lib{standInDir() + "\\Lib.dll"};
    std::wstring typeRefName(mdToken tr, mdToken* scope) {
        return importText([&](WCHAR* b, ULONG n, ULONG* got) { return calc.GetTypeRefProps(tr, scope, b, n, got); });
    }
};

TEST_F(CalcMetadata, ScopesTypeReferencesAndNestedReferences) {
    ASSERT_TRUE(calc.ok());
    ASSERT_TRUE(lib.ok());
    GUID mvid{};
    EXPECT_EQ(importText([&](WCHAR* b, ULONG n, ULONG* got) { return calc.GetScopeProps(b, n, got, &mvid); }),
              L"Calc.exe");
    EXPECT_NE(mvid, GUID{});

    struct Case {
        const char* name;
        uint32_t scopeTable;
        const char* scopeName;
    };
    const Case cases[] = {{"System.Exception", 0x23, nullptr}, {"Lib.Util", 0x23, nullptr}, {"Mode", 0x01, "Lib.Util"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdToken tr = calc.findToken(0x01, c.name);
        ASSERT_NE(tr, 0u);
        mdToken scope = 0;
        EXPECT_EQ(typeRefName(tr, &scope), std::wstring(c.name, c.name + strlen(c.name)));
        EXPECT_EQ(tokenTable(scope), c.scopeTable << 24);
        if (c.scopeName) {
            mdToken outer = 0;
            EXPECT_EQ(typeRefName(scope, &outer), L"Lib.Util");
        }
    }
    mdToken scope = 0;
    EXPECT_EQ(calc.GetTypeRefProps(0x01000000 | (calc.tables.rowCount(1) + 1), &scope, nullptr, 0, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(calc.GetTypeRefProps(0x02000001, &scope, nullptr, 0, nullptr), E_INVALIDARG);
}

// A method reference has its parent and signature; a field reference's signature starts with 6.
TEST_F(CalcMetadata, MemberReferencesAndFields) {
    struct Case {
        const char* name;
        std::vector<uint8_t> sig;
    };
    const Case cases[] = {{"Twice", {0x00, 0x01, 0x08, 0x08}}, {"Factor", {0x06, 0x08}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdToken mr = calc.findToken(0x0A, c.name);
        ASSERT_NE(mr, 0u);
        mdToken parent = 0;
        PCCOR_SIGNATURE sig = nullptr;
        ULONG sigSize = 0;
        std::wstring name = importText([&](WCHAR* b, ULONG n, ULONG* got) {
            return calc.GetMemberRefProps(mr, &parent, b, n, got, &sig, &sigSize);
        });
        EXPECT_EQ(name, std::wstring(c.name, c.name + strlen(c.name)));
        EXPECT_EQ(parent, calc.findToken(0x01, "Lib.Util"));
        EXPECT_EQ(std::vector<uint8_t>(sig, sig + sigSize), c.sig);
    }

    mdToken count = calc.findToken(0x04, "count");
    mdTypeDef cls = 0;
    DWORD attrs = 0;
    ASSERT_EQ(calc.GetFieldProps(count, &cls, nullptr, 0, nullptr, &attrs, nullptr, nullptr, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(cls, calc.findToken(0x02, "Calc.Program"));
    EXPECT_EQ(attrs & 0x10, 0x10u);
    // A field of a later type belongs to that type, not to the one before.
    ASSERT_EQ(calc.GetFieldProps(calc.findToken(0x04, "depth"), &cls, nullptr, 0, nullptr, &attrs, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(cls, calc.findToken(0x02, "Inner"));
    EXPECT_EQ(attrs & 0x10, 0u);
    EXPECT_EQ(calc.GetFieldProps(calc.findToken(0x06, "Add"), &cls, nullptr, 0, nullptr, &attrs, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
              E_INVALIDARG);
}

TEST(MetadataFiles, FilesWithoutManagedMetadataAreRefused) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    for (const std::string& path : {std::string(self), standInDir() + "\\no such file.dll"})
        EXPECT_FALSE(MetadataTables(path).ok()) << path;
}

std::string calcDescription(const std::string& extra) {
    return R"({)" + extra + R"("processes": [{"id": 4242,
        "domains": [{"id": 1, "name": "Calc.exe"}],
        "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1},
                    {"name": "Dyn", "domain": 1, "mvid": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]}],
        "threads": [{"id": 501, "chains": [[{"module": "C:\\app\\Calc.exe", "method": "Add", "il": 3},
                                            {"module": "C:\\app\\Calc.exe", "method": "Main", "il": 9}],
                                           [],
                                           [{"module": "C:\\app\\Calc.exe", "method": "Main", "il": 1}]]}]}]})";
}

TEST(StandInDescription, ProcessesModulesThreadsAndFailingCalls) {
    StandInRuntime rt(calcDescription(R"("fail": ["Stop"],)"), standInDir());
    ICorDebugProcess* p = nullptr;
    ASSERT_EQ(rt.corDebug.GetProcess(4242, &p), S_OK);
    EXPECT_EQ(p->Stop(1000), E_FAIL);
    EXPECT_EQ(p->Terminate(1), S_OK);
    EXPECT_EQ(rt.log.calls, (std::vector<std::string>{"Stop 1000", "Terminate(0x1)"}));

    FakeModule& calc = rt.module(4242, L"C:\\app\\Calc.exe");
    ICorDebugFunction* f = nullptr;
    EXPECT_EQ(calc.GetFunctionFromToken(rt.method(4242, L"C:\\app\\Calc.exe", "Add"), &f), S_OK);
    EXPECT_EQ(calc.GetFunctionFromToken(0x06000077, &f), E_INVALIDARG);
    GUID mvid{};
    ULONG n = 0;
    EXPECT_EQ(rt.module(4242, L"Dyn").import.GetScopeProps(nullptr, 0, &n, &mvid), S_OK);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&mvid)[15], 16);

    // Chains in order from the active one, frames from the innermost; an empty chain has none.
    FakeThread& t = rt.thread(4242, 501);
    ASSERT_TRUE(t.chain && t.chain->caller && t.chain->caller->caller);
    EXPECT_EQ(t.frame, t.chain->active);
    EXPECT_EQ(t.chain->active->name, "Add");
    EXPECT_EQ(t.chain->active->ilOffset, 3u);
    EXPECT_EQ(t.chain->active->caller->name, "Main");
    EXPECT_EQ(t.chain->caller->active, nullptr);
    EXPECT_EQ(t.chain->caller->caller->active->ilOffset, 1u);
}

// Values name each other in any order; frames hand them out as locals and arguments, a class its
// statics, the metadata the constants; a native frame answers no IL.
TEST(StandInDescription, ValuesOfFramesClassesAndConstants) {
    StandInRuntime rt(R"({"processes": [{"id": 7, "domains": [{"id": 1, "name": "d"}],
        "modules": [{"name": "C", "file": "Calc.exe", "domain": 1,
                     "classes": {"Calc.Program": {"statics": {"count": "five"}}},
                     "constants": {"depth": {"type": 8, "bytes": [9, 0, 0, 0]}}}],
        "values": {"toP": {"reference": "p", "address": 4096}, "five": {"bytes": [5, 0, 0, 0]},
                   "p": {"object": {"module": "C", "class": "Calc.Shapes.Point"}, "fields": {"y": "five"},
                         "failures": {"x": 2148733702}},
                   "cells": {"array": ["five", "five"], "dims": [1, 2], "bounds": [3, 0]}},
        "threads": [{"id": 2, "chains": [[{"module": "C", "method": "Main", "locals": ["toP", null], "args": ["cells"]},
                                          {"module": "C", "method": "Main", "native": 16}]]}]}]})",
                      standInDir());
    FakeFrame* main = rt.thread(7, 2).chain->active;
    ASSERT_EQ(main->locals.size(), 2u);
    EXPECT_EQ(main->locals[0], rt.value(7, "toP"));
    EXPECT_EQ(main->locals[1], nullptr);
    EXPECT_EQ(main->args, std::vector<ICorDebugValue*>{rt.value(7, "cells")});
    auto* toP = static_cast<FakeReference*>(rt.value(7, "toP"));
    EXPECT_EQ(toP->address, 4096u);
    EXPECT_EQ(toP->target, rt.value(7, "p"));
    FakeModule& calc = rt.module(7, L"C");
    auto* p = static_cast<FakeObject*>(rt.value(7, "p"));
    EXPECT_EQ(p->fields.at(calc.import.findToken(0x04, "y")), rt.value(7, "five"));
    EXPECT_EQ(p->failures.at(calc.import.findToken(0x04, "x")), HRESULT(0x80131306));
    // The object's class is the one the module answers for its token.
    IUnknown* cls = nullptr;
    ASSERT_EQ(calc.GetClassFromToken(calc.import.findToken(0x02, "Calc.Shapes.Point"), &cls), S_OK);
    EXPECT_EQ(cls, p->cls);
    ICorDebugValue* count = nullptr;
    ASSERT_EQ(calc.GetClassFromToken(calc.import.findToken(0x02, "Calc.Program"), &cls), S_OK);
    EXPECT_EQ(
        static_cast<ICorDebugClass*>(cls)->GetStaticFieldValue(calc.import.findToken(0x04, "count"), nullptr, &count),
        S_OK);
    EXPECT_EQ(count, rt.value(7, "five"));
    EXPECT_EQ(calc.import.constants.at(calc.import.findToken(0x04, "depth")).bytes, (std::vector<uint8_t>{9, 0, 0, 0}));
    ICorDebugValue* element = nullptr;
    ULONG32 at[] = {3, 1};
    auto* cells = static_cast<FakeArray*>(rt.value(7, "cells"));
    EXPECT_EQ(cells->GetElement(2, at, &element), S_OK);
    // Its shape as the server reads it: the rank, the lengths and the lower bounds.
    ULONG32 rank = 0, lengths[2] = {}, lows[2] = {};
    BOOL hasLows = FALSE;
    EXPECT_EQ(cells->GetRank(&rank), S_OK);
    EXPECT_EQ(rank, 2u);
    EXPECT_EQ(cells->GetDimensions(2, lengths), S_OK);
    EXPECT_EQ(std::vector<ULONG32>(lengths, lengths + 2), (std::vector<ULONG32>{1, 2}));
    EXPECT_EQ(cells->HasBaseIndicies(&hasLows), S_OK);
    EXPECT_TRUE(hasLows);
    EXPECT_EQ(cells->GetBaseIndicies(2, lows), S_OK);
    EXPECT_EQ(std::vector<ULONG32>(lows, lows + 2), (std::vector<ULONG32>{3, 0}));
    EXPECT_EQ(cells->GetDimensions(1, lengths), E_INVALIDARG);
    // The caller answers as a native frame only.
    void* il = nullptr;
    void* native = nullptr;
    EXPECT_EQ(main->caller->QueryInterface(IID_ICorDebugILFrame, &il), E_NOINTERFACE);
    ASSERT_EQ(main->caller->QueryInterface(IID_ICorDebugNativeFrame, &native), S_OK);
    ULONG32 offset = 0;
    static_cast<ICorDebugNativeFrame*>(native)->GetIP(&offset);
    EXPECT_EQ(offset, 16u);
}

TEST(StandInDescription, DescriptionsThatCannotBePlayedAreRefused) {
    const char* bad[] = {
        "not json",
        R"({"processes": [{"id": 1, "modules": [{"name": "x", "file": "missing.dll"}]}]})",
        R"({"processes": [{"id": 1, "domains": [{"id": 1, "name": "d"}],
            "threads": [{"id": 2, "chains": [[{"module": "x", "method": "M"}]]}]}]})",
        R"({"processes": [{"id": 1, "domains": [{"id": 1, "name": "d"}],
            "modules": [{"name": "x", "symbols": {"documents": []}}]}]})",
        // Values that name themselves, are of no kind, or do not fill their array's dimensions.
        R"({"processes": [{"id": 1, "values": {"r": {"reference": "q"}, "q": {"reference": "r"}}}]})",
        R"({"processes": [{"id": 1, "values": {"v": {"type": 8}}}]})",
        R"({"processes": [{"id": 1, "values": {"e": {"bytes": [1]}, "v": {"array": ["e"], "dims": [2]}}}]})",
        R"({"processes": [{"id": 1, "values": {"b": {"box": "e"}, "e": {"bytes": [1]}}}]})",
        // A field, class or local the description cannot find.
        R"({"processes": [{"id": 1, "domains": [{"id": 1, "name": "d"}],
            "modules": [{"name": "C", "file": "Calc.exe", "domain": 1}],
            "values": {"e": {"bytes": [1]},
                       "o": {"object": {"module": "C", "class": "Calc.Program"}, "fields": {"nosuch": "e"}}}}]})",
        R"({"processes": [{"id": 1, "domains": [{"id": 1, "name": "d"}],
            "modules": [{"name": "C", "file": "Calc.exe", "domain": 1, "classes": {"Calc.Nosuch": {}}}]}]})",
        R"({"processes": [{"id": 1, "domains": [{"id": 1, "name": "d"}],
            "modules": [{"name": "C", "file": "Calc.exe", "domain": 1}],
            "threads": [{"id": 2, "chains": [[{"module": "C", "method": "Main", "locals": ["missing"]}]]}]}]})",
    };
    for (const char* d : bad) EXPECT_THROW(StandInRuntime(d, standInDir()), std::runtime_error) << d;
}

// The debugger's side of a played script: counts the breaks it is told of and, when asked to,
// continues the process from within the callback, before the script comes to wait for it.
struct ScriptedBreaks : StubICorDebugManagedCallback {
    explicit ScriptedBreaks(FakeProcess& p) : StubICorDebugManagedCallback(IID_ICorDebugManagedCallback), process(p) {
        offer(IID_ICorDebugManagedCallback2, &second);
    }
    HRESULT STDMETHODCALLTYPE Break(ICorDebugAppDomain*, ICorDebugThread*) override {
        InterlockedIncrement(&breaks);
        if (continueWithin) process.Continue(FALSE);
        return S_OK;
    }
    LONG seen() { return InterlockedCompareExchange(&breaks, 0, 0); }
    FakeProcess& process;
    StubICorDebugManagedCallback2 second;
    bool continueWithin = false;
    volatile LONG breaks = 0;
};

bool scriptLogged(FakeLog& log, const std::string& line) {
    for (int waited = 0; waited < 10000; waited += 5) {
        if (log.count(line)) return true;
        Sleep(5);
    }
    return false;
}

// Each step waits for a continue made since it fired: one made before the script looks (within
// the callback) and one made while it waits (from the debugger's own thread) both let it go on,
// and none holds it.
TEST(StandInScript, EachStepFollowsAContinueMadeBeforeOrWhileTheScriptWaits) {
    for (bool continueWithin : {true, false}) {
        SCOPED_TRACE(continueWithin ? "continued within the callback" : "continued while the script waits");
        StandInRuntime rt(calcDescription(""), standInDir());
        FakeProcess& p = rt.process(4242);
        ScriptedBreaks handler(p);
        handler.continueWithin = continueWithin;
        playStandInScript(rt, p, R"([{"event": "Break", "domain": 1, "thread": 501, "repeat": 3}])", &handler);
        if (!continueWithin) {
            for (LONG fired = 1; fired <= 3; ++fired) {
                for (int waited = 0; handler.seen() < fired && waited < 10000; waited += 5) Sleep(5);
                ASSERT_EQ(handler.seen(), fired);
                // Not continued: the next step waits.
                Sleep(50);
                EXPECT_EQ(handler.seen(), fired);
                p.Continue(FALSE);
            }
        }
        ASSERT_TRUE(scriptLogged(rt.log, "script ended"));
        EXPECT_EQ(handler.seen(), 3);
        EXPECT_EQ(rt.log.count("fire Break"), 3u);
        EXPECT_EQ(rt.log.count("Continue"), 3u);
        EXPECT_EQ(rt.log.count("script stalled at Break"), 0u);
    }
}

// The runtime library, as a program under test loads it, plays the description and logs each call;
// registered, it serves the binder classes the description's binder allows.
TEST(StandInLibrary, CreatesTheDebuggingInterfaceAndTheBinderFromTheDescription) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string base = std::string(temp) + "standin_" + std::to_string(GetCurrentProcessId());
    std::string descPath = base + ".json", logPath = base + ".log";
    std::ofstream(descPath) << R"({"binder": "old", "processes": [{"id": 77}]})";
    DeleteFileA(logPath.c_str());
    SetEnvironmentVariableA("STANDIN_RUNTIME", descPath.c_str());
    SetEnvironmentVariableA("STANDIN_RUNTIME_LOG", logPath.c_str());
    std::string library = standInDir() + "\\mscoree.dll";
    HMODULE dll = LoadLibraryA(library.c_str());
    ASSERT_NE(dll, nullptr);
    using Create = HRESULT(STDAPICALLTYPE*)(int, LPCWSTR, IUnknown**);
    auto create =
        reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(dll, "CreateDebuggingInterfaceFromVersion")));
    ASSERT_NE(create, nullptr);
    IUnknown* unk = nullptr;
    ASSERT_EQ(create(3, L"v2.0.50727", &unk), S_OK);
    ICorDebug* cordbg = nullptr;
    ASSERT_EQ(unk->QueryInterface(IID_ICorDebug, reinterpret_cast<void**>(&cordbg)), S_OK);
    ICorDebugProcess* p = nullptr;
    EXPECT_EQ(cordbg->GetProcess(77, &p), S_OK);
    EXPECT_EQ(cordbg->GetProcess(78, &p), E_INVALIDARG);

    // An "old" binder: the newer class is not there, the first one is, without the newer call.
    StandInClasses classes(library);
    ASSERT_TRUE(classes.registered());
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ISymUnmanagedBinder* binder = nullptr;
    EXPECT_NE(CoCreateInstance(CLSID_CorSymBinder_SxS, nullptr, CLSCTX_INPROC_SERVER, IID_ISymUnmanagedBinder,
                               reinterpret_cast<void**>(&binder)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_CorSymBinder, nullptr, CLSCTX_INPROC_SERVER, IID_ISymUnmanagedBinder,
                               reinterpret_cast<void**>(&binder)),
              S_OK);
    void* second = nullptr;
    EXPECT_EQ(binder->QueryInterface(IID_ISymUnmanagedBinder2, &second), E_NOINTERFACE);
    CoUninitialize();

    std::ifstream in(logPath);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log,
              "CreateDebuggingInterfaceFromVersion 3 v2.0.50727\n"
              "DllGetClassObject CorSymBinder_SxS\n"
              "DllGetClassObject CorSymBinder\n");
    SetEnvironmentVariableA("STANDIN_RUNTIME", nullptr);
    SetEnvironmentVariableA("STANDIN_RUNTIME_LOG", nullptr);
    DeleteFileA(descPath.c_str());
}

TEST(StandInDebuggee, RecordsHowItWasStartedAndLoadsTheRuntimeOnRequest) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string record = std::string(temp) + "standin_debuggee_" + std::to_string(GetCurrentProcessId()) + ".txt";
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_RECORD", record.c_str());
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_LOAD_RUNTIME", "1");
    SetEnvironmentVariableA("STANDIN_DEBUGGEE_MS", "0");
    SetEnvironmentVariableA("A", "1");
    testchild::ChildStart start;
    start.cmd = "\"" + standInDir() + "\\standin_debuggee.exe\" a";
    start.dir = temp;
    start.waitMs = 60000;
    start.endWhenLate = true;
    testchild::ChildOutcome outcome = testchild::startChild(start);
    for (const char* v : {"STANDIN_DEBUGGEE_RECORD", "STANDIN_DEBUGGEE_LOAD_RUNTIME", "STANDIN_DEBUGGEE_MS", "A"})
        SetEnvironmentVariableA(v, nullptr);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0u);
    std::ifstream in(record);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(record.c_str());
    std::string dir(temp);
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    EXPECT_NE(text.find("command line: " + start.cmd + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("directory: " + dir + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("environment: A=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("runtime: loaded\n"), std::string::npos) << text;
}

}  // namespace
