// A program compiled by the x86 compiler library, debugged by the whole native kernel over the fake
// 32-bit debuggee with the compiler's own evaluator bound through the kernel's linked-evaluator
// seam: the program is compiled through the library's compile job with the whole programs' test
// System, its image and unit files written to a directory of their own, and started by the
// session as any debuggee is; its kernel32 imports are the fake kernel32's.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeW32ProcLife.h"
#include "FakeW32ProcTable.h"
#include "MissingPrerequisite.h"
#include "NatLinkedEvaluator.h"
#include "NatRecordingClient.h"
#include "NatSession.h"
#include "NatTraceCapture.h"
#include "PlatformVersion.h"
#include "ProxyW32Debuggee.h"
#include "W32EvThread.h"
#include "W32ExceptHook.h"
#include "W32Proc.h"
#include "W32Thread.h"
#include "code_gen_hooks.h"
#include "compile_driver.h"
#include "compile_fixture.h"
#include "compiler_library.h"
#include "cx_stack.h"
#include "debug_symbol_tables.h"
#include "dir_search.h"
#include "evaluator_object.h"
#include "file_names.h"
#include "import_links.h"
#include "library_lifecycle.h"
#include "options.h"
#include "test_runtime_units.h"

#ifndef KVN_COMPILED_FPC
#define KVN_COMPILED_FPC ""
#endif
#ifndef KVN_COMPILED_OBJDUMP
#define KVN_COMPILED_OBJDUMP ""
#endif
#ifndef KVN_COMPILED_CORPUS
#define KVN_COMPILED_CORPUS ""
#endif

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Command {
    std::string output;
    int status = -1;
};

Command runCommand(const std::string& command) {
    Command result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The image's instructions as llvm-objdump disassembles them: address (as linked) to its text.
struct ImageListing {
    std::map<uint32_t, std::string> insns;

    bool read(const fs::path& image) {
        const Command dis = runCommand(std::string(KVN_COMPILED_OBJDUMP) + " -d --no-show-raw-insn " + quoted(image));
        std::istringstream in(dis.output);
        for (std::string l; std::getline(in, l);) {
            unsigned a = 0;
            char colon = 0;
            int used = 0;
            if (std::sscanf(l.c_str(), " %x%c%n", &a, &colon, &used) == 2 && colon == ':')
                insns[a] = l.substr(size_t(used));
        }
        return dis.status == 0 && !insns.empty();
    }
    // The address after the instruction at at, 0 for none.
    uint32_t next(uint32_t at) const {
        auto it = insns.find(at);
        return it == insns.end() || std::next(it) == insns.end() ? 0 : std::next(it)->first;
    }
    // The direct calls from at on, before a return: their targets and the addresses after them.
    std::vector<std::pair<uint32_t, uint32_t>> calls(uint32_t at) const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (auto it = insns.find(at); it != insns.end(); ++it) {
            if (it->second.find("ret") != std::string::npos) break;
            unsigned target = 0;
            const size_t call = it->second.find("call");
            if (call != std::string::npos && std::sscanf(it->second.c_str() + call, "call%*[l] 0x%x", &target) == 1)
                out.emplace_back(target, next(it->first));
        }
        return out;
    }
    // Whether the routine at an address starts by opening a frame.
    bool opensFrame(uint32_t at) const {
        return insns.count(at) && insns.at(at).find("pushl\t%ebp") != std::string::npos;
    }
    // The first direct call from at on, before a return, of a routine that opens a frame: its target
    // and the address after it.
    std::pair<uint32_t, uint32_t> firstCall(uint32_t at) const {
        for (auto it = insns.find(at); it != insns.end(); ++it) {
            if (it->second.find("ret") != std::string::npos) break;
            unsigned target = 0;
            const size_t call = it->second.find("call");
            if (call != std::string::npos && std::sscanf(it->second.c_str() + call, "call%*[l] 0x%x", &target) == 1 &&
                opensFrame(target))
                return {target, next(it->first)};
        }
        return {0, 0};
    }
};

// A thread's client: counts its stops and stops at every first chance.
class CompiledThreadClient final : public IDbkThreadClntOps {
public:
    explicit CompiledThreadClient(DbkThreadId_t id) : id(id) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        if (ev == DbkThreadEv_STOP) ++stops;
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t code, int32_t* doStop) override {
        firstChances.push_back(code);
        *doStop = 1;
        return S_OK;
    }
    DbkThreadId_t id;
    int refs = 1;
    int stops = 0;
    std::vector<uint32_t> firstChances;
};

// The process's client: its threads, its first stop and its end.
class CompiledProcClient final : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override {
        gone = true;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override { return S_OK; }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps** cb) override {
        threads.push_back(std::make_unique<CompiledThreadClient>(id));
        *cb = threads.back().get();
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t* at, IDbkThread*, DbkShouldStop_t* stop) override {
        firstAddr = at ? at->u.a32.off : 0;
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR name, BOOL*, LPSTR*) override {
        preLoads.push_back(name ? name : "");
        return S_OK;
    }
    int stops() const {
        int n = 0;
        for (const auto& t : threads) n += t->stops;
        return n;
    }
    int refs = 1;
    bool gone = false;
    uint32_t firstAddr = 0;
    Strings preLoads;
    std::vector<std::unique_ptr<CompiledThreadClient>> threads;
};

// A source breakpoint's client: a file and line, stopping at every hit.
class CompiledSrcBkPtClient final : public IDbkSrcBkPtClntOps {
public:
    CompiledSrcBkPtClient(const char* file, int32_t line) : file(file), line(line) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* where, IDbkThread*, DbkShouldStop_t* action) override {
        hits.push_back(where ? where->u.a32.off : 0);
        *action = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL v, BOOL) override {
        verified = v != 0;
        return S_OK;
    }
    HRESULT DBK_CALL getFn(LPSTR* fn) override {
        *fn = const_cast<LPSTR>(file);
        return S_OK;
    }
    HRESULT DBK_CALL getLn(int32_t* ln) override {
        *ln = line;
        return S_OK;
    }
    const char* file;
    int32_t line;
    int refs = 1;
    bool verified = false;
    std::vector<uint32_t> hits;
};

// An address breakpoint's client: stops at every hit and keeps where.
class CompiledBkPtClient final : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* at, IDbkThread*, DbkShouldStop_t* stop) override {
        hits.push_back(at ? at->u.a32.off : 0);
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    int refs = 1;
    std::vector<uint32_t> hits;
};

DbkProcAddr_t addr32(uint32_t a) {
    DbkProcAddr_t out{};
    out.form = DAF_32;
    out.u.a32.off = a;
    return out;
}

// The output's first n lines.
std::string firstLines(const std::string& text, size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

class CompiledProgramDebugTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        // The library started as its host starts it before the first compile, and ended with the
        // test; the evaluator's processes would start it otherwise, in the middle of the test.
        CompilerInit0();
        InitCodeGen();
        // As the library's start: a unit read from its file has its imports linked to the units it uses.
        InstallImportLinking();
        for (int list : {5, 1, 3, 4, 2}) NewDir(list, "");
        Source("System", TestSystemSource());
        Source("SysInit", kTestSysInitSource);
        dir = fs::temp_directory_path() / ("kvn_compiled_" + std::to_string(getpid()));
        fs::create_directories(dir);

        saved = kvn::setNatDebugApi(&dbg);
        kvn::natResetDeadProcessScan();
        savedVersion = kvn::platformVersion;
        kvn::platformVersion = [] { return kvn::NatPlatformVersion{0x17700006u, 6, 0}; };
        savedExcept = kvn::w32ExceptHooks();
        kvn::w32ExceptHooks().systemBreakAddr = [] { return fakew32::FakeW32Debuggee::systemBreakAddress(); };
        // No library is given: the kernel binds the compiler's evaluator linked into this program.
        client.evalModule = nullptr;
        forgetCompilerDll();
        kvn::natLinkEvaluatorEntry(&DbEval32InitProc);
    }
    void TearDown() override {
        for (const auto& box : client.boxes) ADD_FAILURE() << box.title << ": " << box.text;
        if (session) endSession();
        kvn::natLinkEvaluatorEntry(nullptr);
        kvn::setNatDebugApi(saved);
        kvn::platformVersion = savedVersion;
        kvn::w32ExceptHooks() = savedExcept;
        kvn::natResetDeadProcessScan();
        forgetCompilerDll();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        CompilerDone();
        CompileTest::TearDown();
    }

    // The program compiled and linked as a job does, its image and the files the job wrote beside it
    // put in the test's directory; the image's path, empty when the compile failed.
    fs::path build(const std::string& name, const std::string& text) {
        Source(name.c_str(), text);
        // As -VR: the link writes the compile-state file the debugger finds beside the image.
        defOptions.featureFlags |= kFeatureRemoteDebug;
        const char* output = CompileAndLink(name.c_str());
        if (!output) return {};
        for (const auto& [file, bytes] : host.files) {
            const fs::path p(file);
            const std::string ext = p.extension().string();
            if (ext == ".pas") continue;
            std::ofstream(dir / p.filename(), std::ios::binary) << bytes;
        }
        // The compiler's evaluator reads the files through the host, by the path the kernel gives.
        for (const auto& [file, bytes] : std::map<std::string, std::string>(host.files))
            if (fs::path(file).extension() != ".pas" && fs::path(file).parent_path().empty())
                host.Add((dir / file).string(), bytes);
        ReleaseCompiledUnits();
        return dir / fs::path(output).filename();
    }

    // What the native program fpc makes of the same source writes and answers.
    Command reference(const std::string& name, const std::string& text) {
        const fs::path refDir = dir / "fpc";
        fs::create_directories(refDir);
        const fs::path source = refDir / (name + ".pas");
        std::ofstream(source, std::ios::binary) << text;
        const Command built = runCommand(std::string(KVN_COMPILED_FPC) + " -Mobjfpc -v0 -FE" + quoted(refDir) + " " +
                                         quoted(source) + " 2>&1");
        EXPECT_EQ(built.status, 0) << built.output;
        return runCommand(quoted(refDir / name) + " 2>/dev/null");
    }

    // destruct, and the kernel's threads gone (they end after destruct returns).
    void endSession() {
        session->destruct();
        session->Release();
        session = nullptr;
        for (int i = 0; i < 2000 && threadCount() > threadsBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(threadCount(), threadsBefore) << "the kernel's threads ended";
    }
    static size_t threadCount() {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
        return n;
    }
    bool startSession() {
        threadsBefore = threadCount();
        session = new kvn::NatSession;
        kvn::NatSession::setCurrent(session);
        const HRESULT hr = session->start(&client, DbkEventSync_POLL, nullptr);
        EXPECT_EQ(hr, S_OK);
        return hr == S_OK;
    }
    // The client's loop: waits for kernel work and runs it until done holds (false after 60 s).
    bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            BOOL waiting = FALSE;
            session->waitForNextCallback(20, &waiting);
            if (waiting) session->processEvents();
        }
        return true;
    }
    // createProcess of the image, run to its first stop.
    bool createStopped(const fs::path& image) {
        std::string path = image.string();
        EXPECT_EQ(session->createProcess(&pid, &procClient, 0, path.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         DbkDebugAs_WIN32_NATIVE),
                  S_OK);
        EXPECT_EQ(session->getProc(pid, &proc), S_OK);
        if (!proc) return false;
        proc->Release();  // the session keeps it
        const bool stopped = pumpUntil([&] { return procClient.stops() >= 1; });
        EXPECT_TRUE(stopped) << dbg.fake().loadError();
        return stopped;
    }
    // The fake has no ntdll: its kernel32 brings the RtlUnwind the safe-call routine calls.
    bool bindFakeRtlUnwind() {
        auto* w32 = dynamic_cast<kvn::W32Proc*>(proc);
        if (w32) w32->rtlUnwindAddr = dbg.fake().kernel32Export("RtlUnwind");
        return w32 != nullptr;
    }
    IDbkThread* mainThread() {
        DbkThreadId_t ids[8] = {};
        int32_t n = 0;
        proc->getThreadIds(ids, 8, &n);
        if (n < 1) return nullptr;
        IDbkThread* t = nullptr;
        proc->getThread(ids[0], &t);
        if (t) t->Release();
        return t;
    }
    static regs32 regsOf(IDbkThread* t) {
        IDbkTContext* c = nullptr;
        regs32 out{};
        if (!t || t->getContext(&c) != S_OK || !c) return out;
        RegState* r = nullptr;
        if (c->regs(&r) == S_OK && r) out = r->r32;
        c->Release();
        return out;
    }
    // run, and the client's loop until the next stop or the process's end.
    bool runToStopOrEnd() {
        const int before = procClient.stops();
        const HRESULT hr = proc->run();
        EXPECT_TRUE(hr == S_OK || uint32_t(hr) >> 30 == 1u) << std::hex << hr;
        return pumpUntil([&] { return procClient.stops() > before || procClient.gone; });
    }
    // A thread command that completes later: deferred, then one completion, OK.
    void deferred(const std::function<HRESULT()>& command, const char* what) {
        const size_t before = client.completions.size();
        const HRESULT hr = command();
        EXPECT_EQ(uint32_t(hr) >> 30, 1u) << what << std::hex << " answered " << hr;
        EXPECT_TRUE(pumpUntil([&] { return client.completions.size() > before; })) << what;
        ASSERT_EQ(client.completions.size(), before + 1) << what;
        EXPECT_EQ(client.completions.back().errVal, uint32_t(DbkRet_OK)) << what;
    }
    std::string output() {
        std::string out;
        dbg.underLock([&](fakew32::FakeW32Debuggee& f) { out = f.stdOutput; });
        return out;
    }
    uint32_t exitCode() {
        uint32_t code = 0;
        EXPECT_TRUE(dbg.getExitCodeProcess(nullptr, &code));
        return code;
    }

    // A watch through the thread's evaluate: the evaluator's text, or its failure's text after "!".
    // A watch that calls into the debuggee completes later.
    std::string watch(IDbkThread* thread, const char* expr) {
        char result[256] = "", type[64] = "";
        int32_t canModify = -1, size = -1, rc = 0;
        DbkProcAddr_t resultAddr{};
        std::string text = expr;
        const size_t before = client.completions.size();
        const HRESULT hr = thread->evaluate(text.data(), result, sizeof result, &canModify, 1, CodePos{0, 0, 0},
                                            nullptr, &resultAddr, &size, type, sizeof type, &rc);
        if (uint32_t(hr) >> 30 == 1u) {
            if (!pumpUntil([&] { return client.completions.size() > before; })) return "!no completion";
            const DbkErrInfo& done = client.completions.back();
            return std::string(done.errVal == uint32_t(DbkRet_OK) ? "" : "!") + done.errInfo.evalResultInfo.resultStr;
        }
        if (hr != S_OK) return "!failed";
        return std::string(rc ? "!" : "") + result;
    }
    // A modify through the thread, as watch: the evaluator's text, or after "!" its failure's. A
    // value the evaluator places by a call into the debuggee (a long string's) completes later.
    std::string modifyTo(IDbkThread* thread, const char* value) {
        char result[256] = "";
        int32_t rc = -1;
        std::string text = value;
        const size_t before = client.completions.size();
        const HRESULT hr = thread->modify(text.data(), result, sizeof result, &rc);
        if (uint32_t(hr) >> 30 == 1u) {
            if (!pumpUntil([&] { return client.completions.size() > before; })) return "!no completion";
            const DbkErrInfo& done = client.completions.back();
            const char* shown = done.errInfo.modifyResultInfo.resultStr;
            return std::string(done.errVal == uint32_t(DbkRet_OK) ? "" : "!") + (shown ? shown : "");
        }
        if (hr != S_OK) return "!failed";
        return std::string(rc ? "!" : "") + result;
    }
    // The name the evaluator gives the routine at an address.
    std::string routineAt(uint32_t address) {
        DbkProcAddr_t a = addr32(address);
        char name[128] = "";
        int32_t found = 0;
        EXPECT_EQ(proc->getNearestSymName(&a, name, sizeof name, &found), S_OK);
        return found ? name : "";
    }
    // A frame's header as the kernel reports it.
    static std::string header(IDbkThread* thread, uint32_t frame) {
        char text[128] = "";
        EXPECT_EQ(thread->getCallHeader(frame, text, sizeof text), S_OK);
        return text;
    }
    static uint32_t frameAddress(IDbkThread* thread, uint32_t frame) {
        CodePos start{}, end{}, at{};
        int32_t frameNo = 0;
        DbkProcAddr_t a{};
        EXPECT_EQ(thread->getCallPos(frame, &start, &end, &frameNo, &a, &at), S_OK) << frame;
        return a.u.a32.off;
    }

    fs::path dir;
    ProxyW32Debuggee dbg;
    FakeW32ProcTable machineLibs;  // the fake machine's libraries for the kernel's by-name lookups
    NatRecordingClient client;
    CompiledProcClient procClient;
    kvn::NatSession* session = nullptr;
    size_t threadsBefore = 0;
    DbkProcId_t pid = 0;
    IDbkProc* proc = nullptr;

private:
    kvn::NatDebugApi* saved = nullptr;
    kvn::NatPlatformVersionFn savedVersion = nullptr;
    kvn::W32ExceptHooks savedExcept;
};

void needTools() {
    if (!fakew32::FakeW32Debuggee::executes()) SKIP_OR_FAIL_MISSING("unicorn (libunicorn-dev)");
    if (!*KVN_COMPILED_OBJDUMP) SKIP_OR_FAIL_MISSING("llvm-objdump");
    if (!*KVN_COMPILED_FPC) SKIP_OR_FAIL_MISSING("fpc");
}

// Each corpus program started by the session, run to its end under the kernel: the output it
// wrote through the fake kernel32 and its exit code are those of fpc's program of the same source,
// and the image's load handed it to the compiler's evaluator, which built its symbol table.
TEST_F(CompiledProgramDebugTest, ACorpusProgramRunsToItsEndUnderTheKernel) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    for (const char* name : {"records", "routines", "loops", "rangecheck"}) {
        SCOPED_TRACE(name);
        const std::string text = readText(fs::path(KVN_COMPILED_CORPUS) / (std::string(name) + ".pas"));
        ASSERT_FALSE(text.empty());
        const Command expected = reference(name, text);
        ASSERT_FALSE(expected.output.empty());
        const fs::path image = build(name, text);
        ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
        ASSERT_TRUE(startSession());
        procClient = {};
        std::unique_ptr<NatTraceCapture> trace = std::make_unique<NatTraceCapture>();
        ASSERT_TRUE(createStopped(image));
        // The kernel handed the image to the compiler's evaluator as it loaded.
        const Strings traced = trace->lines();
        trace.reset();
        EXPECT_NE(std::find_if(traced.begin(), traced.end(),
                               [&](const std::string& l) {
                                   return l.rfind("addSymTab-OSTREL", 0) == 0 &&
                                          l.find("fullName=" + image.string() + " )") != std::string::npos &&
                                          l.find("hasInfo 1") != std::string::npos;
                               }),
                  traced.end());
        EXPECT_EQ(procClient.preLoads.front(), image.string());
        ASSERT_TRUE(runToStopOrEnd());
        EXPECT_TRUE(procClient.gone);
        EXPECT_EQ(output(), expected.output);
        EXPECT_EQ(exitCode(), uint32_t(expected.status));
        endSession();
    }
}

// Address breakpoints and instruction steps where the image's own disassembly says: one
// instruction from the entry, a breakpoint on the routine the main block calls first, the frame
// that called it, the return from it; the run then ends with the program's own output.
TEST_F(CompiledProgramDebugTest, AddressBreakpointsAndInstructionStepsStopWhereTheDisassemblySays) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    const std::string text = readText(fs::path(KVN_COMPILED_CORPUS) / "routines.pas");
    ASSERT_FALSE(text.empty());
    const Command expected = reference("routines", text);
    const fs::path image = build("routines", text);
    ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
    ImageListing listing;
    ASSERT_TRUE(listing.read(image));
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(createStopped(image));
    IDbkThread* main = mainThread();
    ASSERT_NE(main, nullptr);
    const uint32_t entry = dbg.fake().image().entry;
    EXPECT_EQ(procClient.firstAddr, entry);
    EXPECT_EQ(regsOf(main).eip, entry);

    deferred([&] { return main->instrStep(); }, "instrStep");
    ASSERT_NE(listing.next(entry), 0u);
    EXPECT_EQ(regsOf(main).eip, listing.next(entry));

    const auto [callee, returnTo] = listing.firstCall(entry);
    ASSERT_NE(callee, 0u) << "a call in the main block" << [&] {
        std::string o;
        int n = 0;
        for (auto it = listing.insns.find(entry); it != listing.insns.end() && n < 40; ++it, ++n)
            o += std::to_string(it->first) + " " + it->second + "\n";
        return o;
    }();
    CompiledBkPtClient bpClient;
    DbkProcAddr_t at = addr32(callee);
    IDbkAddrBkPt* bp = nullptr;
    ASSERT_EQ(proc->newAddrBkPt(&bpClient, &at, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
    ASSERT_TRUE(runToStopOrEnd());
    ASSERT_FALSE(procClient.gone);
    EXPECT_EQ(bpClient.hits, std::vector<uint32_t>{callee});
    EXPECT_EQ(regsOf(main).eip, callee);
    int32_t why = 0;
    main->whyStoppedMask(&why);
    EXPECT_EQ(why, int32_t(DbkTStop_AT_BP));
    int32_t depth = 0;
    EXPECT_EQ(main->getCallCount(&depth), S_OK);
    ASSERT_GE(depth, 2);
    std::vector<uint32_t> frames;
    for (uint32_t i = 1; i <= 2; ++i) {
        CodePos fs{}, fe{}, cp{};
        int32_t frameNo = 0;
        DbkProcAddr_t a{};
        EXPECT_EQ(main->getCallPos(i, &fs, &fe, &frameNo, &a, &cp), S_OK) << i;
        frames.push_back(a.u.a32.off);
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{callee, returnTo}));
    EXPECT_EQ(proc->delBkPt(bp), S_OK);

    deferred([&] { return main->returnFromFunction(); }, "returnFromFunction");
    EXPECT_EQ(regsOf(main).eip, returnTo);

    ASSERT_TRUE(runToStopOrEnd());
    EXPECT_TRUE(procClient.gone);
    EXPECT_EQ(output(), expected.output);
    EXPECT_EQ(exitCode(), uint32_t(expected.status));
}

struct Watch {
    const char* expr;
    const char* text;  // as the language's formatter writes the value
};

// A corpus program's script: an address breakpoint on the first call of a routine the main block
// calls (found by the name the evaluator gives the call's target), the lines printed before it,
// watches there, a modify, watches after the return from the routine, and the output line the
// modify changes.
struct WatchScript {
    const char* program;
    const char* routine;
    size_t linesBefore;
    std::vector<Watch> atEntry;
    Watch modify;
    std::vector<Watch> afterReturn;
    const char* printed;   // the line as fpc's program prints it
    const char* modified;  // as the modified program prints it
};

const WatchScript kWatchScripts[] = {
    // Globals, arithmetic, calls of functions without side effects (a recursive one among them), a
    // typecast; the modified counter reaches the line SumTo's caller prints.
    {"routines",
     "SumTo",
     1,
     {{"X", "2"},
      {"Y", "1"},
      {"Twice(21)", "42"},
      {"Counter", "0"},
      {"X + Y * 10", "12"},
      {"Gcd(1071, 462)", "21"},
      {"Fib(10)", "55"},
      {"Cardinal(-1)", "4294967295"}},
     {"Counter", "7"},
     {{"Counter", "107"}, {"X", "2"}},
     "5050 100",
     "5050 107"},
    // Records, their fields, arrays and their elements, a character; the modified corner reaches
    // the area the program prints after Grow.
    {"records",
     "Grow",
     1,
     {{"B", "((3, 4), (10, 20), 'b')"},
      {"B.Tag", "'b'"},
      {"P.X", "3"},
      {"B.BottomRight.Y - B.TopLeft.Y", "16"},
      {"Area(B)", "112"},
      {"Ord(B.Tag)", "98"},
      {"R", "(0, 0, 0, 0, 0)"},
      {"G[2, 3]", "0"}},
     {"B.TopLeft.Y", "9"},
     {{"B.BottomRight", "(15, 25)"}, {"B.TopLeft", "(3, 9)"}, {"Area(B)", "192"}},
     "252 15 4",
     "192 15 9"},
};

// Each script as an IDE runs it: the breakpoint hit at the routine with its caller's frame below it,
// the watches' texts (the values the program printed before agree), the modify, the return from
// the routine, and the program's output with the modified line.
TEST_F(CompiledProgramDebugTest, WatchesAndAModifyAtABreakpointAgreeWithTheProgramsOutput) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    for (const WatchScript& script : kWatchScripts) {
        SCOPED_TRACE(script.program);
        const std::string text = readText(fs::path(KVN_COMPILED_CORPUS) / (std::string(script.program) + ".pas"));
        ASSERT_FALSE(text.empty());
        const Command expected = reference(script.program, text);
        const fs::path image = build(script.program, text);
        ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
        ImageListing listing;
        ASSERT_TRUE(listing.read(image));
        ASSERT_TRUE(startSession());
        procClient = {};
        ASSERT_TRUE(createStopped(image));
        IDbkThread* main = mainThread();
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(bindFakeRtlUnwind());

        uint32_t callee = 0, returnTo = 0;
        for (const auto& [target, after] : listing.calls(dbg.fake().image().entry))
            if (!callee && routineAt(target) == script.routine) callee = target, returnTo = after;
        ASSERT_NE(callee, 0u) << "a call of " << script.routine;
        CompiledBkPtClient bpClient;
        DbkProcAddr_t at = addr32(callee);
        IDbkAddrBkPt* bp = nullptr;
        ASSERT_EQ(proc->newAddrBkPt(&bpClient, &at, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
        ASSERT_TRUE(runToStopOrEnd());
        ASSERT_FALSE(procClient.gone);
        EXPECT_EQ(bpClient.hits, std::vector<uint32_t>{callee});
        EXPECT_EQ(proc->delBkPt(bp), S_OK);
        int32_t depth = 0;
        EXPECT_EQ(main->getCallCount(&depth), S_OK);
        ASSERT_GE(depth, 1);
        EXPECT_NE(header(main, 1).find(script.routine), std::string::npos) << header(main, 1);
        EXPECT_EQ(frameAddress(main, 1), callee);
        // Below it its caller, at the instruction after the call, whether the routine opens a frame
        // of its own (SumTo) or not (Grow): the evaluator knows its entry from the unit records.
        ASSERT_GE(depth, 2);
        EXPECT_EQ(frameAddress(main, 2), returnTo);

        EXPECT_EQ(output(), firstLines(expected.output, script.linesBefore));
        for (const Watch& w : script.atEntry) EXPECT_EQ(watch(main, w.expr), w.text) << w.expr;
        const std::string before = watch(main, script.modify.expr);
        // A value of another type is refused: the request completes with the evaluator's failure
        // in its return code and the reason in the text, the item as it was.
        std::string wrong = "3.5";
        char result[64] = "";
        int32_t rc = -1;
        EXPECT_EQ(main->modify(wrong.data(), result, sizeof result, &rc), S_OK);
        EXPECT_EQ(rc, 1);
        EXPECT_STREQ(result, "E2010 Incompatible types: 'Integer' and 'Extended'");
        EXPECT_EQ(watch(main, script.modify.expr), before);
        std::string value = script.modify.text;
        rc = -1;
        EXPECT_EQ(main->modify(value.data(), result, sizeof result, &rc), S_OK);
        EXPECT_EQ(rc, 0) << result;
        EXPECT_EQ(watch(main, script.modify.expr), script.modify.text);

        deferred([&] { return main->returnFromFunction(); }, "returnFromFunction");
        if (HasFatalFailure()) return;
        EXPECT_EQ(regsOf(main).eip, returnTo);
        for (const Watch& w : script.afterReturn) EXPECT_EQ(watch(main, w.expr), w.text) << w.expr;

        ASSERT_TRUE(runToStopOrEnd());
        EXPECT_TRUE(procClient.gone);
        std::string modified = expected.output;
        const size_t line = modified.find(std::string(script.printed) + "\n");
        ASSERT_NE(line, std::string::npos) << expected.output;
        modified.replace(line, std::strlen(script.printed), script.modified);
        EXPECT_EQ(output(), modified);
        EXPECT_EQ(exitCode(), uint32_t(expected.status));
        endSession();
    }
}

}  // namespace
namespace {

// The number of the first source line that holds the text, 0 for none.
uint32_t lineOf(const std::string& text, const char* statement) {
    std::istringstream in(text);
    uint32_t number = 0;
    for (std::string line; std::getline(in, line);)
        if (++number, line.find(statement) != std::string::npos) return number;
    return 0;
}

std::vector<std::pair<std::string, uint32_t>> fibFrames() {
    std::vector<std::pair<std::string, uint32_t>> frames{{"Routines.Fib(1)", 41}};
    for (int n = 2; n <= 20; ++n) frames.emplace_back("Routines.Fib(" + std::to_string(n) + ")", 43);
    frames.emplace_back("Routines.Routines", 63);
    return frames;
}

// A stop of a source script: the statement whose line the breakpoint is on, the hit that stops
// there, the lines printed before it, the frames that have a source position (innermost first,
// their headers without the address) and the watches there.
struct SourceStop {
    const char* statement;
    int hit;
    size_t printed;
    std::vector<std::pair<std::string, uint32_t>> frames;
    std::vector<Watch> watches;
    Watch modify{nullptr, nullptr};  // a value given the item after the watches, when named
};

const SourceStop kRoutinesStops[] = {
    {"T := A;",
     1,
     0,
     {{"Routines.Swap(1,2)", 9}, {"Routines.Routines", 59}},
     {{"A", "1"}, {"B", "2"}, {"A * 10 + B", "12"}}},
    {"Total := Total + V;",
     1,
     1,
     // An outer frame's parameter the evaluator cannot place is written "???".
     {{"Routines.Add(1)", 25}, {"Routines.SumTo(?\?\?)", 34}, {"Routines.Routines", 62}},
     // Total is SumTo's local, seen from the nested Add.
     {{"V", "1"}, {"Counter", "0"}, {"V + Counter * 2", "1"}, {"Total", "0"}}},
    {"Total := Total + V;",
     4,
     1,
     {{"Routines.Add(4)", 25}, {"Routines.SumTo(?\?\?)", 34}, {"Routines.Routines", 62}},
     {{"V", "4"}, {"Counter", "3"}, {"Total", "6"}, {"Total + V", "10"}}},
    // The first call that reaches the bottom of the recursion: Fib(20) down to Fib(1).
    {"Fib := N", 1, 2, fibFrames(), {{"N", "1"}, {"N - 1", "0"}, {"Twice(N + 1)", "4"}}},
};

// The header of a frame without its leading address (":0040123c "), as the script writes it.
std::string withoutAddress(const std::string& header) {
    if (header.empty() || header[0] != ':') return header;
    const size_t space = header.find(' ');
    return space == std::string::npos ? "" : header.substr(space + 1);
}

// A program's source script under the kernel: one breakpoint per line of the script set before the
// run, each stop on its line (its first instruction) with the frames the evaluator places on source
// lines and the watches there, the output the program printed before each agreeing with fpc's of
// the same source; the program then runs to its end with fpc's output and exit code, its heap
// blocks all released.
class CompiledScriptTest : public CompiledProgramDebugTest {
protected:
    void runSourceScript(const std::string& name, const std::string& text, const SourceStop* stops, size_t count,
                         const Command& expected) {
        const fs::path image = build(name, text);
        ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
        ASSERT_TRUE(startSession());
        ASSERT_TRUE(createStopped(image));
        IDbkThread* main = mainThread();
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(bindFakeRtlUnwind());
        const std::string file = name + ".pas";
        std::vector<std::unique_ptr<CompiledSrcBkPtClient>> clients;
        std::map<uint32_t, IDbkSrcBkPt*> breakpoints;
        for (size_t k = 0; k < count; ++k) {
            const uint32_t line = lineOf(text, stops[k].statement);
            ASSERT_NE(line, 0u) << stops[k].statement;
            if (breakpoints.count(line)) continue;
            clients.push_back(std::make_unique<CompiledSrcBkPtClient>(file.c_str(), int32_t(line)));
            IDbkSrcBkPt* bp = nullptr;
            ASSERT_EQ(proc->newSrcBkPt(clients.back().get(), FALSE, &bp), S_OK) << stops[k].statement;
            EXPECT_TRUE(clients.back()->verified) << stops[k].statement << ": the line has code";
            breakpoints[line] = bp;
        }
        for (size_t k = 0; k < count; ++k) {
            const SourceStop& stop = stops[k];
            SCOPED_TRACE(stop.statement);
            const uint32_t line = lineOf(text, stop.statement);
            const bool again = k > 0 && std::string(stops[k - 1].statement) == stop.statement;
            for (int hit = 0; hit < (again ? stop.hit - stops[k - 1].hit : stop.hit); ++hit) {
                ASSERT_TRUE(runToStopOrEnd());
                ASSERT_FALSE(procClient.gone);
            }
            DbkProcAddr_t at = addr32(regsOf(main).eip), lineStart{};
            int32_t lineSize = 0;
            CodePos here{};
            EXPECT_EQ(proc->findSourceLine(&at, &lineStart, &lineSize, &here), S_OK);
            EXPECT_EQ(here.line_no, line);
            EXPECT_EQ(lineStart.u.a32.off, regsOf(main).eip) << "the stop is at the line's first instruction";
            EXPECT_EQ(output(), firstLines(expected.output, stop.printed));
            int32_t depth = 0;
            EXPECT_EQ(main->getCallCount(&depth), S_OK);
            std::vector<std::pair<std::string, uint32_t>> frames;
            for (int32_t i = 1; i <= depth; ++i) {
                CodePos start{}, end{}, pos{};
                int32_t frameNo = 0;
                DbkProcAddr_t a{};
                EXPECT_EQ(main->getCallPos(uint32_t(i), &start, &end, &frameNo, &a, &pos), S_OK);
                if (pos.line_no) frames.emplace_back(withoutAddress(header(main, uint32_t(i))), pos.line_no);
            }
            EXPECT_EQ(frames, stop.frames);
            for (const Watch& w : stop.watches) EXPECT_EQ(watch(main, w.expr), w.text) << w.expr;
            if (stop.modify.expr) {
                watch(main, stop.modify.expr);
                EXPECT_EQ(modifyTo(main, stop.modify.text), stop.modify.text);
                EXPECT_EQ(watch(main, stop.modify.expr), stop.modify.text);
            }
            // The last stop on a line: its breakpoint goes.
            if (k + 1 == count || std::string(stops[k + 1].statement) != stop.statement) {
                EXPECT_EQ(proc->delBkPt(breakpoints[line]), S_OK);
                breakpoints.erase(line);
            }
        }
        ASSERT_TRUE(runToStopOrEnd());
        EXPECT_TRUE(procClient.gone);
        EXPECT_EQ(output(), expected.output);
        EXPECT_EQ(exitCode(), uint32_t(expected.status));
        dbg.underLock([&](fakew32::FakeW32Debuggee& f) {
            EXPECT_EQ(f.heapBlocksLive(), 0u) << "every heap block released by the end";
            EXPECT_EQ(f.heapError, "");
        });
    }
};

// Source breakpoints by file and line in the routines program: nested routines and recursion.
TEST_F(CompiledScriptTest, SourceBreakpointsStopOnTheirLinesWithTheCallStackAndWatches) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    const std::string text = readText(fs::path(KVN_COMPILED_CORPUS) / "routines.pas");
    ASSERT_FALSE(text.empty());
    runSourceScript("routines", text, kRoutinesStops, std::size(kRoutinesStops), reference("routines", text));
}

// A program of long strings: string locals, value and const parameters and a function result, a
// global changed at the last stop reaching the output, the heap's blocks handed back by the end.
const char* const kStringsSource =
    "program Strs; {$O-}\n"
    "var\n"
    "  Greeting: string;\n"
    "  Count: Integer;\n"
    "function Repeated(const S: string; Times: Integer): string;\n"
    "var\n"
    "  R: string;\n"
    "  I: Integer;\n"
    "begin\n"
    "  R := '';\n"
    "  for I := 1 to Times do\n"
    "    R := R + S;\n"
    "  Repeated := R + '!';\n"
    "end;\n"
    "procedure Show(S: string);\n"
    "begin\n"
    "  writeln(S, ' ', Length(S));\n"
    "end;\n"
    "begin\n"
    "  Greeting := 'Hello';\n"
    "  Count := 3;\n"
    "  Show(Greeting + ', world');\n"
    "  Greeting := Repeated('ab', Count);\n"
    "  writeln(Greeting);\n"
    "  Show(Copy(Greeting, 2, 3));\n"
    "end.\n";

const SourceStop kStringsStops[] = {
    {"writeln(S, ' ', Length(S));",
     1,
     0,
     {{"Strs.Show('Hello, world')", 17}, {"Strs.Strs", 22}},
     {{"S", "'Hello, world'"}, {"Greeting", "'Hello'"}, {"Count", "3"}}},
    {"Repeated := R + '!';",
     1,
     1,
     {{"Strs.Repeated('ab',3)", 13}, {"Strs.Strs", 23}},
     {{"R", "'ababab'"}, {"S", "'ab'"}, {"Greeting", "'Hello'"}}},
    {"writeln(Greeting);", 1, 1, {{"Strs.Strs", 24}}, {{"Greeting", "'ababab!'"}}},
    // The changed string reaches the line Show prints.
    {"Show(Copy(Greeting, 2, 3));",
     1,
     2,
     {{"Strs.Strs", 25}},
     {{"Greeting", "'ababab!'"}, {"Count", "3"}},
     {"Greeting", "'xyzw'"}},
};

TEST_F(CompiledScriptTest, AProgramsLongStringsAreWatchedAsTheFormatterWritesThem) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    const std::string text = kStringsSource;
    Command expected = reference("strs", text);
    const size_t shown = expected.output.rfind("bab 3\n");
    ASSERT_NE(shown, std::string::npos) << expected.output;
    expected.output.replace(shown, 3, "yzw");
    runSourceScript("strs", text, kStringsStops, std::size(kStringsStops), expected);
}

// A program of a class with fields and methods: a constructor, a procedure and a function method,
// the object's fields watched through its variable and through the methods' Self.
const char* const kClassesSource =
    "program Counters; {$O-}\n"
    "type\n"
    "  TCounter = class\n"
    "    Count: Integer;\n"
    "    Step: Integer;\n"
    "    constructor Create(AStep: Integer);\n"
    "    procedure Bump;\n"
    "    function Total(Times: Integer): Integer;\n"
    "  end;\n"
    "constructor TCounter.Create(AStep: Integer);\n"
    "begin\n"
    "  Count := 0;\n"
    "  Step := AStep;\n"
    "end;\n"
    "procedure TCounter.Bump;\n"
    "begin\n"
    "  Count := Count + Step;\n"
    "end;\n"
    "function TCounter.Total(Times: Integer): Integer;\n"
    "begin\n"
    "  Total := Count * Times;\n"
    "end;\n"
    "var\n"
    "  C: TCounter;\n"
    "begin\n"
    "  C := TCounter.Create(3);\n"
    "  C.Bump;\n"
    "  C.Bump;\n"
    "  writeln(C.Count, ' ', C.Total(2));\n"
    "  C.Free;\n"
    "end.\n";

const SourceStop kClassesStops[] = {
    {"Count := Count + Step;",
     2,
     0,
     {{"Counters.TCounter.Bump", 17}, {"Counters.Counters", 28}},
     {{"Count", "3"}, {"Step", "3"}, {"Self.Count", "3"}, {"Self.Step * 2", "6"}, {"C.Count", "3"}}},
    {"Total := Count * Times;",
     1,
     0,
     {{"Counters.TCounter.Total(2)", 21}, {"Counters.Counters", 29}},
     {{"Count", "6"}, {"Times", "2"}, {"Count * Times", "12"}, {"C.Step", "3"}}},
};

TEST_F(CompiledScriptTest, AnObjectsFieldsAreWatchedThroughItsVariableAndItsMethodsSelf) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    const std::string text = kClassesSource;
    runSourceScript("counters", text, kClassesStops, std::size(kClassesStops), reference("counters", text));
}

}  // namespace
namespace {

// A statement step of the script: the command, the line it ends on (by its text, and a number of
// lines before it), a watch there and the output printed by then.
enum class Step { INTO, OVER, RETURN };
struct StepStop {
    Step step;
    const char* statement;
    uint32_t linesBefore;
    Watch watch;
    size_t printed;
};

const StepStop kRoutinesSteps[] = {
    {Step::INTO, "T := A;", 1, {"A", "1"}, 0},  // into Swap: its begin, the entry code's line
    {Step::OVER, "T := A;", 0, {"B", "2"}, 0},
    {Step::OVER, "A := B;", 0, {"A", "1"}, 0},
    // Back in the caller, Swap done: the call was the last of its line, the return lands on the
    // next line's first instruction.
    {Step::RETURN, "writeln(X, ' ', Y, ' ', Twice(21));", 0, {"X", "2"}, 0},
    {Step::OVER, "Counter := 0;", 0, {"Y", "1"}, 1},  // over the write helpers and Twice
    {Step::OVER, "writeln(SumTo(100), ' ', Counter);", 0, {"Counter", "0"}, 1},
    {Step::OVER, "writeln(Fib(20), ' ', Gcd(1071, 462));", 0, {"Counter", "100"}, 2},  // SumTo ran
};

// Statement steps into and over calls and a return from a routine, from a source breakpoint: each
// ends on its line (its first instruction), the watches and the output there agree.
TEST_F(CompiledProgramDebugTest, StatementStepsIntoAndOverCallsEndOnTheirLines) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    const std::string text = readText(fs::path(KVN_COMPILED_CORPUS) / "routines.pas");
    ASSERT_FALSE(text.empty());
    const Command expected = reference("routines", text);
    const fs::path image = build("routines", text);
    ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(createStopped(image));
    IDbkThread* main = mainThread();
    ASSERT_NE(main, nullptr);
    const uint32_t callLine = lineOf(text, "Swap(X, Y);");
    CompiledSrcBkPtClient bpClient("routines.pas", int32_t(callLine));
    IDbkSrcBkPt* bp = nullptr;
    ASSERT_EQ(proc->newSrcBkPt(&bpClient, FALSE, &bp), S_OK);
    ASSERT_TRUE(runToStopOrEnd());
    ASSERT_FALSE(procClient.gone);
    EXPECT_EQ(proc->delBkPt(bp), S_OK);
    auto lineHere = [&](uint32_t* start) {
        DbkProcAddr_t at = addr32(regsOf(main).eip), lineStart{};
        int32_t size = 0;
        CodePos pos{};
        EXPECT_EQ(proc->findSourceLine(&at, &lineStart, &size, &pos), S_OK);
        *start = lineStart.u.a32.off;
        return pos.line_no;
    };
    uint32_t start = 0;
    ASSERT_EQ(lineHere(&start), callLine);
    uint32_t line = callLine;
    for (const StepStop& s : kRoutinesSteps) {
        SCOPED_TRACE(s.statement);
        const uint32_t before = line;
        if (s.step == Step::INTO) deferred([&] { return main->stmtStep(FALSE); }, "stmtStep");
        if (s.step == Step::OVER) deferred([&] { return main->stmtStepOver(FALSE); }, "stmtStepOver");
        if (s.step == Step::RETURN) deferred([&] { return main->returnFromFunction(); }, "returnFromFunction");
        if (HasFatalFailure()) return;
        line = lineHere(&start);
        EXPECT_EQ(line, lineOf(text, s.statement) - s.linesBefore);
        EXPECT_EQ(start, regsOf(main).eip) << "the step ends at its line's first instruction";
        EXPECT_NE(line, 0u) << before;
        EXPECT_EQ(watch(main, s.watch.expr), s.watch.text) << s.watch.expr;
        EXPECT_EQ(output(), firstLines(expected.output, s.printed));
    }
    ASSERT_TRUE(runToStopOrEnd());
    EXPECT_TRUE(procClient.gone);
    EXPECT_EQ(output(), expected.output);
}

}  // namespace

namespace {

// A program of this test's own that raises through kernel32's RaiseException three calls deep and
// leaves the exception unhandled (the test System has no exception frames of its own yet).
const char* const kRaisesSource =
    "program Raises;\n"
    "procedure RaiseException(Code, Flags, Count: Cardinal; Args: Pointer); stdcall;\n"
    "  external 'kernel32.dll' name 'RaiseException';\n"
    "var\n"
    "  Steps: Integer;\n"
    "procedure Fail(Depth: Integer);\n"
    "begin\n"
    "  Steps := Steps + Depth;\n"
    "  if Depth > 1 then\n"
    "    Fail(Depth - 1)\n"
    "  else\n"
    "    RaiseException($E0C0FFEE, 0, 0, nil);\n"
    "end;\n"
    "begin\n"
    "  Steps := 0;\n"
    "  writeln('before');\n"
    "  Fail(3);\n"
    "  writeln('after');\n"
    "end.\n";

// The exception stops the program at its first chance when its code is in the range set, in the
// raising routine, with the call stack and the watches there; unhandled by the program, it stops it
// again at its second chance, and the run after that goes on from the raise as the system goes on
// after an exception the debugger handled.
TEST_F(CompiledProgramDebugTest, AnUnhandledExceptionStopsTheProgramInItsRaiserAtBothChances) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    const std::string text = kRaisesSource;
    const fs::path image = build("raises", text);
    ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(createStopped(image));
    IDbkThread* main = mainThread();
    ASSERT_NE(main, nullptr);
    DbkExcptRange_t range{0xE0C0FFEEu, 0xE0C0FFEEu};
    DbkOption opt{};
    opt.dbkOptionStructSize = sizeof opt;
    opt.optionCode = DbkProcOpt_STOP_ON_1STCHANCE_EXCPT;
    opt.optionSetting.stopOn1stChanceExcpt.nRangesSet = 1;
    opt.optionSetting.stopOn1stChanceExcpt.nRanges = 1;
    opt.optionSetting.stopOn1stChanceExcpt.ranges = &range;
    ASSERT_EQ(proc->setOpt(&opt), S_OK);

    ASSERT_TRUE(runToStopOrEnd());
    ASSERT_FALSE(procClient.gone);
    int32_t why = 0;
    main->whyStoppedMask(&why);
    EXPECT_NE(why & DbkTStop_1STCHANCE, 0);
    ASSERT_FALSE(procClient.threads.empty());
    EXPECT_EQ(procClient.threads[0]->firstChances, std::vector<uint32_t>{0xE0C0FFEEu});
    EXPECT_EQ(output(), "before\n");
    // The thread stands after the call, whose return address opens the routine's last line.
    const uint32_t raise = lineOf(text, "RaiseException($E0C0FFEE"), again = lineOf(text, "Fail(Depth - 1)");
    const std::vector<std::pair<std::string, uint32_t>> raising = {{"Raises.Fail(?\?\?)", raise + 1},
                                                                   {"Raises.Fail(?\?\?)", again},
                                                                   {"Raises.Fail(?\?\?)", again},
                                                                   {"Raises.Raises", lineOf(text, "Fail(3);")}};
    auto sourceFrames = [&] {
        int32_t depth = 0;
        EXPECT_EQ(main->getCallCount(&depth), S_OK);
        std::vector<std::pair<std::string, uint32_t>> frames;
        for (int32_t i = 1; i <= depth; ++i) {
            CodePos start{}, end{}, pos{};
            int32_t frameNo = 0;
            DbkProcAddr_t a{};
            EXPECT_EQ(main->getCallPos(uint32_t(i), &start, &end, &frameNo, &a, &pos), S_OK);
            if (pos.line_no) frames.emplace_back(withoutAddress(header(main, uint32_t(i))), pos.line_no);
        }
        return frames;
    };
    // Depth lives in a register the call took: the headers and the watch cannot show it.
    EXPECT_EQ(sourceFrames(), raising);
    EXPECT_EQ(watch(main, "Steps"), "6");
    EXPECT_EQ(watch(main, "Steps * 2 - 1"), "11");

    // No handler of the program's: the second chance stops it where the first did.
    ASSERT_TRUE(runToStopOrEnd());
    ASSERT_FALSE(procClient.gone);
    main->whyStoppedMask(&why);
    EXPECT_NE(why & DbkTStop_FAULT, 0);
    EXPECT_EQ(procClient.threads[0]->firstChances.size(), 1u);
    EXPECT_EQ(sourceFrames(), raising);
    EXPECT_EQ(output(), "before\n");

    ASSERT_TRUE(runToStopOrEnd());
    EXPECT_TRUE(procClient.gone);
    EXPECT_EQ(output(), "before\nafter\n");
    EXPECT_EQ(exitCode(), 0u);
}

}  // namespace
namespace {

// A program raising an object of its own class and handling it: the class's field, a routine that
// raises three calls into the protected part, an on clause taking the class.
const char* const kRaisingSource =
    "program Raising; {$O-}\n"
    "type\n"
    "  EMine = class(TObject)\n"
    "    Code: Integer;\n"
    "    constructor Create(ACode: Integer);\n"
    "  end;\n"
    "constructor EMine.Create(ACode: Integer);\n"
    "begin\n"
    "  Code := ACode;\n"
    "end;\n"
    "var\n"
    "  Tries: Integer;\n"
    "procedure Check(N: Integer);\n"
    "begin\n"
    "  Tries := Tries + 1;\n"
    "  if N > 2 then\n"
    "    raise EMine.Create(N * 10);\n"
    "  writeln('ok ', N);\n"
    "end;\n"
    "begin\n"
    "  Tries := 0;\n"
    "  try\n"
    "    Check(1);\n"
    "    Check(3);\n"
    "    writeln('not reached');\n"
    "  except\n"
    "    on E: EMine do\n"
    "      writeln('caught ', E.Code, ' after ', Tries);\n"
    "  end;\n"
    "  writeln('done');\n"
    "end.\n";

// The test System raises the language's exceptions through RaiseException with this code, the
// object and the raise address as its arguments.
constexpr uint32_t kLanguageExceptionCode = 0x0E4F5354u;

// The language's exception breakpoint: the kernel stops the program at the first chance of the
// language's exception code, with the raised object of the program's class in the exception's
// arguments and the raising routine on the call stack; continued unhandled by the debugger, the
// exception goes along the program's frames to its handler, which prints, and the program runs to
// its end with fpc's output.
TEST_F(CompiledProgramDebugTest, TheLanguagesExceptionStopsAtItsRaiseAndItsHandlerRunsAfter) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    const std::string text = kRaisingSource;
    const Command expected = reference("raising", text);
    const fs::path image = build("raising", text);
    ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(createStopped(image));
    IDbkThread* main = mainThread();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(bindFakeRtlUnwind());
    DbkExcptRange_t range{kLanguageExceptionCode, kLanguageExceptionCode};
    DbkOption opt{};
    opt.dbkOptionStructSize = sizeof opt;
    opt.optionCode = DbkProcOpt_STOP_ON_1STCHANCE_EXCPT;
    opt.optionSetting.stopOn1stChanceExcpt.nRangesSet = 1;
    opt.optionSetting.stopOn1stChanceExcpt.nRanges = 1;
    opt.optionSetting.stopOn1stChanceExcpt.ranges = &range;
    ASSERT_EQ(proc->setOpt(&opt), S_OK);

    ASSERT_TRUE(runToStopOrEnd());
    ASSERT_FALSE(procClient.gone);
    int32_t why = 0;
    main->whyStoppedMask(&why);
    EXPECT_NE(why & DbkTStop_1STCHANCE, 0);
    ASSERT_FALSE(procClient.threads.empty());
    EXPECT_EQ(procClient.threads[0]->firstChances, std::vector<uint32_t>{kLanguageExceptionCode});
    EXPECT_EQ(output(), firstLines(expected.output, 1)) << "Check(1) printed, the raise in Check(3)";
    // The raised object is the exception's first argument: an EMine with its code.
    auto* thread = dynamic_cast<kvn::W32Thread*>(main);
    ASSERT_NE(thread, nullptr);
    const kvn::W32ExceptionRecord& raised = thread->lastException.ExceptionRecord;
    EXPECT_EQ(raised.ExceptionCode, kLanguageExceptionCode);
    ASSERT_GE(raised.NumberParameters, 1u);
    char object[32];
    std::snprintf(object, sizeof object, "$%X", unsigned(raised.ExceptionInformation[0]));
    const std::string asMine = std::string("EMine(Pointer(") + object + "))";
    EXPECT_EQ(watch(main, (asMine + ".Code").c_str()), "30");
    EXPECT_EQ(watch(main, "Tries"), "2");
    std::vector<std::pair<std::string, uint32_t>> frames;
    int32_t depth = 0;
    EXPECT_EQ(main->getCallCount(&depth), S_OK);
    for (int32_t i = 1; i <= depth; ++i) {
        CodePos start{}, end{}, pos{};
        int32_t frameNo = 0;
        DbkProcAddr_t a{};
        EXPECT_EQ(main->getCallPos(uint32_t(i), &start, &end, &frameNo, &a, &pos), S_OK);
        if (pos.line_no) frames.emplace_back(withoutAddress(header(main, uint32_t(i))), pos.line_no);
    }
    // Innermost the System's raising routine, then the program's raise and the call in its
    // protected part.
    ASSERT_EQ(frames.size(), 3u) << ::testing::PrintToString(frames);
    EXPECT_EQ(frames[0].first.rfind("System.", 0), 0u) << frames[0].first;
    EXPECT_EQ(frames[1], std::make_pair(std::string("Raising.Check(3)"), lineOf(text, "raise EMine.Create")));
    EXPECT_EQ(frames[2], std::make_pair(std::string("Raising.Raising"), lineOf(text, "Check(3);")));

    // Continued unhandled: the program's own handler takes it.
    ASSERT_TRUE(runToStopOrEnd());
    EXPECT_TRUE(procClient.gone);
    EXPECT_EQ(procClient.threads[0]->firstChances.size(), 1u);
    EXPECT_EQ(output(), expected.output);
    EXPECT_EQ(exitCode(), uint32_t(expected.status));
}

}  // namespace
namespace {

// A stop of the call-stack script: the statement whose line the breakpoint is on, the hit that
// stops there, and every frame of the kernel's call stack, innermost first: its header without the
// address and the statement on its line.
struct StackStop {
    const char* statement;
    int hit;
    std::vector<std::pair<std::string, const char*>> frames;
};

std::vector<std::pair<std::string, const char*>> fibStackFrames() {
    std::vector<std::pair<std::string, const char*>> frames{{"Routines.Fib(1)", "Fib := N"}};
    for (int n = 2; n <= 20; ++n) frames.emplace_back("Routines.Fib(" + std::to_string(n) + ")", "Fib := Fib(N - 1)");
    frames.emplace_back("Routines.Routines", "writeln(Fib(20)");
    return frames;
}

const StackStop kStackStops[] = {
    // On the push of EBP by which SumTo hands its frame to the nested Add: the frame walker takes
    // such a push for an entry whose frame is not open yet, the evaluator knows it is in the body.
    // The push is the loop's head, which later passes reach with I in N's register: N is not
    // placed there on any pass.
    {"    Add(I);", 1, {{"Routines.SumTo(?\?\?)", "    Add(I);"}, {"Routines.Routines", "writeln(SumTo(100)"}}},
    {"Total := Total + V;",
     2,
     {{"Routines.Add(2)", "Total := Total + V;"},
      {"Routines.SumTo(?\?\?)", "    Add(I);"},
      {"Routines.Routines", "writeln(SumTo(100)"}}},
    // The line's calls run Gcd before Fib.
    {"Gcd := A",
     1,
     {{"Routines.Gcd(21,0)", "Gcd := A"},
      // The callers' A is kept where the evaluator finds it, their B in a register reused since.
      {"Routines.Gcd(147,?\?\?)", "Gcd := Gcd(B, A mod B);"},
      {"Routines.Gcd(462,?\?\?)", "Gcd := Gcd(B, A mod B);"},
      {"Routines.Gcd(1071,?\?\?)", "Gcd := Gcd(B, A mod B);"},
      {"Routines.Routines", "writeln(Fib(20)"}}},
    {"Fib := N", 1, fibStackFrames()},
};

// The routine a frame's header names ("Routines.Add(2)" names Add).
std::string routineOf(const std::string& header) {
    const size_t dot = header.find('.');
    if (dot == std::string::npos) return "";
    return header.substr(dot + 1,
                         header.find('(') == std::string::npos ? std::string::npos : header.find('(') - dot - 1);
}

// At stops inside nested calls and recursions, the kernel's call stack lists exactly the
// program's frames, each with its routine and line, none added by another stack source: frame 1
// is at the current instruction, and each deeper frame's address is the return address stored at
// the frame before it, right after the call of that frame's routine on the frame's own line.
TEST_F(CompiledProgramDebugTest, TheCallStackListsExactlyTheProgramsFramesWithTheirReturnAddresses) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    const std::string text = readText(fs::path(KVN_COMPILED_CORPUS) / "routines.pas");
    ASSERT_FALSE(text.empty());
    const fs::path image = build("routines", text);
    ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
    ImageListing listing;
    ASSERT_TRUE(listing.read(image));
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(createStopped(image));
    IDbkThread* main = mainThread();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(bindFakeRtlUnwind());

    std::vector<std::unique_ptr<CompiledSrcBkPtClient>> clients;
    std::vector<IDbkSrcBkPt*> breakpoints;
    for (const StackStop& stop : kStackStops) {
        clients.push_back(
            std::make_unique<CompiledSrcBkPtClient>("routines.pas", int32_t(lineOf(text, stop.statement))));
        IDbkSrcBkPt* bp = nullptr;
        ASSERT_EQ(proc->newSrcBkPt(clients.back().get(), FALSE, &bp), S_OK) << stop.statement;
        breakpoints.push_back(bp);
    }
    for (size_t k = 0; k < std::size(kStackStops); ++k) {
        const StackStop& stop = kStackStops[k];
        SCOPED_TRACE(stop.statement);
        const uint32_t line = lineOf(text, stop.statement);
        for (int hit = 0; hit < stop.hit; ++hit) {
            ASSERT_TRUE(runToStopOrEnd());
            ASSERT_FALSE(procClient.gone);
        }
        DbkProcAddr_t at = addr32(regsOf(main).eip), lineStart{};
        int32_t lineSize = 0;
        CodePos here{};
        EXPECT_EQ(proc->findSourceLine(&at, &lineStart, &lineSize, &here), S_OK);
        ASSERT_EQ(here.line_no, line);
        int32_t depth = 0;
        EXPECT_EQ(main->getCallCount(&depth), S_OK);
        std::vector<std::pair<std::string, uint32_t>> frames, expected;
        for (const auto& [header, statement] : stop.frames) expected.emplace_back(header, lineOf(text, statement));
        std::vector<uint32_t> addresses;
        for (int32_t i = 1; i <= depth; ++i) {
            CodePos start{}, end{}, pos{};
            int32_t frameNo = 0;
            DbkProcAddr_t a{};
            EXPECT_EQ(main->getCallPos(uint32_t(i), &start, &end, &frameNo, &a, &pos), S_OK);
            frames.emplace_back(withoutAddress(header(main, uint32_t(i))), pos.line_no);
            addresses.push_back(a.u.a32.off);
        }
        EXPECT_EQ(frames, expected);
        if (frames != expected) {
            EXPECT_EQ(proc->delBkPt(breakpoints[k]), S_OK);
            continue;
        }
        EXPECT_EQ(addresses[0], regsOf(main).eip);
        for (size_t i = 1; i < addresses.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            // The instruction before the return address calls the routine of the frame before.
            auto after = listing.insns.find(addresses[i]);
            ASSERT_NE(after, listing.insns.end()) << std::hex << addresses[i];
            ASSERT_NE(after, listing.insns.begin());
            const std::string& call = std::prev(after)->second;
            unsigned target = 0;
            const size_t c = call.find("call");
            ASSERT_NE(c, std::string::npos) << call;
            ASSERT_EQ(std::sscanf(call.c_str() + c, "call%*[l] 0x%x", &target), 1) << call;
            EXPECT_EQ(routineAt(target), routineOf(frames[i - 1].first)) << call;
            // And that call lies on this frame's line.
            DbkProcAddr_t callAt = addr32(std::prev(after)->first), callLine{};
            CodePos callPos{};
            EXPECT_EQ(proc->findSourceLine(&callAt, &callLine, &lineSize, &callPos), S_OK);
            EXPECT_EQ(callPos.line_no, frames[i].second);
        }
        // Each stop's breakpoint goes after it, so the next stop is the next statement's.
        EXPECT_EQ(proc->delBkPt(breakpoints[k]), S_OK);
    }
}

// The first line after the line numbered after that holds the statement.
uint32_t lineAfter(const std::string& text, const char* statement, uint32_t after) {
    std::istringstream in(text);
    uint32_t number = 0;
    for (std::string line; std::getline(in, line);)
        if (++number > after && line.find(statement) != std::string::npos) return number;
    return 0;
}

// Stops by address where a routine's frame is not open yet or any more: SumTo with its EBP pushed
// but not yet set, and the nested Add on its return. The frame walker and the evaluator each read
// the frame from ESP there, and the kernel's call stack lists the program's frames, the routine's
// own line first and its callers' below, each deeper frame's address after the call of the frame
// before.
TEST_F(CompiledProgramDebugTest, StopsInARoutinesEntryAndExitCodeListTheProgramsFrames) {
    needTools();
    if (IsSkipped() || HasFailure()) return;
    const std::string text = readText(fs::path(KVN_COMPILED_CORPUS) / "routines.pas");
    ASSERT_FALSE(text.empty());
    const fs::path image = build("routines", text);
    ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
    ImageListing listing;
    ASSERT_TRUE(listing.read(image));
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(createStopped(image));
    IDbkThread* main = mainThread();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(bindFakeRtlUnwind());

    uint32_t sumTo = 0, sumToReturn = 0, add = 0, addReturn = 0;
    for (const auto& [target, after] : listing.calls(dbg.fake().image().entry))
        if (!sumTo && routineAt(target) == "SumTo") sumTo = target, sumToReturn = after;
    ASSERT_NE(sumTo, 0u);
    ASSERT_TRUE(listing.opensFrame(sumTo));
    for (const auto& [target, after] : listing.calls(sumTo))
        if (!add && routineAt(target) == "Add") add = target, addReturn = after;
    ASSERT_NE(add, 0u);
    uint32_t addRet = 0;
    for (auto it = listing.insns.find(add); it != listing.insns.end() && !addRet; ++it)
        if (it->second.find("ret") != std::string::npos) addRet = it->first;
    ASSERT_NE(addRet, 0u);
    // Outside the body the routine's table places no parameter: its headers write "???" for them.
    struct AddressStop {
        const char* what;
        uint32_t at;
        std::vector<std::string> frames;  // header without the address, then "@" and the line
        std::vector<uint32_t> addresses;
    } stops[] = {
        {"SumTo's EBP pushed",
         listing.next(sumTo),
         {"Routines.SumTo(?\?\?) @" + std::to_string(lineAfter(text, "begin", lineOf(text, "  I: Integer;"))),
          "Routines.Routines @" + std::to_string(lineOf(text, "writeln(SumTo(100)"))},
         {listing.next(sumTo), sumToReturn}},
        {"Add's return",
         addRet,
         {"Routines.Add(?\?\?) @" + std::to_string(lineAfter(text, "end;", lineOf(text, "Counter := Counter + 1;"))),
          "Routines.SumTo(?\?\?) @" + std::to_string(lineOf(text, "    Add(I);")),
          "Routines.Routines @" + std::to_string(lineOf(text, "writeln(SumTo(100)"))},
         {addRet, addReturn, sumToReturn}},
    };
    for (const AddressStop& stop : stops) {
        SCOPED_TRACE(stop.what);
        CompiledBkPtClient bpClient;
        DbkProcAddr_t at = addr32(stop.at);
        IDbkAddrBkPt* bp = nullptr;
        ASSERT_EQ(proc->newAddrBkPt(&bpClient, &at, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
        ASSERT_TRUE(runToStopOrEnd());
        ASSERT_FALSE(procClient.gone);
        EXPECT_EQ(proc->delBkPt(bp), S_OK);
        ASSERT_EQ(regsOf(main).eip, stop.at);
        int32_t depth = 0;
        EXPECT_EQ(main->getCallCount(&depth), S_OK);
        std::vector<std::string> frames;
        std::vector<uint32_t> addresses;
        for (int32_t i = 1; i <= depth; ++i) {
            CodePos start{}, end{}, pos{};
            int32_t frameNo = 0;
            DbkProcAddr_t a{};
            EXPECT_EQ(main->getCallPos(uint32_t(i), &start, &end, &frameNo, &a, &pos), S_OK);
            frames.push_back(withoutAddress(header(main, uint32_t(i))) + " @" + std::to_string(pos.line_no));
            addresses.push_back(a.u.a32.off);
        }
        EXPECT_EQ(frames, stop.frames);
        EXPECT_EQ(addresses, stop.addresses);
    }
}

}  // namespace
