// The evaluator host against the stand-in evaluator library: binding, evaluation through the
// evaluation thread (completed at once or deferred over a debuggee function call), the callback
// table and the constant evaluator.
#include <cstring>

#include "EvalFixtures.h"
#include "ImageFixtures.h"
#include "Inspect32.h"
#include "LinkUnit32.h"
#include "PEFile.h"
#include "SrcLines32.h"
#include "W32ConstEval.h"

namespace {
using Calls = std::vector<std::string>;
const CodePos zeroPos{0, 0, 0};

TEST_F(EvalTest, ProcessFormBindsAndStartsTheProcess) {
    auto* e = new TestBackEnd(*p);
    EXPECT_TRUE(e->init());
    EXPECT_EQ(fakeCalls(), (Calls{"init 0", "version", "setCallBacks", "setEvaluatorContext", "startProcess"}));
    EXPECT_EQ(p->stackSources.size(), 1u);
    e->DbkRelease();
    EXPECT_TRUE(p->stackSources.empty());
}

TEST_F(EvalTest, SessionFormBindsWithoutStartingAProcess) {
    auto* e = new W32ConstEval(*s);
    EXPECT_TRUE(e->loadEvaluator());
    EXPECT_EQ(fakeCalls(), (Calls{"init 1", "version"}));
    EXPECT_EQ(e->_evalTy, DbkEval_CONSTANT);
    e->handleProcGone(false);
    EXPECT_EQ(fakeCalls(), (Calls{"destruct"}));
    EXPECT_FALSE(e->bound());
    e->Release();
}

TEST_F(EvalTest, VersionsOfMajorSixAreAcceptedOthersGetNoFurtherCall) {
    struct Case {
        unsigned version;
        bool accepted;
    } cases[] = {{0x60000, true}, {0x6FFFF, true}, {0x50000, false}, {0x70000, false}};
    for (const Case& c : cases) {
        fakeScript().version = c.version;
        auto* e = new W32ConstEval(*s);
        EXPECT_EQ(e->loadEvaluator(), c.accepted) << std::hex << c.version;
        if (c.accepted) {
            EXPECT_EQ(fakeCalls(), (Calls{"init 1", "version"}));
            e->handleProcGone(false);
        } else {
            EXPECT_EQ(fakeCalls(), (Calls{"init 1", "version"})) << std::hex << c.version;
            EXPECT_FALSE(e->bound());
        }
        fakeCalls();
        e->Release();
    }
}

TEST_F(EvalTest, NoHandleOrNoEntryLeavesTheHostUnbound) {
    client.giveModule = false;
    auto* e = new W32ConstEval(*s);
    EXPECT_FALSE(e->loadEvaluator());
    EXPECT_TRUE(fakeCalls().empty());
    e->Release();

    // A module without the entry: the test executable itself.
    class NoEntry : public W32ConstEval {
    public:
        using W32ConstEval::W32ConstEval;
        DbEval32InitProc_t load(DbkHMODULE) override { return nullptr; }
    };
    client.giveModule = true;
    auto* n = new NoEntry(*s);
    EXPECT_FALSE(n->loadEvaluator());
    EXPECT_TRUE(fakeCalls().empty());
    n->Release();
}

TEST_F(EvalTest, EvaluateCopiesPlaceholdersAndResultsCutToTheBuffer) {
    TestBackEnd* e = boundBackEnd();
    struct Case {
        const char* name;
        CodePos pos;
        uint32_t size;
        const char* result;
        bool noState;
        HRESULT hr;
        const char* expected;
    } cases[] = {
        {"position given", {1, 2, 3}, 32, "42", false, EVAL_FAILED, "???"},
        {"position, size 3", {0, 5, 0}, 3, "42", false, EVAL_FAILED, "??"},
        {"position, size 1", {0, 0, 1}, 1, "42", false, EVAL_FAILED, ""},
        {"long result", zeroPos, 5, "abcdefghij", false, S_OK, "abcd"},
        {"size 1 result", zeroPos, 1, "abcdefghij", false, S_OK, ""},
        {"no process state", zeroPos, 32, "42", true, EVAL_FAILED, "???"},
    };
    for (const Case& c : cases) {
        fakeScript().resultText = c.result;
        p->_procState = c.noState ? DbkPState_NONE : DbkPState_MAPPED;
        char buf[32];
        std::memset(buf, 'X', sizeof buf);
        char type[16] = {};
        int32_t canModify = -1, size = -1, rc = -1;
        DbkProcAddr_t addr{};
        HRESULT hr = e->evaluate(t1, const_cast<char*>("x"), buf, c.size, &canModify, 0, &c.pos, nullptr, &addr, &size,
                                 type, sizeof type, &rc);
        EXPECT_EQ(hr, c.hr) << c.name;
        EXPECT_STREQ(buf, c.expected) << c.name;
        if (c.size < sizeof buf) {
            EXPECT_EQ(buf[c.size], 'X') << c.name;
        }
    }
    p->_procState = DbkPState_MAPPED;
    fakeScript().resultText = "42";
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    char type[16] = {};
    int32_t canModify = -1, size = -1, rc = -1;
    DbkProcAddr_t addr{};
    fakeCalls();
    EXPECT_EQ(e->evaluate(t1, const_cast<char*>("y"), buf, 0, &canModify, 0, &zeroPos, nullptr, &addr, &size, type,
                          sizeof type, &rc),
              S_OK);
    EXPECT_EQ(buf[0], 'X');
    EXPECT_STREQ(type, "int");
    EXPECT_EQ(canModify, 1);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(addr.form, uint32_t(DAF_32));
    EXPECT_EQ(addr.u.a32.off, 0x1000u);
    EXPECT_EQ(fakeCalls(), (Calls{"setCallBacks", "setEvaluatorContext", "evaluate y"}));
    EXPECT_EQ(e->_evHndlr, nullptr);
    finish(e);
}

TEST_F(EvalTest, ModifyAndConditionRunOnTheEvaluationThread) {
    TestBackEnd* e = boundBackEnd();
    char buf[16];
    int32_t rc = -1;
    EXPECT_EQ(e->modify(t1, const_cast<char*>("3"), buf, sizeof buf, &rc), S_OK);
    EXPECT_STREQ(buf, "7");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(e->evalCondition(t1, const_cast<char*>("a>b"), buf, 4, &rc), S_OK);
    EXPECT_STREQ(buf, "bad");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(fakeCalls(), (Calls{"setCallBacks", "setEvaluatorContext", "modify 3", "setCallBacks",
                                  "setEvaluatorContext", "evalCondition a>b"}));
    finish(e);
}

// The fake's evaluation calls a debuggee function and reports what the call answered.
const char* callingHook(DbEval32ClntOps* ops) {
    runningSides().fetch_add(1);
    int answer = ops->callFunction(0x401000);
    leaveSide();
    return answer ? "call ok" : "call failed";
}

TEST_F(EvalTest, DeferredEvaluationCompletesOnceWhenTheCallEventArrives) {
    for (bool fails : {false, true}) {
        client.completions.clear();
        client.completionTexts.clear();
        TestBackEnd* e = boundBackEnd();
        e->failCalls = fails;
        FCallHndlr::overlaps = 0;
        fakeScript().onEvaluate = callingHook;
        char buf[32], type[16];
        int32_t canModify = -1, size = -1, rc = -1;
        DbkProcAddr_t addr;
        std::memset(&addr, 0x55, sizeof addr);
        HRESULT hr = e->evaluate(t1, const_cast<char*>("f()"), buf, sizeof buf, &canModify, 1, &zeroPos, nullptr, &addr,
                                 &size, type, sizeof type, &rc);
        uint32_t n = s->deferredApiCounter;
        EXPECT_EQ(uint32_t(hr), 0x60000000u | n);
        EXPECT_STREQ(buf, "???");
        EXPECT_EQ(canModify, 0);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(addr.form, uint32_t(DAF_32));
        EXPECT_EQ(addr.u.a32.off, 0u);

        EXPECT_EQ(uint32_t(e->evaluate(t1, const_cast<char*>("g()"), buf, sizeof buf, &canModify, 1, &zeroPos, nullptr,
                                       &addr, &size, type, sizeof type, &rc)),
                  0xE0000014u);
        EXPECT_STREQ(buf, "???");
        EXPECT_TRUE(client.completions.empty());

        mgr->enqueueEvent(new EvalEvent(callDoneEvent));
        mgr->dispatchEvents();
        ASSERT_EQ(client.completions.size(), 1u);
        const DbkErrInfo& done = client.completions[0];
        EXPECT_EQ(uint32_t(done.errNum), n);
        EXPECT_EQ(done.errInfoTy, uint32_t(DbkErrInfoTy_EVAL_RESULT));
        if (fails) {
            EXPECT_EQ(done.errVal, uint32_t(DbkRet_ERR));
            EXPECT_EQ(done.errCode, uint32_t(DbkErr_EVAL_FAILED));
            EXPECT_EQ(client.completionTexts[0], "call failed");
        } else {
            EXPECT_EQ(done.errVal, uint32_t(DbkRet_OK));
            EXPECT_EQ(client.completionTexts[0], "call ok");
        }
        EXPECT_EQ(e->_evHndlr, nullptr);
        EXPECT_EQ(FCallHndlr::overlaps, 0);

        // Nothing more arrives, and the next evaluation is accepted.
        fakeScript().onEvaluate = nullptr;
        mgr->dispatchEvents();
        EXPECT_EQ(client.completions.size(), 1u);
        EXPECT_EQ(e->evaluate(t1, const_cast<char*>("1"), buf, sizeof buf, &canModify, 1, &zeroPos, nullptr, &addr,
                              &size, type, sizeof type, &rc),
                  S_OK);
        finish(e);
    }
}

TEST_F(EvalTest, RegistersWithoutAThreadAreFilledWithA1) {
    auto* e = new W32ConstEval(*s);
    REGISTERS regs;
    std::memset(&regs, 0, sizeof regs);
    static_cast<DbEval32ClntOps*>(e)->getRegisters(&regs);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&regs);
    for (size_t i = 0; i < 176; ++i) ASSERT_EQ(bytes[i], 0xA1) << i;
    EXPECT_EQ(static_cast<DbEval32ClntOps*>(e)->reserveStackSpace(16), 0xFFEEEEDDu);
    EXPECT_EQ(static_cast<DbEval32ClntOps*>(e)->version(), 0x60000u);
    e->Release();
}

TEST_F(EvalTest, MemoryCallbacksMoveThroughTheProcess) {
    auto* e = new TestBackEnd(*p);
    DbEval32ClntOps* ops = e;
    uint8_t buf[8] = {};
    p->memAvail = 4;
    EXPECT_EQ(ops->getDebugMem(0x2000, buf, 0), 0u);
    ASSERT_EQ(p->reads.size(), 1u);
    EXPECT_EQ(p->reads[0], (std::pair<uint32_t, int32_t>{0x2000, 0}));
    EXPECT_EQ(ops->getDebugMem(0x3000, buf, 8), 4u);
    EXPECT_EQ(buf[3], 0xAB);
    // Without a process nothing moves.
    auto* c = new W32ConstEval(*s);
    EXPECT_EQ(static_cast<DbEval32ClntOps*>(c)->getDebugMem(0x2000, buf, 8), 0u);
    EXPECT_EQ(static_cast<DbEval32ClntOps*>(c)->setDebugMem(0x2000, buf, 8), 0u);
    c->Release();
    e->Release();
}

class SymExe : public TestExe {
public:
    SymExe() : TestExe("c:\\app\\mod.dll", 0x10000000, "mod") {}
    int32_t getNSyms() override { return int32_t(names.size()); }
    const char* getSym(int32_t i) override { return i >= 0 && size_t(i) < names.size() ? names[size_t(i)] : nullptr; }
    uint64_t getSymAddr(const char* name) override {
        for (size_t i = 0; i < names.size(); ++i)
            if (std::strcmp(names[i], name) == 0) return addrs[i];
        return 0;
    }
    const char* getSymName(uint64_t a) override {
        for (size_t i = 0; i < names.size(); ++i)
            if (addrs[i] == a) return names[i];
        return nullptr;
    }
    std::vector<const char*> names{"Alpha", "beta", "BETA"};
    std::vector<uint32_t> addrs{0x1100, 0x1200, 0x1300};
};

int caseless(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return 1;
    return *a != *b;
}

TEST_F(EvalTest, ExportsComeFromTheLinkUnitsImage) {
    auto* e = new TestBackEnd(*p);
    SymExe image;
    auto* lu = new LinkUnit32(*e, 5, true, 0, &image);
    e->addLinkUnit(lu);
    DbEval32ClntOps* ops = e;
    EXPECT_EQ(ops->getNamedExports(5), 3u);
    const char* name = "untouched";
    EXPECT_EQ(ops->getNamedExportItem(5, 3, &name), 0u);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(ops->getNamedExportItem(5, 1, &name), 0x1200u);
    EXPECT_STREQ(name, "beta");
    EXPECT_EQ(ops->getExportAddress(5, "BETA", caseless), 0x1300u);  // exact lookup first
    EXPECT_EQ(ops->getExportAddress(5, "ALPHA", caseless), 0x1100u);
    EXPECT_EQ(ops->getExportAddress(5, "Beta", caseless), 0x1200u);  // first in image order
    EXPECT_EQ(ops->getExportAddress(5, "gamma", caseless), 0u);
    EXPECT_STREQ(ops->getExportName(5, 0x1300), "BETA");
    EXPECT_EQ(ops->getExportName(6, 0x1300), nullptr);
    EXPECT_EQ(e->findEvalLinkUnit(5), lu);
    EXPECT_EQ(e->findDbkLinkUnit(lu->_linkUnitId), lu);
    EXPECT_EQ(e->findEvalLinkUnit(9), nullptr);
    e->Release();
}

// A native debuggee's mapped image answers the export callbacks from its export table.
TEST_F(EvalTest, ExportsOfAMappedImageComeFromItsExportTable) {
    auto* session = new TestSession;
    auto* mem = new MemProc(session, 1, nullptr);
    auto file = buildPe({{".text", 0x1000, 0x400, 0x400, 0x60000020}, {".edata", 0x2000, 0x400, 0x400, 0x40000040}},
                        true, nullptr, 0x10000000);
    writeExports(file, 1, "mod.dll", {{"Alpha", 0x1100, ""}, {"", 0x1180, ""}, {"beta", 0x1200, ""}});
    mem->regions[0x10000000] = loadLayout(file);
    int32_t unknown = 0;
    auto* image = new PEFile(mem, 0x10000000, 0, nullptr, unknown);
    auto* e = new TestBackEnd(*p);
    auto* lu = new LinkUnit32(*e, 5, false, 0, image);
    e->addLinkUnit(lu);
    DbEval32ClntOps* ops = e;
    EXPECT_EQ(ops->getNamedExports(5), 2u);
    const char* name = nullptr;
    EXPECT_EQ(ops->getNamedExportItem(5, 1, &name), 0x10001200u);
    EXPECT_STREQ(name, "beta");
    EXPECT_EQ(ops->getExportAddress(5, "Alpha", nullptr), 0x10001100u);
    EXPECT_EQ(ops->getExportAddress(5, "ALPHA", caseless), 0x10001100u);
    EXPECT_STREQ(ops->getExportName(5, 0x10001200), "beta");
    EXPECT_EQ(ops->getExportName(5, 0x10001201), nullptr) << "one byte past an export";
    EXPECT_EQ(ops->getExportName(5, 0x10001180), nullptr) << "exported by ordinal only";
    e->Release();
    delete image;
    static_cast<IDbkProc*>(mem)->Release();
    static_cast<IDbkSession*>(session)->Release();
}

TEST_F(EvalTest, LinkUnitReleaseDropsTheSymbolTable) {
    auto* e = new TestBackEnd(*p);
    ASSERT_TRUE(e->init());
    SymExe image;
    auto* lu = new LinkUnit32(*e, 4, true, 0, &image);
    e->addLinkUnit(lu);
    EXPECT_EQ(e->findEvalLinkUnit(4), lu);
    fakeCalls();
    e->delLinkUnit(lu);
    Calls calls = fakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "delSymTab 4 1"), calls.end());
    EXPECT_EQ(e->_lastEvalLinkUnit, nullptr);
    EXPECT_EQ(e->findEvalLinkUnit(4), nullptr);
    e->handleProcGone(true);
    EXPECT_TRUE(e->bound());
    e->Release();
}

TEST_F(EvalTest, ConstantEvaluatorTracesAndSelectsNoThread) {
    auto* e = new W32ConstEval(*s);
    setMark();
    ASSERT_TRUE(e->loadEvaluator());
    auto lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "W32ConstEval::load()->file ")) << log();
    EXPECT_TRUE(anyContains(lines, "fakedbeval"));
    EXPECT_EQ(static_cast<DbEval32ClntOps*>(e)->setCurrentThread(7), 1);
    EXPECT_TRUE(anyContains(linesSinceMark(), "W32ConstEval::setCurrentThread(7)"));
    EXPECT_EQ(e->evalThread(), nullptr);
    e->handleNewExeFile(nullptr);
    EXPECT_TRUE(anyContains(linesSinceMark(), "W32ConstEval::handleNewExeFile()"));
    fakeCalls();
    e->handleProcGone(false);
    EXPECT_EQ(fakeCalls(), (Calls{"destruct"}));
    e->Release();
}
}  // namespace

namespace {
TEST_F(EvalTest, NearestSymbolNamesThatAreBareNumbersAreDropped) {
    TestBackEnd* e = boundBackEnd();
    struct Case {
        const char* name;
        const char* expected;
        int32_t answer;
    } cases[] = {{"0x1234", "", 0}, {"12345678901", "12345678901", 9}, {"0", "0", 9}, {"main", "main", 9}};
    DbkProcAddr_t a{};
    a.form = DAF_32;
    for (const Case& c : cases) {
        fakeScript().nearestName = c.name;
        char buf[32];
        EXPECT_EQ(e->getNearestSymName(a, buf, sizeof buf), c.answer) << c.name;
        EXPECT_STREQ(buf, c.expected) << c.name;
    }
    finish(e);
}

TEST_F(EvalTest, LineCodesStoreUpToMaxAndAnswerTheEvaluatorsCount) {
    TestBackEnd* e = boundBackEnd();
    FakeEvalScript& f = fakeScript();
    f.nLineAddrs = 5;
    for (int i = 0; i < 5; ++i) f.lineAddrs[i] = 0x400 + unsigned(i);
    DbkProcAddr_t addrs[3];
    std::memset(addrs, 0x77, sizeof addrs);
    EXPECT_EQ(e->findLineCodes(CodePos{1, 2, 3}, addrs, 2, 0), 5);
    EXPECT_EQ(addrs[0].form, uint32_t(DAF_32));
    EXPECT_EQ(addrs[0].u.a32.off, 0x400u);
    EXPECT_EQ(addrs[1].u.a32.off, 0x401u);
    EXPECT_EQ(addrs[2].form, 0x77777777u);
    f.nLineAddrs = 0;
    finish(e);
}

TEST_F(EvalTest, IteratorsCollectOnceAndResume) {
    TestBackEnd* e = boundBackEnd();
    FakeEvalScript& f = fakeScript();
    SymExe image;
    auto* lu = new LinkUnit32(*e, 2, true, 0x1010, &image);
    e->addLinkUnit(lu);

    const char* names[] = {"f", "g", "h"};
    f.nFuncs = 3;
    for (int i = 0; i < 3; ++i) {
        f.funcNames[i] = names[i];
        f.funcAddrs[i] = 0x2000 + 0x10 * unsigned(i);
    }
    fakeCalls();
    auto* fe = new FuncEntries32(*lu);
    DbkFuncEntry buf[4];
    int32_t got = -1;
    EXPECT_EQ(fe->next(buf, 2, &got), S_OK);
    EXPECT_EQ(got, 2);
    EXPECT_STREQ(buf[1].name, "g");
    EXPECT_EQ(buf[1].addr.u.a32.off, 0x2010u);
    EXPECT_EQ(fe->next(buf, 4, &got), S_OK);
    EXPECT_EQ(got, 1);
    EXPECT_STREQ(buf[0].name, "h");
    std::memset(buf, 0x5A, sizeof buf);
    EXPECT_EQ(fe->next(buf, 4, &got), S_OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buf)[0], 0x5A);
    fe->skip(10);
    EXPECT_EQ(fe->_curIndex, 3);
    Calls calls = fakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "getFuncEntryPoints"), 1);
    fe->Release();
    f.nFuncs = 0;

    const char* units[] = {"a.os", "b.os"};
    f.nUnits = 2;
    f.unitNames[0] = units[0];
    f.unitNames[1] = units[1];
    auto* cu = new CompUnits32(*lu);
    DbkCompUnit ubuf[2];
    EXPECT_EQ(cu->next(ubuf, 2, &got), S_OK);
    EXPECT_EQ(got, 2);
    EXPECT_STREQ(ubuf[1].compUnitName, "b.os");
    EXPECT_EQ(ubuf[1].indexOfLastSourceFile, 3);
    EXPECT_EQ(fakeCalls(), (Calls{"setCallBacks", "setEvaluatorContext", "getCompUnitNames 1"}));
    cu->Release();
    f.nUnits = 0;

    unsigned lines[] = {3, 5, 8, 13, 21};
    f.nSrcLines = 5;
    std::memcpy(f.srcLines, lines, sizeof lines);
    IDbkSrcLines* sl = e->getSrcLines(CodePos{0, 0, lu->_linkUnitId});
    ASSERT_NE(sl, nullptr);
    uint32_t lbuf[4] = {};
    EXPECT_EQ(sl->next(lbuf, 2, &got), S_OK);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(lbuf[1], 5u);
    sl->skip(1);  // passes over 8
    EXPECT_EQ(sl->next(lbuf, 4, &got), S_OK);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(lbuf[0], 13u);
    EXPECT_EQ(lbuf[1], 21u);
    std::memset(lbuf, 0, sizeof lbuf);
    EXPECT_EQ(sl->next(lbuf, 0, &got), S_OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(lbuf[0], 0u);
    sl->Release();
    f.nSrcLines = 0;
    finish(e);
}

TEST_F(EvalTest, OrphanedInspectorAnswersFixedValuesWithoutTheEvaluator) {
    TestBackEnd* e = boundBackEnd();
    auto* insp = static_cast<Inspect32*>(e->newInsp(t1, "x", zeroPos, 0));
    Calls calls = fakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "inspect x"), calls.end());
    int32_t n = -1;
    EXPECT_EQ(insp->memberCount(&n), S_OK);
    EXPECT_EQ(n, 3);

    // A member's address stays {DAF_32, 0} whatever the evaluator reports.
    LPSTR name = nullptr, type = nullptr, value = nullptr;
    DbkProcAddr_t addr;
    std::memset(&addr, 0x33, sizeof addr);
    InspectItemFlags_t flags = 9;
    DbkVarTy_t varTy = DbkVarTy_t(9);
    int32_t rc = 7;
    EXPECT_EQ(insp->getMember(1, &name, &type, &value, &addr, &flags, &varTy, &rc), S_OK);
    EXPECT_STREQ(name, "m");
    EXPECT_STREQ(value, "5");
    EXPECT_EQ(flags, 3u);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(addr.form, uint32_t(DAF_32));
    EXPECT_EQ(addr.u.a32.off, 0u);
    EXPECT_EQ(int(varTy), 0);

    insp->AddRef();
    insp->DbkRelease();
    fakeCalls();
    InspectKind_t kind{};
    InspectFlags_t iflags = 0;
    EXPECT_EQ(insp->inspkind(&kind), S_OK);
    EXPECT_EQ(int(kind), 5);
    EXPECT_EQ(insp->flags(&iflags), S_OK);
    EXPECT_EQ(iflags, 4u);
    n = -1;
    EXPECT_EQ(insp->memberCount(&n), S_OK);
    EXPECT_EQ(n, 0);
    LPSTR text = name;
    EXPECT_EQ(insp->value(&text), S_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(insp->getMember(0, &name, &type, &value, &addr, &flags, &varTy, &rc), EVAL_FAILED);
    EXPECT_STREQ(name, "{}");
    EXPECT_EQ(rc, -6);
    EXPECT_TRUE(fakeCalls().empty());
    insp->Release();
    finish(e);
}
}  // namespace
