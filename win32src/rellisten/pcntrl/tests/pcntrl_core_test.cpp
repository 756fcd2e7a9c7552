// The process-control core served in process: commands in, replies and posted events out, over
// stand-in runtime objects.
#include <gtest/gtest.h>

#include <memory>

#include "AssertCapture.h"
#include "FakeRuntime.h"
#include "MemoryStream.h"
#include "PCSAppDom.h"
#include "PCSFuncBkPt.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

struct PostedEvent {
    uint32_t kind, dbkPId;
    uintptr_t clientData;
    size_t replyBytesBefore;
};

class CoreUnderTest : public WMCPcntrlSrv {
public:
    CoreUnderTest() : WMCPcntrlSrv(8) {
        stream = new MemoryStream;
        channel.stream = stream;
        pcntrlSrv = this;
    }
    void run() override {}
    bool postMsg(uint32_t kind, uint32_t pid, uint32_t, uint32_t, void* data) override {
        posted.push_back({kind, pid, uintptr_t(data), stream->written.size()});
        return true;
    }
    void mkWaitHandleVec() override { ++waitVecBuilds; }

    // Sends one command and answers the reply the core wrote (none for no reply).
    std::unique_ptr<WMCPCntrlReply> send(WMCPCntrlCmd& cmd) {
        auto* out = new MemoryStream;
        WMCPCntrlEndPoint client(out);
        cmd.put(client);
        stream->addChunk(out->written);
        stream->written.clear();
        serveCommand();
        lastReply = stream->written;
        if (lastReply.empty()) return nullptr;
        auto* in = new MemoryStream;
        in->addChunk(lastReply);
        replyEnd = std::make_unique<WMCPCntrlEndPoint>(in);
        uint32_t code = 0;
        if (!replyEnd->getU32(code)) return nullptr;
        std::unique_ptr<WMCPCntrlReply> r(WMCPCntrlReply::create(code));
        if (!r || !r->readRest(*replyEnd)) return nullptr;
        return r;
    }

    // Sends words as they are, for codes no client sends.
    void sendWords(std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> bytes;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
        stream->addChunk(bytes);
        stream->written.clear();
        serveCommand();
        lastReply = stream->written;
    }

    MemoryStream* stream;
    std::vector<PostedEvent> posted;
    std::vector<uint8_t> lastReply;
    std::unique_ptr<WMCPCntrlEndPoint> replyEnd;
    int waitVecBuilds = 0;
};

constexpr uint32_t invalidRequest = 0xE0000009;

// One debuggee of the stand-in runtime: "Calc.exe" with "Lib.dll" in domain 1, and a thread.
class CoreWithDebuggee : public testing::Test {
protected:
    void SetUp() override {
        srv.corDbg = &corDbg;
        corDbg.processes[4242] = &process;
        state = pcsNew<PCSProcState>(4242u, HANDLE(nullptr), 7u, nullptr, &process);
        srv.procList.append(state);
        state->addAppDom(&domain);
        calcImport().typeRefs[0x01000005] = {0x23000001, L"System.Exception"};
        calcImport().typeRefs[0x01000006] = {0x23000002, L"Lib.Util"};
        calcImport().typeRefs[0x01000007] = {0x01000006, L"Mode"};
        calcImport().memberRefs[0x0A000003] = {0x01000006, L"Twice", {0x00, 0x01, 0x08, 0x08}};
        calcImport().fields[0x04000001] = {0x02000002, 0x10};
        calc = state->addModule(&calcModule, 1);
        lib = state->addModule(&libModule, 1);
    }
    // The debuggees' states go first: they release the stand-ins they hold.
    void TearDown() override {
        srv.procList.clear();
        pcntrlSrv = nullptr;
    }
    FakeImport& calcImport() { return calcModule.import; }
    // A stand-in that lives as long as the test's debuggees.
    template <class T, class... A>
    T& keep(A&&... args) {
        auto p = std::make_shared<T>(std::forward<A>(args)...);
        kept.push_back(p);
        return *p;
    }

    std::vector<std::shared_ptr<void>> kept;
    FakeLog log;
    CoreUnderTest srv;
    FakeCorDebug corDbg;
    FakeProcess process{log};
    FakeAppDomain domain{1, L"Calc.exe"};
    FakeModule calcModule{log, domain, L"C:\\app\\Calc.exe", 0x400000};
    FakeModule libModule{log, domain, L"C:\\app\\Lib.dll", 0x10000000};
    PCSProcState* state = nullptr;
    PCSModule* calc = nullptr;
    PCSModule* lib = nullptr;
};

TEST(CoreCommandLoop, InitStoresTheWindowAndAnswersWithFourWords) {
    CoreUnderTest srv;
    CmdWords init(PCS_INIT, 0, {0x1234});
    auto r = srv.send(init);
    ASSERT_TRUE(r);
    EXPECT_EQ(srv.lastReply, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(srv.syncHWnd, reinterpret_cast<HWND>(uintptr_t(0x1234)));
}

// Codes that are no command end the worker through the assertion report, and nothing is answered.
TEST(CoreCommandLoop, CodesThatAreNoCommandEndTheWorkerWithoutReply) {
    for (uint32_t code : {0u, 22u, 26u, 38u, 43u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        CoreUnderTest srv;
        AssertCapture capture;
        capture.answer = DbkMsgBtn_NO;
        srv.sendWords({code, 1});
        EXPECT_EQ(capture.conditions(), std::vector<std::string>{"dispatch: unrecognized command op"});
        ASSERT_EQ(capture.exitCodes.size(), 1u);
        EXPECT_GT(capture.exitCodes[0], 0);
        EXPECT_TRUE(srv.lastReply.empty());
    }
}

TEST(CoreCommandLoop, ContinueOfAnUnknownProcessIsRefusedAndStillReleasesTheCallback) {
    CoreUnderTest srv;
    ResetEvent(srv.corEventHandled);
    CmdContinue cont(99);
    auto r = srv.send(cont);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rc.hr(), invalidRequest);
    EXPECT_EQ(WaitForSingleObject(srv.corEventHandled, 0), WAIT_OBJECT_0);
}

// Commands whose work is not built are read whole and refused without payload; the next
// command is served.
TEST(CoreCommandLoop, CommandsNotServedAreRefusedWithoutPayload) {
    CoreUnderTest srv;
    std::vector<std::unique_ptr<WMCPCntrlCmd>> cmds;
    cmds.emplace_back(new CmdProcStart(3));
    cmds.emplace_back(new CmdNoFields(PCS_ENUM_PROCS));
    cmds.emplace_back(new CmdWords(PCS_THREAD_GET_STACK, 3, {5}));
    cmds.emplace_back(new CmdWords(PCS_CLASS_GET_FIELD_VAL, 3, {1, 2, 3, 4, 5, 6, 7}));
    cmds.emplace_back(new CmdThreadCreateStepper(3));
    for (auto& c : cmds) {
        SCOPED_TRACE(pcsCmdStr(int(c->code)));
        auto r = srv.send(*c);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->code, c->code);
        EXPECT_EQ(r->rc.hr(), invalidRequest);
        if (!r->alwaysPayload()) {
            EXPECT_EQ(srv.lastReply.size(), 16u);
        }
        EXPECT_EQ(srv.stream->waiting(), 0u);
    }
    CmdWords init(PCS_INIT, 0, {1});
    EXPECT_TRUE(srv.send(init));
}

TEST_F(CoreWithDebuggee, StopPostsStopCompletedBeforeItsReply) {
    struct Case {
        HRESULT stop;
        uintptr_t posted;
    };
    for (Case c : {Case{S_OK, 1}, Case{E_FAIL, 0}}) {
        srv.posted.clear();
        process.stopResult = c.stop;
        CmdNoFields stop(PCS_PROC_STOP, 7);
        auto r = srv.send(stop);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), 0u);
        ASSERT_EQ(srv.posted.size(), 1u);
        EXPECT_EQ(srv.posted[0].kind, uint32_t(WMCOsEv_STOP_COMPLETED));
        EXPECT_EQ(srv.posted[0].dbkPId, 7u);
        EXPECT_EQ(srv.posted[0].clientData, c.posted);
        EXPECT_EQ(srv.posted[0].replyBytesBefore, 0u);
    }
    CmdNoFields unknown(PCS_PROC_STOP, 8);
    EXPECT_EQ(srv.send(unknown)->rc.hr(), invalidRequest);
}

TEST_F(CoreWithDebuggee, TerminateAsksTheRuntimeAndEndsTheProcessItselfWhenThatFails) {
    CmdNoFields term(PCS_PROC_TERMINATE, 7);
    EXPECT_EQ(srv.send(term)->rc.hr(), 0u);
    EXPECT_TRUE(log.has("Terminate 0xABADCAFE"));
    EXPECT_EQ(srv.procList.first(), state);  // it goes when the runtime reports the exit

    // A real process, held suspended, stands for the debuggee.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    char cmdLine[] = "child --gtest_list_tests";
    ASSERT_TRUE(CreateProcessA(self, cmdLine, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
    state->processHandle = pi.hProcess;
    process.terminateResult = E_FAIL;
    EXPECT_EQ(srv.send(term)->rc.hr(), 0u);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 66u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    state->processHandle = nullptr;

    CmdNoFields unknown(PCS_PROC_TERMINATE, 8);
    EXPECT_EQ(srv.send(unknown)->rc.hr(), invalidRequest);
}

TEST_F(CoreWithDebuggee, DetachLeavesEverythingWhenTheStopFailsAndDropsTheStateWhenItWorks) {
    process.stopResult = E_FAIL;
    ResetEvent(srv.corEventHandled);
    CmdNoFields detach(PCS_PROC_DETACH, 7);
    EXPECT_EQ(srv.send(detach)->rc.hr(), invalidRequest);
    EXPECT_EQ(srv.findProc(7), state);
    EXPECT_EQ(WaitForSingleObject(srv.corEventHandled, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(log.has("Detach"));

    process.stopResult = S_OK;
    int builds = srv.waitVecBuilds;
    EXPECT_EQ(srv.send(detach)->rc.hr(), 0u);
    EXPECT_EQ(srv.findProc(7), nullptr);
    EXPECT_TRUE(log.has("Detach"));
    EXPECT_EQ(srv.waitVecBuilds, builds + 1);
    EXPECT_EQ(WaitForSingleObject(srv.corEventHandled, 0), WAIT_OBJECT_0);
    EXPECT_EQ(srv.send(detach)->rc.hr(), invalidRequest);
}

TEST_F(CoreWithDebuggee, ReferencesResolveToNamesNestedNamesAndMemberSignatures) {
    struct Case {
        uint32_t token;
        const char* name;
        uint32_t parent;
        std::vector<uint8_t> sig;
    };
    const Case cases[] = {
        {0x01000005, "System.Exception", 0, {}},
        {0x01000007, "Lib.Util.Mode", 0, {}},
        {0x0A000003, "Twice", 0x01000006, {0x00, 0x01, 0x08, 0x08}},
        {0x06000001, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        CmdWords cmd(PCS_MODULE_RESOLVE_TYPEREF, 7, {uint32_t(calc->modId), c.token});
        auto r = srv.send(cmd);
        ASSERT_TRUE(r);
        auto& res = static_cast<WMCResolveReply&>(*r);
        EXPECT_EQ(res.rc.hr(), 0u);
        EXPECT_STREQ(res.modName ? res.modName : "", c.name ? c.name : "");
        EXPECT_EQ(res.token, c.parent);
        ASSERT_EQ(size_t(res.sig.size), c.sig.size());
        if (!c.sig.empty()) {
            EXPECT_EQ(std::memcmp(res.sig.data, c.sig.data(), c.sig.size()), 0);
        }
    }
    CmdWords unknownRef(PCS_MODULE_RESOLVE_TYPEREF, 7, {uint32_t(calc->modId), 0x01000099});
    EXPECT_EQ(srv.send(unknownRef)->rc.hr(), invalidRequest);
    CmdWords unknownModule(PCS_MODULE_RESOLVE_TYPEREF, 7, {99, 0x01000005});
    EXPECT_EQ(srv.send(unknownModule)->rc.hr(), invalidRequest);
}

TEST_F(CoreWithDebuggee, FieldAttributesOnlyForFieldTokens) {
    CmdWords field(PCS_GET_FIELD_ATTR, 7, {uint32_t(calc->modId), 0x04000001});
    auto r = srv.send(field);
    ASSERT_TRUE(r);
    auto& attr = static_cast<WMCFieldAttrReply&>(*r);
    EXPECT_EQ(attr.rc.hr(), 0u);
    EXPECT_EQ(attr.classTok, 0x02000002u);
    EXPECT_EQ(attr.attrs & 0x10, 0x10u);
    CmdWords method(PCS_GET_FIELD_ATTR, 7, {uint32_t(calc->modId), 0x06000001});
    EXPECT_EQ(srv.send(method)->rc.hr(), invalidRequest);
    CmdWords goneProcess(PCS_GET_FIELD_ATTR, 99, {uint32_t(calc->modId), 0x04000001});
    EXPECT_EQ(srv.send(goneProcess)->rc.hr(), invalidRequest);
}

TEST_F(CoreWithDebuggee, ModulePathTellsDynamicModulesByNameToo) {
    auto& unknownName = keep<FakeModule>(log, domain, L"<unknown>", 0x20000000);
    PCSModule* dyn = state->addModule(&unknownName, 1);
    struct Case {
        PCSModule* module;
        const char* name;
        uint32_t dynamic, base;
    };
    for (Case c : {Case{calc, "C:\\app\\Calc.exe", 0, 0x400000}, Case{dyn, "<unknown>", 1, 0x20000000}}) {
        CmdWords cmd(PCS_MODULE_PATH, 7, {uint32_t(c.module->modId)});
        auto r = srv.send(cmd);
        ASSERT_TRUE(r);
        auto& path = static_cast<WMCPathReply&>(*r);
        EXPECT_STREQ(path.path, c.name);
        EXPECT_EQ(path.words[0], c.dynamic);
        EXPECT_EQ(path.words[1], c.base);
    }
    EXPECT_TRUE(log.has("EnableJITDebugging 1 0"));
}

TEST_F(CoreWithDebuggee, AppDomainInfoAnswersAnUnknownDomainWithCreateError) {
    CmdWords known(PCS_APP_DOM_INFO, 7, {1});
    auto r = srv.send(known);
    ASSERT_TRUE(r);
    EXPECT_STREQ(static_cast<WMCAppDomReply&>(*r).name, "Calc.exe");
    EXPECT_EQ(static_cast<WMCAppDomReply&>(*r).id, 1u);
    CmdWords unknown(PCS_APP_DOM_INFO, 7, {2});
    EXPECT_EQ(srv.send(unknown)->rc.hr(), 0xE0000001u);
}

TEST_F(CoreWithDebuggee, FunctionBreakpointsGetServerWideIdsAndFailuresAreInvalidBreakpoint) {
    calcModule.function(0x06000002);  // Add
    CmdProcFuncBkPt set(7);
    set.modId = uint32_t(calc->modId);
    set.funcTok = 0x06000002;
    set.offset = 0;
    set.set = true;
    set.il = true;
    auto r = srv.send(set);
    EXPECT_EQ(r->rc.hr(), 0u);
    EXPECT_EQ(r->val1, 1u);
    EXPECT_TRUE(log.has("CreateBreakpoint 0"));

    CmdProcFuncBkPt bad = set;
    bad.funcTok = 0x06000077;
    EXPECT_EQ(srv.send(bad)->rc.hr(), 0xE000001Fu);

    for (uint32_t pid : {7u, 99u}) {
        CmdProcFuncBkPt unknown = set;
        unknown.dbkProcId = pid;
        unknown.modId = 99;
        auto u = srv.send(unknown);
        EXPECT_EQ(u->rc.hr(), 0u);
        EXPECT_EQ(u->val1, 0u);
    }

    CmdProcFuncBkPt del = set;
    del.set = false;
    del.bkptId = 1;
    EXPECT_EQ(srv.send(del)->rc.hr(), 0u);
    EXPECT_TRUE(log.has("Activate 0"));
    EXPECT_EQ(state->findFuncBkPt(1), nullptr);
    EXPECT_EQ(srv.send(set)->val1, 2u);
}

TEST_F(CoreWithDebuggee, ValueCacheIdsSerialsBindingAndEvaluations) {
    auto& cache = state->valICache;
    EXPECT_EQ(cache.currSerial, 1);
    auto& a = keep<FakeValue>(log);
    auto& b = keep<FakeValue>(log);
    auto& c = keep<FakeValue>(log);
    auto& d = keep<FakeValue>(log);
    EXPECT_EQ(state->addValI(&a, nullptr), 1);
    EXPECT_EQ(state->addValI(&b, nullptr), 2);
    EXPECT_TRUE(cache.bindValI(1));
    EXPECT_TRUE(log.has("CreateHandle 1"));
    cache.emptyCache(false);
    EXPECT_EQ(cache.currSerial, 2);
    EXPECT_NE(cache.find(1), nullptr);
    EXPECT_EQ(cache.find(2), nullptr);
    EXPECT_EQ(state->addValI(&c, nullptr), 2);  // 1 is still bound

    // A command naming a value that is gone is refused; the next command is served.
    CmdWords dims(PCS_ARRAY_GET_DIMS, 7, {2});
    state->delValI(2);
    EXPECT_EQ(srv.send(dims)->rc.hr(), invalidRequest);
    CmdWords init(PCS_INIT, 0, {1});
    EXPECT_EQ(srv.send(init)->rc.hr(), 0u);

    // An evaluation's values go with it, and only those.
    auto& thread = keep<FakeThread>(log, 501);
    thread.AddRef();
    PCSThread* t = state->addThread(&thread);
    PCSThreadFEval* fe = t->newFEval();
    int32_t inEval = state->addValI(&d, fe);
    int32_t outside = state->addValI(&b, nullptr);
    t->fEvals.unlink(fe);
    pcsDelete(fe);
    EXPECT_EQ(cache.find(inEval), nullptr);
    EXPECT_NE(cache.find(outside), nullptr);
    EXPECT_NE(cache.find(1), nullptr);
    EXPECT_TRUE(log.has("Abort"));

    cache.emptyCache(true);
    EXPECT_EQ(cache.find(1), nullptr);
    EXPECT_TRUE(log.has("Dispose"));
}

TEST_F(CoreWithDebuggee, TheValueIndexDoublesWhenAnInsertionFindsTwentyThreeBucketsInUse) {
    for (int i = 0; i < 23; ++i) {
        state->addValI(&keep<FakeValue>(log), nullptr);
        EXPECT_EQ(state->valICache.index.bucketCount(), 30u) << i;
    }
    state->addValI(&keep<FakeValue>(log), nullptr);
    EXPECT_EQ(state->valICache.index.bucketCount(), 60u);
}

TEST_F(CoreWithDebuggee, ThreadNumbersReuseTheLowestFreeNumber) {
    auto& t1 = keep<FakeThread>(log, 11);
    auto& t2 = keep<FakeThread>(log, 12);
    auto& t3 = keep<FakeThread>(log, 13);
    auto& t4 = keep<FakeThread>(log, 14);
    for (FakeThread* t : {&t1, &t2, &t3, &t4}) t->AddRef();
    PCSThread* a = state->addThread(&t1);
    PCSThread* b = state->addThread(&t2);
    PCSThread* c = state->addThread(&t3);
    EXPECT_EQ(a->dbkTid, 1);
    EXPECT_EQ(b->dbkTid, 2);
    EXPECT_EQ(c->dbkTid, 3);
    state->delThread(b);
    EXPECT_EQ(state->addThread(&t4)->dbkTid, 2);
    EXPECT_EQ(srv.findProcOfThread(14), state);
    EXPECT_EQ(srv.findProcOfThread(12), nullptr);
}

// Thread numbers must fit ten bits: the 1024th live thread ends the debuggee instead.
TEST_F(CoreWithDebuggee, TheThousandAndTwentyFourthLiveThreadTerminatesTheDebuggee) {
    for (DWORD i = 1; i <= 1023; ++i) {
        auto& t = keep<FakeThread>(log, 1000 + i);
        t.AddRef();
        ASSERT_NE(state->addThread(&t), nullptr) << i;
    }
    EXPECT_FALSE(log.has("Terminate 0xABADCAFE"));
    auto& extra = keep<FakeThread>(log, 5000);
    EXPECT_EQ(state->addThread(&extra), nullptr);
    EXPECT_TRUE(log.has("Terminate 0xABADCAFE"));
    EXPECT_EQ(state->threadCount, 1023);
}

// A debuggee the runtime has not reported yet has nothing to stop or detach.
TEST_F(CoreWithDebuggee, StopAndDetachOfADebuggeeWithoutRuntimeProcessAreRefused) {
    auto* early = pcsNew<PCSProcState>(4444u, HANDLE(nullptr), 9u, nullptr, nullptr);
    srv.procList.append(early);
    for (uint32_t code : {uint32_t(PCS_PROC_STOP), uint32_t(PCS_PROC_DETACH)}) {
        CmdNoFields cmd(code, 9);
        EXPECT_EQ(srv.send(cmd)->rc.hr(), invalidRequest) << code;
    }
    EXPECT_TRUE(srv.posted.empty());
    EXPECT_EQ(srv.findProc(9), early);
}

TEST_F(CoreWithDebuggee, StepperMasksAndIdsAcrossProcesses) {
    auto& thread = keep<FakeThread>(log, 21);
    thread.AddRef();
    PCSThread* t = state->addThread(&thread);
    PCSThreadStepper* src = t->newStepper(true);
    EXPECT_EQ(log.calls.size() >= 3, true);
    EXPECT_TRUE(log.has("SetJMC 1"));
    EXPECT_TRUE(log.has("SetUnmappedStopMask 0"));
    EXPECT_TRUE(log.has("SetInterceptMask 0"));
    log.calls.clear();
    PCSThreadStepper* instr = t->newStepper(false);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"SetUnmappedStopMask 15", "SetInterceptMask 65535"}));

    auto& other = keep<FakeProcess>(log);
    auto* second = pcsNew<PCSProcState>(4343u, HANDLE(nullptr), 8u, nullptr, &other);
    srv.procList.append(second);
    auto& thread2 = keep<FakeThread>(log, 31);
    thread2.AddRef();
    PCSThreadStepper* third = second->addThread(&thread2)->newStepper(false);
    EXPECT_EQ(src->id, 1);
    EXPECT_EQ(instr->id, 2);
    EXPECT_EQ(third->id, 3);
}

TEST_F(CoreWithDebuggee, StackScanTakesEachFrameOnceAcrossChains) {
    FakeFunction& f = calcModule.function(0x06000003);
    auto& f0 = keep<FakeFrame>("f0", &f);
    auto& f1 = keep<FakeFrame>("f1", &f);
    auto& g0 = keep<FakeFrame>("g0", &f);
    f0.caller = &f1;
    f0.ilOffset = 10;
    f1.ilOffset = 11;
    g0.ilOffset = 12;
    auto& c0 = keep<FakeChain>();
    auto& c1 = keep<FakeChain>();
    auto& c2 = keep<FakeChain>();
    c0.active = &f0;
    c0.caller = &c1;
    c1.caller = &c2;
    c2.active = &g0;
    auto& thread = keep<FakeThread>(log, 41);
    thread.AddRef();
    thread.chain = &c0;
    thread.frame = &f0;
    PCSThread* t = state->addThread(&thread);
    t->scanStack();
    ASSERT_EQ(t->nFrameItems(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t->frameItem(i)->frameNum, i);
        EXPECT_EQ(t->frameItem(i)->ilOff, uint32_t(10 + i));
        EXPECT_EQ(t->frameItem(i)->isM, 1);
        EXPECT_EQ(t->frameItem(i)->modId, calc->modId);
    }
    t->clearFrameItems();
    EXPECT_EQ(t->nFrameItems(), 0);
}

TEST_F(CoreWithDebuggee, ModulesHeldInMemoryAreFoundByMvid) {
    auto& inMemory = keep<FakeModule>(log, domain, L"Dyn.dll", 0);
    inMemory.import.mvid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 0x78, 0x56, 0x34, 0x12}};
    PCSModule* m = state->addModule(&inMemory, 1);
    EXPECT_EQ(m->baseAddr, 0x12345678u);
    EXPECT_EQ(state->findModuleByInterface(&inMemory, 1), m);
    EXPECT_EQ(state->findModuleByInterface(&libModule, 1), lib);
    EXPECT_EQ(state->findModuleByInterface(&inMemory, 2), nullptr);
}

// Symbols: the newer binder's search policy only with a path; documents once each by name; the
// first document with a known extension sets the language; Just-My-Code for the whole module.
TEST_F(CoreWithDebuggee, SymbolsAreReadWithThePolicyTheBinderAndPathAllow) {
    struct Case {
        bool newBinder;
        const char* path;
        const char* expectedCall;
    };
    const Case cases[] = {{true, "C:\\syms", "GetReaderForFile2 12"},
                          {true, "", "GetReaderForFile"},
                          {false, "C:\\syms", "GetReaderForFile"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedCall);
        auto& reader = keep<FakeReader>(log);
        for (const wchar_t* url : {L"a.txt", L"B.CS", L"a.txt", L"c.pas"})
            reader.docs.push_back(std::make_unique<FakeDocument>(url));
        auto& binder = keep<FakeBinder>(log, reader, c.newBinder);
        srv.symBinder = &binder;
        srv.binderIsNew = c.newBinder;
        auto& mod = keep<FakeModule>(log, domain, L"Calc2.exe", 0x500000 + 0x10000 * (&c - cases));
        PCSModule* m = state->addModule(&mod, 1);
        log.calls.clear();
        m->readSyms(c.path);
        EXPECT_TRUE(log.has(c.expectedCall));
        EXPECT_EQ(m->language, int32_t(PCSModule::langCSharp));
        EXPECT_EQ(m->pdbPath, "C:\\app\\Calc.pdb");
        ASSERT_EQ(m->docs.nElem(), 3);
        EXPECT_EQ(m->findDocIndex(reader.docs[3].get()), 2);
        EXPECT_TRUE(log.has("SetJMCStatus 1 0"));
    }
    srv.symBinder = nullptr;
}

TEST(ModuleLanguage, TheFirstKnownExtensionDecides) {
    struct Case {
        const char* url;
        int32_t language;
    };
    const Case cases[] = {{"a.txt", 0},    {"B.CS", 2},  {"c:\\src\\unit.pas", 1},
                          {"main.QPR", 1}, {"noext", 0}, {"x.cs.bak", 0}};
    for (const Case& c : cases) EXPECT_EQ(languageOfDocument(c.url), c.language) << c.url;
}

}  // namespace
