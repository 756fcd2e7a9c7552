// What the tests of the managed chain share: the Win64 chain's folder with the stand-in .NET runtime,
// the fake managed program and the debuggee that runs in its place beside the root kernel; the
// runtime's description of the program (Calc.exe stopped in Main, then in Add with its arguments and
// a Point local); the client objects that record evaluators, link units, completions and
// breakpoint hits; and the processes of the chain found by name.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <tlhelp32.h>

#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "ChainTest.h"
#include "StandInImport.h"
#include "StandInRegistration.h"

// The running processes of a program file name (no folder).
inline std::vector<DWORD> chainProcessesNamed(const wchar_t* exe) {
    std::vector<DWORD> found;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry))
        if (_wcsicmp(entry.szExeFile, exe) == 0) found.push_back(entry.th32ProcessID);
    CloseHandle(snap);
    return found;
}

// The JSON text of a Windows path.
inline std::string chainJsonPath(const std::string& path) {
    std::string out;
    for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

inline std::string chainHex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(v));
    return buf;
}

// The session's client: each completion's text when it completes an evaluation.
class ManagedChainSessionClient : public SessionClient {
public:
    HRESULT DBK_CALL apiComplete(DbkErrInfo* e) override {
        bool isEval = e && e->errInfoTy == DbkErrInfoTy_EVAL_RESULT;
        texts.push_back(isEval && e->errInfo.evalResultInfo.resultStr ? e->errInfo.evalResultInfo.resultStr : "");
        return SessionClient::apiComplete(e);
    }
    std::vector<std::string> texts;
};

// Link units of the managed evaluator as they come and go, in the process's event list.
class ManagedChainLinkUnits : public IDbkEvaluatorClntOps {
public:
    explicit ManagedChainLinkUnits(std::vector<std::string>& log) : events(log) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyLinkUnitDelta(DbkLinkUnitId_t id, BOOL added, BOOL, IDbkLinkUnitClntOps**) override {
        events.push_back("link unit " + chainHex8(id) + " " + std::to_string(int(added)));
        return S_OK;
    }
    HRESULT DBK_CALL ntfyRootScopeDelta(BOOL) override { return S_OK; }
    std::vector<std::string>& events;
};

class ManagedChainProcClient : public ChainProcClient {
public:
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t ty, BOOL added, IDbkEvaluatorClntOps** ops) override {
        events.push_back("evaluator " + std::to_string(int(ty)) + " " + std::to_string(int(added)));
        if (added && ops) *ops = &linkUnits;
        return S_OK;
    }
    ManagedChainLinkUnits linkUnits{events};
};

// A source breakpoint's client: a file and line, each notice and hit recorded with the thread's
// reason for stopping.
class ManagedChainSrcBkPt : public IDbkSrcBkPtClntOps {
public:
    ManagedChainSrcBkPt(std::string file, int32_t line) : file(std::move(file)), line(line) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* a, IDbkThread* t, DbkShouldStop_t* stop) override {
        int32_t why = 0;
        if (t) t->whyStoppedMask(&why);
        char text[96];
        std::snprintf(text, sizeof text, "hit form %u %u %s %s why %d", unsigned(a->form), unsigned(a->u.wmcil.modId),
                      chainHex8(a->u.wmcil.funcTok).c_str(), chainHex8(a->u.wmcil.off).c_str(), int(why));
        notes.push_back(text);
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL v, BOOL inv) override {
        notes.push_back("verified " + std::to_string(int(v)) + " " + std::to_string(int(inv)));
        return S_OK;
    }
    HRESULT DBK_CALL getFn(LPSTR* fn) override {
        *fn = file.data();
        return S_OK;
    }
    HRESULT DBK_CALL getLn(int32_t* ln) override {
        *ln = line;
        return S_OK;
    }
    std::string file;
    int32_t line;
    std::vector<std::string> notes;
};

class ManagedChainTest : public ChainTest {
protected:
    void SetUp() override {
        std::string own = narrow(dir.Path());
        // The listener's workers and their process-control servers inherit the environment: the
        // stand-in runtime finds its description and log. (That the stand-in is taken for the
        // runtime library is wine's DLL override, which the test's own start sets.)
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"STANDIN_RUNTIME", own + "calc.json"},
                                          {"STANDIN_RUNTIME_LOG", own + "runtime.log"}}) {
            char old[4096];
            DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
            saved.push_back(
                {name, n > 0 && n < sizeof old ? std::optional<std::string>(std::string(old, n)) : std::nullopt});
            SetEnvironmentVariableA(name, value.c_str());
        }
        ChainTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        std::string managed = narrow(tarn::testing::TestProgramDir()) + "kernvale_managed\\";
        std::vector<std::string> files = {"standin_debuggee.exe", "Calc.exe", "Lib.dll", "mscorlib.dll"};
        if (withRuntime) files.push_back("mscoree.dll");
        for (const std::string& name : files)
            ASSERT_TRUE(CopyFileA((managed + name).c_str(), (folder + name).c_str(), FALSE)) << name;
        if (withRuntime) {
            classes = std::make_unique<StandInClasses>(folder + "mscoree.dll");
            ASSERT_TRUE(classes->registered()) << "the stand-in's classes could not be registered";
        }
        conn->sessionProxy->clntOps = &completions;
    }

    // The stand-in's description of the program, with `steps` as its script's events after the
    // first stop.
    void describe(const std::string& steps) {
        std::ofstream(folder + "calc.json", std::ios::binary) << description(withPaths(steps));
    }

    void TearDown() override {
        ChainTest::TearDown();
        classes.reset();
        for (const auto& [name, value] : saved) SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
    }

    // The fake program as the stand-in plays it: Main stops at its first line (29), the breakpoint
    // in Add (line 24, arguments a = 2 and b = 3, a Point p of 3 and 4) is hit, and the main
    // thread's steps end over Add's next line, back in Main and in Add again; `steps` are the
    // script's events after the first stop.
    std::string description(const std::string& steps) const {
        std::string calc = chainJsonPath(folder + "Calc.exe"), corlib = chainJsonPath(folder + "mscorlib.dll"),
                    lib = chainJsonPath(folder + "Lib.dll");
        auto frame = [&](const char* method, int il, const char* extra) {
            return R"({"module": ")" + calc + R"(", "method": ")" + method + R"(", "il": )" + std::to_string(il) +
                   extra + "}";
        };
        const char* inAdd = R"(, "args": [null, "a", "b"], "locals": ["p"])";
        return R"({"binder": "new", "processes": [{"start": true, "name": "Calc.exe", "endOnTerminate": true,
      "program": ")" +
               chainJsonPath(folder + "standin_debuggee.exe") + R"(",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [
        {"name": ")" +
               corlib + R"(", "file": "mscorlib.dll", "base": 2097152, "domain": 1},
        {"name": ")" +
               calc + R"(", "file": "Calc.exe", "base": 4194304, "domain": 1,
         "code": {"Add": {"native": [85, 139, 236, 139, 69, 8, 93, 195], "map": [[0, 0, 8]]}},
         "symbols": {"file": "D:\\build\\Calc\\Calc.pdb", "documents": ["D:\\build\\Calc\\Program.cs"],
                     "methods": {"Add": {"points": [[0, 24, 13, 0], [8, 25, 13, 0]],
                                         "scope": {"start": 0, "end": 16, "locals": [["p", 0, [17, )" +
               pointCoded() + R"(]]]}},
                                 "Main": {"points": [[0, 29, 13, 0], [6, 30, 13, 0], [14, 31, 13, 0]],
                                          "scope": {"start": 0, "end": 40}}}}},
        {"name": ")" +
               lib + R"(", "file": "Lib.dll", "base": 6291456, "domain": 1}],
      "values": {"a": {"bytes": [2, 0, 0, 0]}, "b": {"bytes": [3, 0, 0, 0]}, "seven": {"bytes": [7, 0, 0, 0]},
                 "three": {"bytes": [3, 0, 0, 0]}, "four": {"bytes": [4, 0, 0, 0]},
                 "p": {"object": {"module": ")" +
               calc + R"(", "class": "Calc.Shapes.Point"}, "fields": {"x": "three", "y": "four"}}},
      "threads": [{"id": 501, "main": true, "chains": [[)" +
               frame("Main", 0, "") + R"(]],
                   "path": [{"step": "over", "frames": [)" +
               frame("Add", 8, inAdd) + ", " + frame("Main", 6, "") + R"(]},
                            {"step": "out", "frames": [)" +
               frame("Main", 11, "") + R"(]},
                            {"step": "into", "frames": [)" +
               frame("Add", 0, inAdd) + ", " + frame("Main", 12, "") + R"(]}]},
                  {"id": 502}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
               corlib + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
               calc + R"("},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": ")" +
               calc + R"(", "method": "Main"})" + steps + "]}]}";
    }

    // Script text with $CALC and $LIB standing for the modules' paths.
    std::string withPaths(std::string text) const {
        for (const auto& [mark, name] : {std::pair<std::string, std::string>{"$CALC", "Calc.exe"}, {"$LIB", "Lib.dll"}})
            for (size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), chainJsonPath(folder + name));
        return text;
    }

    // Point's coded type token in Calc.exe, as a local's signature names it.
    std::string pointCoded() const {
        uint32_t tok = StandInImport(folder + "Calc.exe").findToken(0x02, "Calc.Shapes.Point");
        return std::to_string((tok & 0xFFFFFF) << 2);
    }

    std::string runtimeLog() const {
        std::ifstream in(folder + "runtime.log", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool withRuntime = true;
    ManagedChainSessionClient completions;
    std::unique_ptr<StandInClasses> classes;
    // The environment as it was before the test.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    ManagedChainProcClient managedClient;
};
