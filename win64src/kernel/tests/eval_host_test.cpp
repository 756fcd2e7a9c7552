// The Win64 evaluator host over the stand-in evaluator library (64-bit form) in a real session
// beside the stand-in server: modules registered with the evaluator, the constant host, stack
// space in the safe-call region, the register and runtime-function callbacks, and function calls
// handed over to a function-call handler while the made-up debuggee "runs".
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "Eval32Hndlr.h"
#include "FakeEvaluatorFixture.h"
#include "LinkUnit32.h"
#include "PE64File.h"
#include "PE64ImageBuilder.h"
#include "ProcSessionFixture.h"
#include "W64Eval32.h"
#include "W64Event.h"
#include "W64ExecBkPtHndlr.h"
#include "W64EvaluatorMakers.h"
#include "W64FCallHndlrMaker.h"
#include "W64TContext.h"

namespace {

using namespace w64;
using namespace w64test::procsession;
using namespace pe64test;

constexpr uint64_t evalLibBase = 0x7ff820000000ull;
constexpr DWORD mainTid = 100;

// Answers the module pre-load question from the test and lets the process go on from its start.
class PreLoadClient : public ProcClient {
public:
    using ProcClient::ProcClient;
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        *stop = DbkShouldStop_RESUME;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR path, BOOL* ignore, LPSTR* dirs) override {
        paths.push_back(path ? path : "");
        *ignore = ignoreNext;
        *dirs = const_cast<LPSTR>(symDirs);
        return S_OK;
    }
    std::vector<std::string> paths;
    BOOL ignoreNext = FALSE;
    const char* symDirs = "C:\\syms;D:\\more";
};

// Stands in for the function-call handler: lets the process go on, and when the thread reaches
// the call site or the catch address completes the call as the real handler does.
class TestFCallHndlr : public W64EvHndlr {
public:
    TestFCallHndlr(W64Proc& p, W64Thread& t, uint64_t callSite, uint64_t catchAt, Eval32Hndlr* waiting)
        : W64EvHndlr(&p, EvHndlrOp_WIN64_FCALL),
          proc(p),
          thread(t),
          callSite(callSite),
          catchAt(catchAt),
          waiting(waiting) {}
    EvHndlrState_t start(DbkRetVal&) override {
        proc.fCallPending(true);
        proc.fCallAborted(false);
        auto& mgr = proc.getEvHndlrMgr();
        mgr.registerHndlr(DbgEv_EXEC_BKPT, this, nullptr, reinterpret_cast<void*>(callSite), false);
        if (catchAt) mgr.registerHndlr(DbgEv_EXEC_BKPT, this, nullptr, reinterpret_cast<void*>(catchAt), false);
        if (waiting) mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, waiting, nullptr, this, false);
        proc.setProcContinue(ContVal_CONTINUE, 0);
        return EvHndlrState_ACTIVE;
    }
    IThread* inThread() override { return &thread; }
    void advance(DbgEvent* ev) override {
        uint64_t at = static_cast<W64Event*>(ev)->data.execBkPt.addr;
        thread.changeWhyStopped(DbkTStop_FCALL_RETURN);
        complete(at == callSite ? 1 : 2);
    }
    void cancel() override { complete(0); }
    // 0 aborted, 1 normal, 2 the callee raised.
    void complete(int how) {
        bool aborted = how != 1;
        regs64& r = thread.tcontext().regs().r64;
        r.rcx = how == 2 ? 0xFFFFFFFFull : 0;
        if (how == 2) r.rax = r.rdx = 0;
        if (waiting) waiting->_callFailed = aborted;
        proc.fCallAborted(aborted);
        proc.fCallPending(false);
        proc.setProcContinue(ContVal_WAITING, 0);
        state = EvHndlrState_COMPLETED;
    }
    W64Proc& proc;
    W64Thread& thread;
    uint64_t callSite, catchAt;
    Eval32Hndlr* waiting;
};

EvHndlr* makeTestFCall(W64Proc& p, W64Thread& t, uint64_t callSite, uint64_t catchAt, Eval32Hndlr* waiting) {
    return new TestFCallHndlr(p, t, callSite, catchAt, waiting);
}

FakeEvalScript* script = nullptr;

class EvalHostTest : public FakeEvaluatorProcTest {
protected:
    void SetUp() override {
        FakeEvaluatorProcTest::SetUp();
        if (HasFatalFailure()) return;
        script = fakeScript;
        savedFCallMaker = w64FCallHndlrMaker();
        w64FCallHndlrMaker() = makeTestFCall;
    }
    void TearDown() override {
        FakeEvaluatorProcTest::TearDown();
        w64FCallHndlrMaker() = savedFCallMaker;
    }
    W64Proc* started() {
        start("startok");
        std::string path = selfPath();
        EXPECT_EQ(uint32_t(session->createProcess(&id, &preLoad, 0, path.data(), nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, DbkDebugAs_WIN64_NATIVE)),
                  0u);
        W64Proc* p = proc(id);
        if (p) event(id, CREATE_PROCESS_DEBUG_EVENT, mainTid, 0x140001000);
        return p;
    }
    void loadModule(const std::vector<uint8_t>& image, uint64_t base, const std::string& fileName) {
        W64Proc* p = proc(id);
        int32_t moved = 0;
        ASSERT_TRUE(p->setMem(base, int32_t(image.size()), image.data(), &moved).isOk());
        std::string path = tmp + fileName;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        static std::string name;
        static const char* namePtr;
        name = path;
        namePtr = name.c_str();
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = LOAD_DLL_DEBUG_EVENT;
        ev.dwProcessId = 900;
        ev.dwThreadId = mainTid;
        ev.u.LoadDll.lpBaseOfDll = reinterpret_cast<void*>(base);
        ev.u.LoadDll.hFile = h;
        ev.u.LoadDll.lpImageName = const_cast<char**>(&namePtr);
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        W64OSEvent os(id, ev, 1, *regs);
        session->processOSEvent(&os);
    }
    // A library with an rsm file beside it: the Ostrel evaluator's kind. Its one function entry
    // covers 0x1000 to 0x1100.
    void loadOstrelModule(uint64_t base, const std::string& name) {
        ImageBuilder b;
        b.pdataSize = 12;
        std::vector<uint8_t> image = b.build();
        putLe32(image, 0x4000, 0x1000);
        putLe32(image, 0x4004, 0x1100);
        putLe32(image, 0x4008, 0x2000);
        std::ofstream(tmp + name + ".rsm") << "symbols";
        loadModule(image, base, name + ".dll");
        DeleteFileA((tmp + name + ".rsm").c_str());
    }
    W64Eval32* ostrelHost(W64Proc* p) { return dynamic_cast<W64Eval32*>(p->findEvaluator(DbkEval_OSTREL)); }
    W64Thread* mainThread(W64Proc* p) { return dynamic_cast<W64Thread*>(p->findThreadByOsId(mainTid)); }
    int logged(const std::string& entry) {
        int n = 0;
        for (int i = 0; i < script->nLog; ++i) n += entry == script->log[i];
        return n;
    }

    W64FCallHndlrMaker savedFCallMaker = nullptr;
    PreLoadClient preLoad{log};
};

TEST_F(EvalHostTest, ModuleWithAnRsmFileRegistersWithTheOstrelHost) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    script->symTabIndex = 5;
    loadOstrelModule(evalLibBase, "evhost");
    W64Eval32* host = ostrelHost(p);
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host->evalThreadH, nullptr);
    EXPECT_EQ(script->lastInitFlags, 0u);
    ASSERT_EQ(preLoad.paths.size(), 1u);
    EXPECT_EQ(preLoad.paths[0], tmp + "evhost.dll");
    EXPECT_STREQ(script->lastSearchPath, "C:\\syms;D:\\more");
    ASSERT_EQ(script->nSymTabCalls, 1);
    PE64File* image = p->findPE64File(evalLibBase + 0x1000);
    ASSERT_NE(image, nullptr);
    const auto& call = script->symTabCalls[0];
    EXPECT_EQ(std::string(call.path), tmp + "evhost.dll");
    EXPECT_EQ(call.imageBase, evalLibBase);
    EXPECT_EQ(call.nRunFuncs, 1);
    EXPECT_EQ(call.runFuncRva, 0x4000ul);
    EXPECT_NE(call.fileHandle, nullptr);
    ASSERT_EQ(call.nSections, uint32_t(image->nObjects()));
    EXPECT_EQ(call.sections[0].base, reinterpret_cast<void*>(evalLibBase + 0x1000));
    EXPECT_EQ(call.sections[0].isText, 1);
    // The module's link unit of this host, with the evaluator's index and its debug information.
    EXPECT_EQ(image->dbgInfoTy(), DbkEval_OSTREL);
    ASSERT_EQ(host->nLinkUnits, 1);
    auto* lu = static_cast<LinkUnit32*>(host->linkUnitPtrList.first());
    EXPECT_EQ(lu->stabIndex, 5);
    EXPECT_TRUE(lu->_hasDbgInfo);
    EXPECT_EQ(lu->image, image);

    // The evaluator of an address: the module's own host inside it, else the one without debug
    // information; an address of another form (a client's) has none, without an assertion.
    EXPECT_EQ(p->evaluatorAtAddr(DbkProcAddr64(evalLibBase + 0x1010)), host);
    IEvaluator* elsewhere = p->evaluatorAtAddr(DbkProcAddr64(0x1234));
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(elsewhere->_evalTy, DbkEval_ASM);
    AssertCapture asserts;
    DbkProcAddr_t addr32{};
    addr32.form = DAF_32;
    EXPECT_EQ(p->evaluatorAtAddr(addr32), nullptr);
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(EvalHostTest, IgnoredSymbolsAndRefusedModulesGetNoLinkUnit) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    loadOstrelModule(evalLibBase, "first");
    W64Eval32* host = ostrelHost(p);
    ASSERT_NE(host, nullptr);
    preLoad.ignoreNext = TRUE;
    loadOstrelModule(evalLibBase + 0x100000, "ignored");
    preLoad.ignoreNext = FALSE;
    EXPECT_EQ(preLoad.paths.size(), 2u);
    EXPECT_EQ(script->nSymTabCalls, 1);
    script->symTabIndex = -1;
    loadOstrelModule(evalLibBase + 0x200000, "refused");
    EXPECT_EQ(script->nSymTabCalls, 2);
    EXPECT_EQ(host->nLinkUnits, 1);
    // A module the evaluator finds no debug information in keeps its kind.
    script->symTabIndex = 3;
    script->symTabFlags = 1;
    loadModule(ImageBuilder().build(), evalLibBase + 0x300000, "plain.dll");
    EXPECT_EQ(host->nLinkUnits, 1);
}

// The process's line codes come from the host's evaluator: what fits is filled, all are counted.
TEST_F(EvalHostTest, LineCodesOfTheProcessComeFromTheEvaluator) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    script->symTabIndex = 2;
    loadOstrelModule(evalLibBase, "lines");
    W64Eval32* host = ostrelHost(p);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->nLinkUnits, 1);
    const DbkLinkUnitId_t unit = host->linkUnitPtrList.first()->_linkUnitId;
    script->nLineAddrs = 5;
    for (int i = 0; i < 5; ++i) script->lineAddrs[i] = 0x1000u + 0x10u * unsigned(i);
    std::vector<DbkProcAddr_t> buf(5, DbkProcAddr64(0xEE));
    int32_t n = -1;
    EXPECT_EQ(p->findLineCodes(CodePos{1, 12, unit}, buf.data(), 3, &n), S_OK);
    EXPECT_EQ(n, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(buf[size_t(i)].u.a64.off, i < 3 ? 0x1000u + 0x10u * unsigned(i) : 0xEEu);
    EXPECT_EQ(logged("findLineCodes"), 1);
}

TEST_F(EvalHostTest, ConstantHostBindsWithoutThreadAndIgnoresModules) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    loadOstrelModule(evalLibBase, "forconst");
    auto* constant = new W64Eval32(*session);
    EXPECT_EQ(constant->nStartFuncs, -1);
    ASSERT_TRUE(constant->init());
    EXPECT_EQ(script->lastInitFlags, 1u);
    EXPECT_EQ(constant->evalThreadH, nullptr);
    int calls = script->nSymTabCalls;
    constant->handleNewExeFile(p->findPE64File(evalLibBase + 0x1000));
    EXPECT_EQ(script->nSymTabCalls, calls);
    EXPECT_EQ(constant->reserveStackSpace(16), 0u);
    constant->handleProcGone(false);
    constant->Release();
}

// An expression evaluated on the session, without a process.
struct SessionEvaluation {
    HRESULT hr = E_FAIL;
    char result[64] = {};
    char type[32] = {};
    int32_t canModify = -1, size = -1, rc = -1;
    DbkProcAddr_t addr{};
};

SessionEvaluation evaluateOnSession(IDbkSession* s, const char* expr) {
    SessionEvaluation e;
    char text[64];
    std::snprintf(text, sizeof text, "%s", expr);
    std::memset(&e.addr, 0xEE, sizeof e.addr);
    e.hr = s->evaluate(text, e.result, sizeof e.result, &e.canModify, 0, nullptr, &e.addr, &e.size, e.type,
                       sizeof e.type, &e.rc);
    return e;
}

DWORD evaluatedOnThread = 0;

TEST_F(EvalHostTest, SessionEvaluatesWithoutAProcessThroughItsConstantHost) {
    start("startok");
    script->resultText = "3";
    script->typeText = "Integer";
    script->returnCode = 7;
    script->canModify = 0;
    script->resultAddr = 0x123456789ull;
    script->resultSize = 8;
    evaluatedOnThread = 0;
    script->onEvaluateExpr = [](dbeval32::DbEval32ClntOps*, const char*) -> const char* {
        evaluatedOnThread = GetCurrentThreadId();
        return nullptr;
    };
    SessionEvaluation e = evaluateOnSession(session, "1+2");
    EXPECT_EQ(e.hr, S_OK);
    EXPECT_STREQ(e.result, "3");
    EXPECT_STREQ(e.type, "Integer");
    EXPECT_EQ(e.rc, 7);
    EXPECT_EQ(e.canModify, 0);
    EXPECT_EQ(e.size, 8);
    EXPECT_EQ(e.addr.form, DAF_64);
    EXPECT_EQ(e.addr.u.a64.off, 0x123456789ull);
    // The constant form of the evaluator, bound once, used on the caller's thread, reset after
    // every evaluation; it has no process session.
    EXPECT_EQ(script->lastInitFlags, 1u);
    EXPECT_EQ(evaluatedOnThread, GetCurrentThreadId());
    EXPECT_EQ(logged("evaluate 1+2"), 1);
    EXPECT_EQ(logged("resetEvalInit"), 1);
    EXPECT_EQ(logged("startProcess"), 0);

    script->onEvaluateExpr = nullptr;
    script->resultText = "ab";
    e = evaluateOnSession(session, "'a'+'b'");
    EXPECT_EQ(e.hr, S_OK);
    EXPECT_STREQ(e.result, "ab");
    EXPECT_EQ(logged("init 1"), 1);
    EXPECT_EQ(logged("resetEvalInit"), 2);

    // The host goes with the session, and its evaluator with it.
    EXPECT_EQ(logged("destruct"), 0);
    delete session;
    session = nullptr;
    EXPECT_EQ(logged("destruct"), 1);
}

// An evaluator that cannot be bound leaves the session answering as one that evaluates nothing;
// the next evaluation tries again.
TEST_F(EvalHostTest, SessionWithoutAConstantEvaluatorAnswersUnknownAndTriesAgain) {
    start("startok");
    struct Case {
        const char* what;
        bool library;
        bool initFails;
        unsigned version;
    };
    const Case cases[] = {
        {"no library", false, false, 0x60000},
        {"entry answers null", true, true, 0x60000},
        {"foreign version", true, false, 0x70000},
    };
    for (const Case& c : cases) {
        client.evalDll = c.library ? lib : nullptr;
        script->initFails = c.initFails;
        script->version = c.version;
        SessionEvaluation e = evaluateOnSession(session, "1+2");
        EXPECT_EQ(e.hr, HRESULT(DbkRetVal(DbkErr_EVAL_FAILED, false).hr())) << c.what;
        EXPECT_STREQ(e.result, "???") << c.what;
        EXPECT_EQ(e.rc, 1) << c.what;
        EXPECT_EQ(logged("evaluate 1+2"), 0) << c.what;
    }
    client.evalDll = lib;
    script->initFails = false;
    script->version = 0x60000;
    SessionEvaluation e = evaluateOnSession(session, "1+2");
    EXPECT_EQ(e.hr, S_OK);
    EXPECT_STREQ(e.result, "42");
    EXPECT_EQ(e.rc, 0);
    EXPECT_EQ(logged("evaluate 1+2"), 1);
}

// The constant evaluator's questions about a debuggee find none: no registers, memory, stack
// space, runtime functions, symbols or process handle, and nothing breaks.
TEST_F(EvalHostTest, ConstantHostCallbacksAnswerWithoutADebuggee) {
    start("startok");
    script->onEvaluateExpr = [](dbeval32::DbEval32ClntOps* ops, const char*) -> const char* {
        dbeval32::REGISTERS regs;
        std::memset(&regs, 0, sizeof regs);
        ops->getRegisters(&regs);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&regs);
        if (!std::all_of(bytes, bytes + sizeof regs, [](uint8_t b) { return b == 0xA1; })) return "registers";
        uint8_t buf[8] = {};
        if (ops->getDebugMem(0x1000, buf, sizeof buf) != 0) return "read";
        if (ops->setDebugMem(0x1000, buf, sizeof buf) != 0) return "write";
        if (ops->reserveStackSpace(16) != 0) return "stack space";
        ops->releaseStackSpace(0x1000);
        dbeval32::ADDRESS rfAddr = 1, rfBase = 1;
        dbeval32::RunFunc rf{1, 1, 1};
        if (ops->getRuntimeInfo(0x1000, &rfAddr, &rfBase, &rf) != 0) return "runtime function";
        dbeval32::STabIndx found = 5;
        if (ops->lookupSymbolAddress(-1, "add", &found) != 0) return "symbol";
        if (ops->getProcessHandle() != nullptr) return "process handle";
        if (ops->getEvalThreadID() != 0) return "evaluation thread";
        if (ops->getExceptionRecord() != nullptr) return "exception record";
        return "none found";
    };
    SessionEvaluation e = evaluateOnSession(session, "x");
    EXPECT_EQ(e.hr, S_OK);
    EXPECT_STREQ(e.result, "none found");
}

TEST_F(EvalHostTest, StackSpaceGrowsDownFromThePageEnd) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    loadOstrelModule(evalLibBase, "stack");
    W64Eval32* host = ostrelHost(p);
    ASSERT_NE(host, nullptr);
    const uint64_t none = ~uint64_t(0);
    // Without a region nothing is handed out.
    p->safeCallParm = SafeCallParm{};
    EXPECT_EQ(host->reserveStackSpace(16), 0u);
    host->releaseStackSpace(0x5000);

    const uint64_t page = 0x7ff000000000ull, end = page + 4096;
    p->safeCallParm.pageStart = page;
    p->safeCallParm.pageNAvail = 4096;
    EXPECT_EQ(host->reserveStackSpace(0), none);
    host->releaseStackSpace(none);
    EXPECT_EQ(p->safeCallParm.pageNAlloc, 0);
    EXPECT_EQ(host->reserveStackSpace(16), end);
    EXPECT_EQ(host->reserveStackSpace(32), end - 16);
    EXPECT_EQ(p->safeCallParm.pageNAlloc, 48);
    host->releaseStackSpace(end - 16);
    EXPECT_EQ(p->safeCallParm.pageNAlloc, 16);
    // Beyond what is available: nothing handed out, nothing changed.
    EXPECT_EQ(host->reserveStackSpace(4096 - 15), 0u);
    EXPECT_EQ(p->safeCallParm.pageNAlloc, 16);
    EXPECT_EQ(host->reserveStackSpace(4096 - 16), end - 16);
    EXPECT_EQ(p->safeCallParm.pageNAlloc, 4096);
    host->releaseStackSpace(end - 16);
    EXPECT_EQ(p->safeCallParm.pageNAlloc, 16);
    host->releaseStackSpace(end);
    EXPECT_EQ(p->safeCallParm.pageNAlloc, 0);
    // An address outside the part handed out is refused.
    EXPECT_EQ(host->reserveStackSpace(64), end);
    for (uint64_t outside : {end + 8, end - 65, page - 8, uint64_t(0x10)}) {
        host->releaseStackSpace(outside);
        EXPECT_EQ(p->safeCallParm.pageNAlloc, 64) << std::hex << outside;
    }
}

TEST_F(EvalHostTest, RegisterAndRuntimeCallbacks) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    loadOstrelModule(evalLibBase, "rt");
    W64Eval32* host = ostrelHost(p);
    ASSERT_NE(host, nullptr);
    host->setEvalThread(nullptr);
    dbeval32::REGISTERS regs;
    static_assert(sizeof regs == 676);
    std::memset(&regs, 0, sizeof regs);
    host->getRegisters(&regs);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&regs);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof regs, [](uint8_t b) { return b == 0xA1; }));

    for (uint64_t q : {evalLibBase + 0x1010, evalLibBase + 0x1200, uint64_t(0x1234)}) {
        uint64_t a = 1, b = 1, wantA = 0, wantB = 0;
        dbeval32::RunFunc rf{9, 9, 9};
        RuntimeFunction want{};
        bool found = p->funcInfoAtAddr(q, wantA, wantB, want);
        EXPECT_EQ(host->getRuntimeInfo(q, &a, &b, &rf), found ? 1 : 0);
        EXPECT_EQ(a, wantA);
        EXPECT_EQ(b, wantB);
        EXPECT_EQ(rf.start, want.BeginAddress);
        EXPECT_EQ(rf.end, want.EndAddress);
        EXPECT_EQ(rf.unwindInfo, want.UnwindData);
    }
    uint64_t rfAddr = 0, rfBase = 0;
    EXPECT_EQ(host->getRuntimeInfo(evalLibBase + 0x1010, &rfAddr, &rfBase, nullptr), 1);
    EXPECT_EQ(rfBase, evalLibBase);
    EXPECT_EQ(rfAddr, evalLibBase + 0x4000);
    EXPECT_EQ(host->getProcessHandle(), GetCurrentProcess());
    EXPECT_EQ(host->getExceptionRecord(), nullptr);
    AssertCapture asserts;
    host->terminateEval();
    ASSERT_EQ(asserts.conditions().size(), 1u);
    EXPECT_EQ(asserts.conditions()[0], "DBK not implemented: W64Eval32::terminateEval");
}

// Nested sessions keep the run state at the first start and give it back at the last done.
TEST_F(EvalHostTest, NestedSessionsSaveAndRestoreOnce) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    loadOstrelModule(evalLibBase, "nested");
    W64Eval32* host = ostrelHost(p);
    W64Thread* t = mainThread(p);
    ASSERT_TRUE(host && t);
    host->setEvalThread(t);
    host->callSiteRetAddr = evalLibBase + 0x1050;
    regs64& r = t->tcontext().regs().r64;
    r.rbx = 0x1111;
    EXPECT_EQ(host->startFuncCall(), evalLibBase + 0x1050);
    r.rbx = 0x2222;
    EXPECT_EQ(host->startFuncCall(), evalLibBase + 0x1050);
    r.rbx = 0x3333;
    host->doneFuncCall();
    EXPECT_EQ(r.rbx, 0x3333u);
    EXPECT_EQ(host->nStartFuncs, 1);
    host->doneFuncCall();
    EXPECT_EQ(r.rbx, 0x1111u);
    EXPECT_EQ(host->nStartFuncs, 0);
    // A done without a start gives nothing back.
    r.rbx = 0x4444;
    host->doneFuncCall();
    EXPECT_EQ(r.rbx, 0x4444u);
    EXPECT_EQ(host->nStartFuncs, 0);
    // The C++ evaluator's session names its own return address.
    EXPECT_EQ(host->clangEv_startFuncCall(0x5550), 0x5550u);
    r.rbx = 0x5555;
    host->clangEv_doneFuncCall();
    EXPECT_EQ(r.rbx, 0x4444u);
}

// Without a wrapper no call is possible, and the session that start opened is closed again.
TEST_F(EvalHostTest, NoWrapperNoCall) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    loadOstrelModule(evalLibBase, "nowrap");
    W64Eval32* host = ostrelHost(p);
    W64Thread* t = mainThread(p);
    ASSERT_TRUE(host && t);
    host->setEvalThread(t);
    EXPECT_EQ(host->startFuncCall(), 0u);
    EXPECT_EQ(host->nStartFuncs, 0);
}

// What the stand-in evaluator's call makes of the registers, as the evaluator does by contract.
struct CallPlan {
    uint64_t wrapper = 0;
    uint64_t target = 0;
    uint64_t rsp = 0;
    uint64_t rdi = 0;
    int nArgs = 4;
    int callRc = -2;
    regs64 after{};
};
CallPlan plan;

const char* callHook(dbeval32::DbEval32ClntOps* ops, const char* expr) {
    static char text[64];
    if (std::strcmp(expr, "@_dbk_fcall_wrapper") == 0) {
        std::snprintf(text, sizeof text, "$%llx", static_cast<unsigned long long>(plan.wrapper));
        return text;
    }
    if (!ops->startFuncCall()) return "no call";
    dbeval32::ADDRESS mark = ops->reserveStackSpace(0);
    dbeval32::REGISTERS r;
    ops->getRegisters(&r);
    r.r64.rip = plan.target;
    r.r64.rsp = plan.rsp;
    r.r64.rdi = plan.rdi;
    r.r64.rcx = 2;
    r.r64.rdx = 3;
    ops->setRegisters(&r);
    plan.callRc = ops->callFunction(0);
    ops->getRegisters(&r);
    plan.after = r.r64;
    ops->releaseStackSpace(mark);
    ops->doneFuncCall();
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(r.r64.rax));
    return text;
}

class FuncCallTest : public EvalHostTest {
protected:
    void SetUp() override {
        EvalHostTest::SetUp();
        plan = CallPlan{};
        plan.wrapper = evalLibBase + 0x1000;
        plan.target = evalLibBase + 0x1080;
        script->onEvaluateExpr = callHook;
    }
    // The thread stops at an int3 of the debuggee: its registers are those the event brings.
    void stopAt(uint64_t rip, uint64_t rax = 0, uint64_t rsp = 0) {
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = EXCEPTION_DEBUG_EVENT;
        ev.dwProcessId = 900;
        ev.dwThreadId = mainTid;
        ev.u.Exception.ExceptionRecord.ExceptionCode = EXCEPTION_BREAKPOINT;
        ev.u.Exception.ExceptionRecord.ExceptionAddress = reinterpret_cast<void*>(rip);
        ev.u.Exception.dwFirstChance = 1;
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        regs->Rip = rip;
        // An int3 of the kernel's leaves the instruction pointer one past it.
        if (rip == callSite || rip == catchAt) regs->Rip = rip + 1;
        regs->Rax = rax;
        regs->Rsp = rsp;
        regs->Rbx = 0xB0B0;
        W64OSEvent os(id, ev, 1, *regs);
        session->processOSEvent(&os);
    }
    void prepare() {
        p = started();
        ASSERT_NE(p, nullptr);
        loadOstrelModule(evalLibBase, "fcall");
        host = ostrelHost(p);
        t = mainThread(p);
        ASSERT_TRUE(host && t);
        host->callSiteRetAddr = callSite;
        host->catchAddr = catchAt;
        stopAt(0x140001234, 0, 0x7ff7000fff00ull);
        before = t->tcontext().regs().r64;
    }
    HRESULT evaluate(const char* expr) {
        char e[64];
        std::snprintf(e, sizeof e, "%s", expr);
        int32_t canModify = 0, size = 0, rc = -1;
        DbkProcAddr_t addr{};
        char type[32];
        return t->evaluate(e, result, sizeof result, &canModify, 0, CodePos{0, 0, 0}, nullptr, &addr, &size, type,
                           sizeof type, &rc);
    }
    static bool isDeferred(HRESULT hr) { return ((uint32_t(hr) >> 30) & 3u) == 1u; }

    const uint64_t callSite = evalLibBase + 0x1013;
    const uint64_t catchAt = evalLibBase + 0x1018;
    W64Proc* p = nullptr;
    W64Eval32* host = nullptr;
    W64Thread* t = nullptr;
    regs64 before{};
    char result[64] = {};
};

TEST_F(FuncCallTest, CallAnswersDeferredAndCompletesWithTheResult) {
    prepare();
    plan.rsp = 0x7ff700001008ull;
    HRESULT hr = evaluate("add(2,3)");
    ASSERT_TRUE(isDeferred(hr)) << std::hex << uint32_t(hr);
    EXPECT_EQ(host->fCallWrapperAddr(), plan.wrapper);
    // While the debuggee runs the call, the thread enters the wrapper with the function in rsi.
    const regs64& running = t->tcontext()._regs.r64;
    EXPECT_EQ(running.rip, plan.wrapper);
    EXPECT_EQ(running.rsi, plan.target);
    EXPECT_EQ(running.rcx, 2u);
    EXPECT_EQ(running.rsp, 0x7ff700000fe8ull);
    EXPECT_TRUE(p->fCallPending());
    EXPECT_TRUE(client.completions.empty());

    stopAt(callSite, 5);
    EXPECT_EQ(plan.callRc, 1);
    EXPECT_EQ(plan.after.rax, 5u);
    EXPECT_EQ(plan.after.rcx, 0u);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_OK));
    EXPECT_STREQ(client.completions[0].errInfo.evalResultInfo.resultStr, "5");
    // The thread is as it was before the call, stopped by the call's return.
    const regs64& now = t->tcontext().regs().r64;
    EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
    int32_t mask = 0;
    t->whyStoppedMask(&mask);
    EXPECT_EQ(mask, int32_t(DbkTStop_FCALL_RETURN));
    EXPECT_EQ(host->nStartFuncs, 0);
}

TEST_F(FuncCallTest, StackIsAlignedBelowAZeroReturnAddress) {
    prepare();
    struct Case {
        uint64_t rsp, expected;
    };
    const Case cases[] = {{0x7ff700001000ull, 0x7ff700000fe8ull},
                          {0x7ff700001008ull, 0x7ff700000fe8ull},
                          {0x7ff70000100Full, 0x7ff700000ff8ull},
                          {0x7ff700001010ull, 0x7ff700000ff8ull}};
    for (const Case& c : cases) {
        uint64_t garbage = 0x5A5A5A5A5A5A5A5Aull;
        int32_t n = 0;
        p->setMem(c.expected, 8, &garbage, &n);
        plan.rsp = c.rsp;
        ASSERT_TRUE(isDeferred(evaluate("f()")));
        EXPECT_EQ(t->tcontext()._regs.r64.rsp, c.expected) << std::hex << c.rsp;
        uint64_t ret = 1;
        p->getMem(c.expected, 8, reinterpret_cast<uint8_t*>(&ret), &n);
        EXPECT_EQ(ret, 0u);
        stopAt(callSite, 1);
    }
    EXPECT_EQ(client.completions.size(), 4u);
}

TEST_F(FuncCallTest, StackArgumentsGoAboveTheCalleesHomeArea) {
    prepare();
    // Block: count, then the arguments with the first stack argument last.
    const uint64_t block = 0x7ff700200000ull;
    const uint64_t values[] = {6, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    int32_t n = 0;
    p->setMem(block, int32_t(sizeof values), values, &n);
    plan.rdi = block;
    plan.rsp = 0x7ff700001000ull;
    ASSERT_TRUE(isDeferred(evaluate("g(1,2,3,4,5,6,7,8,9,10)")));
    const uint64_t frameBase = 0x7ff700000fe8ull - 280;
    uint64_t got[6] = {};
    p->getMem(frameBase + 32, int32_t(sizeof got), reinterpret_cast<uint8_t*>(got), &n);
    EXPECT_EQ(got[0], 0xA6u);
    EXPECT_EQ(got[1], 0xA5u);
    EXPECT_EQ(got[5], 0xA1u);
    stopAt(callSite, 1);

    // A count beyond what the evaluator ever passes makes no call.
    const uint64_t tooMany = 31;
    p->setMem(block, 8, &tooMany, &n);
    uint64_t untouched = 0x77;
    p->setMem(frameBase + 32, 8, &untouched, &n);
    HRESULT hr = evaluate("g()");
    EXPECT_FALSE(isDeferred(hr));
    EXPECT_EQ(plan.callRc, 0);
    p->getMem(frameBase + 32, 8, reinterpret_cast<uint8_t*>(&untouched), &n);
    EXPECT_EQ(untouched, 0x77u);
    EXPECT_EQ(std::memcmp(&t->tcontext().regs().r64, &before, sizeof before), 0);
}

TEST_F(FuncCallTest, CalleeThatRaisesEndsOnTheCatchPath) {
    prepare();
    plan.rsp = 0x7ff700001000ull;
    ASSERT_TRUE(isDeferred(evaluate("raiser()")));
    stopAt(catchAt, 0x99);
    EXPECT_EQ(plan.callRc, 0);
    EXPECT_EQ(plan.after.rcx, 0xFFFFFFFFu);
    EXPECT_EQ(plan.after.rax, 0u);
    EXPECT_EQ(plan.after.rdx, 0u);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_ERR));
    EXPECT_EQ(std::memcmp(&t->tcontext().regs().r64, &before, sizeof before), 0);
}

// The thread's evaluate, modify and condition reach the host's evaluator on its own thread; an
// evaluation without a call answers at once.
TEST_F(FuncCallTest, ThreadEntriesReachTheEvaluator) {
    prepare();
    script->onEvaluateExpr = [](dbeval32::DbEval32ClntOps*, const char* expr) -> const char* {
        return std::strcmp(expr, "@_dbk_fcall_wrapper") == 0 ? "" : "value";
    };
    EXPECT_EQ(uint32_t(evaluate("x")), 0u);
    EXPECT_STREQ(result, "value");
    // No wrapper was found: it is looked up again at the next evaluation.
    EXPECT_EQ(host->fCallWrapperAddr(), 0u);
    char out[32] = {};
    int32_t rc = -1;
    char value[] = "7";
    EXPECT_EQ(uint32_t(t->modify(value, out, sizeof out, &rc)), 0u);
    EXPECT_STREQ(out, "7");
    EXPECT_EQ(rc, 0);
    char cond[] = "c";
    rc = -1;
    EXPECT_EQ(uint32_t(t->evalCondition(cond, out, sizeof out, &rc)), 0u);
    EXPECT_STREQ(out, "bad condition");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(logged("evaluate @_dbk_fcall_wrapper"), 1);
    EXPECT_EQ(logged("evaluate x"), 1);
    EXPECT_EQ(logged("modify 7"), 1);
    EXPECT_EQ(logged("evalCondition c"), 1);
    EXPECT_TRUE(client.completions.empty());
}

TEST_F(FuncCallTest, WithoutAHandlerTheCallIsNotMade) {
    prepare();
    w64FCallHndlrMaker() = nullptr;
    plan.rsp = 0x7ff700001000ull;
    HRESULT hr = evaluate("add(2,3)");
    EXPECT_EQ(uint32_t(hr), 0u);
    EXPECT_EQ(plan.callRc, 0);
    EXPECT_FALSE(p->fCallPending());
    EXPECT_EQ(std::memcmp(&t->tcontext().regs().r64, &before, sizeof before), 0);
}

// The stand-in evaluator's calls of a real debuggee's exported functions with integer arguments,
// made exactly by the evaluator's call protocol: registers for the first four, a stack block for
// the rest.
struct RealCall {
    int callRc = -2;
    regs64 after{};
    int startCalls = 0;
};
RealCall realCall;

const char* realHook(dbeval32::DbEval32ClntOps* ops, const char* expr) {
    static char text[64];
    dbeval32::STabIndx found = -1;
    if (std::strcmp(expr, "@_dbk_fcall_wrapper") == 0) {
        dbeval32::ADDRESS w = ops->lookupSymbolAddress(-1, "_dbk_fcall_wrapper", &found);
        std::snprintf(text, sizeof text, "$%llx", static_cast<unsigned long long>(w));
        return text;
    }
    std::string e(expr);
    size_t open = e.find('(');
    std::string name = e.substr(0, open);
    std::vector<uint64_t> args;
    for (size_t at = open + 1; at < e.size() && e[at] != ')';) {
        args.push_back(std::strtoull(e.c_str() + at, nullptr, 10));
        size_t comma = e.find(',', at);
        at = comma == std::string::npos ? e.size() : comma + 1;
    }
    dbeval32::ADDRESS target = ops->lookupSymbolAddress(-1, name.c_str(), &found);
    ++realCall.startCalls;
    if (!target || !ops->startFuncCall()) return "no call";
    dbeval32::ADDRESS mark = ops->reserveStackSpace(0);
    dbeval32::REGISTERS r;
    ops->getRegisters(&r);
    r.r64.rip = target;
    uint64_t* regArgs[] = {&r.r64.rcx, &r.r64.rdx, &r.r64.r8, &r.r64.r9};
    for (size_t i = 0; i < args.size() && i < 4; ++i) *regArgs[i] = args[i];
    r.r64.rdi = 0;
    if (args.size() > 4) {
        std::vector<uint64_t> block{args.size() - 4};
        for (size_t i = args.size(); i-- > 4;) block.push_back(args[i]);
        const unsigned size = unsigned(block.size() * 8);
        dbeval32::ADDRESS at = ops->reserveStackSpace(size) - size;
        ops->setDebugMem(at, block.data(), size);
        r.r64.rdi = at;
    }
    ops->setRegisters(&r);
    realCall.callRc = ops->callFunction(0);
    ops->getRegisters(&r);
    realCall.after = r.r64;
    ops->releaseStackSpace(mark);
    ops->doneFuncCall();
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(r.r64.rax));
    return text;
}

// A real debuggee under the real server, in this program: calls of its functions through its
// wrapper, completed by the kernel's own function-call and run handlers.
class RealFuncCallTest : public EvalHostTest {
protected:
    void SetUp() override {
        EvalHostTest::SetUp();
        w64FCallHndlrMaker() = savedFCallMaker;
        realCall = RealCall{};
        script->onEvaluateExpr = realHook;
        preLoad.threadOps = &threadClient;
        session = new IBrevkern64((binDir() + "brevkern64.dll").c_str());
        IBrevkern64::moduleHandle = GetModuleHandleA(nullptr);
        ASSERT_TRUE(session->internalStart(&client, DbkEventSync_t(0), nullptr).isOk());
        std::string path = binDir() + "dbgee_fcall.exe";
        ASSERT_EQ(uint32_t(session->createProcess(&id, &preLoad, 0, path.data(), nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, DbkDebugAs_WIN64_NATIVE)),
                  0u);
    }
    void TearDown() override {
        if (W64Proc* p = proc(id)) {
            p->terminate(FALSE);
            pumpUntil([&] { return std::count(log.begin(), log.end(), "ntfyProcGone") > 0; });
        }
        EvalHostTest::TearDown();
    }
    template <class Done>
    bool pumpUntil(Done done) {
        DWORD t0 = GetTickCount();
        while (!done()) {
            if (GetTickCount() - t0 > 60000) return false;
            BOOL waiting = FALSE;
            session->waitForNextCallback(500, &waiting);
            if (waiting) session->processEvents();
        }
        return true;
    }
    size_t stops() {
        return size_t(std::count(log.begin(), log.end(), "ntfyThread " + std::to_string(DbkThreadEv_STOP)));
    }
    // Evaluates in the stopped thread and waits for the deferred result.
    std::string call(W64Thread* t, const char* expr, DbkErrInfo* info = nullptr) {
        char e[64], result[64] = {}, type[32] = {};
        std::snprintf(e, sizeof e, "%s", expr);
        int32_t canModify = 0, size = 0, rc = -1;
        DbkProcAddr_t addr{};
        size_t before = client.completions.size();
        HRESULT hr = t->evaluate(e, result, sizeof result, &canModify, 0, CodePos{0, 0, 0}, nullptr, &addr, &size, type,
                                 sizeof type, &rc);
        if (((uint32_t(hr) >> 30) & 3u) != 1u) return std::string("not deferred: ") + result;
        if (!pumpUntil([&] { return client.completions.size() > before; })) return "no completion";
        if (info) *info = client.completions.back();
        const char* text = client.completions.back().errInfo.evalResultInfo.resultStr;
        return text ? text : "";
    }
    ThreadClient threadClient{log};
};

// A breakpoint client that would stop at every hit, counting the times it is asked.
class StoppingBkPtClient : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 1; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* shouldStop) override {
        ++asked;
        *shouldStop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    int asked = 0;
};

TEST_F(RealFuncCallTest, CallsThroughThePatchedWrapper) {
    ASSERT_TRUE(pumpUntil([&] { return stops() > 0 || std::count(log.begin(), log.end(), "ntfyProcGone") > 0; }));
    ASSERT_EQ(stops(), 1u);
    W64Proc* p = proc(id);
    ASSERT_NE(p, nullptr);
    W64Eval32* host = ostrelHost(p);
    ASSERT_NE(host, nullptr);
    auto* t = dynamic_cast<W64Thread*>(p->initThread);
    ASSERT_NE(t, nullptr);
    t->setEvaluator(static_cast<IDbkEvaluator*>(host));
    const regs64 before = t->tcontext().regs().r64;

    EXPECT_EQ(call(t, "add(2,3)"), "5");
    EXPECT_EQ(realCall.callRc, 1);
    EXPECT_EQ(realCall.after.rcx, 0u);
    ASSERT_NE(host->fCallWrapperAddr(), 0u);
    EXPECT_EQ(host->fillStart1, host->fCallWrapperAddr() + 7 + 8);
    EXPECT_EQ(host->callSiteRetAddr, host->fillStart1 + 3);
    EXPECT_EQ(host->catchAddr, host->fillStart2);
    int32_t mask = 0;
    t->whyStoppedMask(&mask);
    EXPECT_EQ(mask, int32_t(DbkTStop_FCALL_RETURN));
    const regs64& now = t->tcontext().regs().r64;
    EXPECT_EQ(now.rip, before.rip);
    EXPECT_EQ(now.rsp, before.rsp);
    EXPECT_EQ(now.rsi, before.rsi);
    EXPECT_EQ(now.rdi, before.rdi);

    // Six integer arguments arrive in their order; the wrapper stays patched once.
    t->setEvaluator(static_cast<IDbkEvaluator*>(host));
    EXPECT_EQ(call(t, "order6(1,2,3,4,5,6)"), "123456");
    uint8_t patch1[4] = {}, patch2 = 0;
    int32_t n = 0;
    p->getMem(host->fillStart1, 4, patch1, &n);
    EXPECT_EQ(std::vector<uint8_t>(patch1, patch1 + 4), (std::vector<uint8_t>{0x48, 0xFF, 0xD6, 0x90}));
    p->getMem(host->fillStart2, 1, &patch2, &n);
    EXPECT_EQ(patch2, 0x90);

    // A callee that raises ends on the catch path: the call was aborted.
    t->setEvaluator(static_cast<IDbkEvaluator*>(host));
    DbkErrInfo info{};
    call(t, "raiser()", &info);
    EXPECT_EQ(realCall.callRc, 0);
    EXPECT_EQ(realCall.after.rcx, 0xFFFFFFFFu);
    EXPECT_EQ(realCall.after.rax, 0u);
    EXPECT_EQ(realCall.after.rdx, 0u);
    EXPECT_EQ(info.errVal, uint32_t(DbkRet_ERR));
    EXPECT_EQ(t->tcontext().regs().r64.rip, before.rip);

    // The debuggee goes on after the calls as if none had been made.
    t->setEvaluator(static_cast<IDbkEvaluator*>(host));
    EXPECT_EQ(call(t, "add(40,2)"), "42");

    // A breakpoint inside the called function is passed over while the evaluator's call runs: the
    // client is not asked, the thread steps off the int3, which stays in memory, and the call
    // completes with only its own return stop. (One real server per program: this joins the test
    // above.)
    dbeval32::STabIndx found = -1;
    const uint64_t addAt = host->lookupSymbolAddress(-1, "add", &found);
    ASSERT_NE(addAt, 0u);

    StoppingBkPtClient bkClient;
    auto* bk = new W64ExecBkPtHndlr(*p, nullptr, &bkClient, DbkTStop_AT_BP);
    ASSERT_TRUE(bk->addAddr(addAt));
    p->getEvHndlrMgr().addHndlr(bk);
    ASSERT_EQ(bk->state, EvHndlrState_ACTIVE);

    for (const char* expr : {"add(2,3)", "add(40,2)"}) {
        t->setEvaluator(static_cast<IDbkEvaluator*>(host));
        const size_t stopsBefore = stops();
        EXPECT_EQ(call(t, expr), expr[4] == '2' ? "5" : "42") << expr;
        EXPECT_EQ(realCall.callRc, 1) << expr;
        EXPECT_EQ(stops(), stopsBefore + 1) << expr;
        t->whyStoppedMask(&mask);
        EXPECT_EQ(mask, int32_t(DbkTStop_FCALL_RETURN)) << expr;
        uint8_t raw = 0;
        int32_t n = 0;
        int osErr = 0;
        ASSERT_TRUE(p->readMemoryNoPatch(addAt, 1, &raw, &n, osErr));
        EXPECT_EQ(raw, 0xCC) << expr;
    }
    EXPECT_EQ(bkClient.asked, 0);
}

}  // namespace
