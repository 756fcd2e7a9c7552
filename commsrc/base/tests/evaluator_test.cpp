// Link units, evaluator base answers, the null inspector and the register dump.
#include <fstream>

#include "DbkODSregs.h"
#include "Fixtures.h"
#include "InspectNull.h"

namespace {

class EvalBase : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new TestSession;
        DbkProcId_t pid = 0;
        s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_MANAGED);
        p = s->proc(pid);
        e = static_cast<TestEvaluator*>(p->loadEvaluator(DbkEval_OSTREL));
        t = new TestThread(s, p, s->newDbkThreadId(), 100);
        p->addThread(t);
    }
    void TearDown() override {
        static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    TestSession* s = nullptr;
    TestProcClient procClient;
    TestProc* p = nullptr;
    TestEvaluator* e = nullptr;
    TestThread* t = nullptr;
};

TEST_F(EvalBase, LinkUnitPathsAndFileAges) {
    std::filesystem::path present = dir / "present.dll";
    std::ofstream(present) << "mz";
    struct Case {
        std::string path;
        bool hasAge;
    } cases[] = {{present.string(), true}, {(dir / "missing.dll").string(), false}};
    for (const Case& c : cases) {
        auto* lu = new TestLinkUnit(e, c.path, false);
        e->addLinkUnit(lu);
        LPSTR path = nullptr;
        uint32_t age = 12345;
        EXPECT_EQ(lu->pathName(&path, &age), S_OK);
        EXPECT_STREQ(path, c.path.c_str());
        if (c.hasAge) {
            EXPECT_NE(age, 0u);
            EXPECT_NE(age, 12345u);
        } else {
            EXPECT_EQ(age, 0u);
        }
    }
    auto* noPath = new TestLinkUnit(e, "", true);
    e->addLinkUnit(noPath);
    uint32_t age = 7;
    LPSTR path = nullptr;
    EXPECT_EQ(noPath->pathName(&path, &age), S_OK);
    EXPECT_EQ(age, 7u);
    BOOL dbg = FALSE;
    noPath->hasDbgInfo(&dbg);
    EXPECT_TRUE(dbg);
    LPSTR name = nullptr;
    int32_t id = 9;
    EXPECT_EQ(noPath->appDomainInfo(&name, &id), S_OK);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(id, 0);
    int32_t cnt = -1;
    EXPECT_EQ(noPath->getFileCnt(&cnt), S_OK);
    EXPECT_EQ(cnt, 0);
    DbkProcAddr_t ep;
    ep.form = DAF_32;
    noPath->findEntryPointAddr(nullptr, &ep);
    EXPECT_EQ(ep.form, uint32_t(DAF_Invalid));
    IDbkFuncEntries* fe = reinterpret_cast<IDbkFuncEntries*>(1);
    EXPECT_EQ(noPath->getFuncEntries(&fe), S_OK);
    EXPECT_EQ(fe, nullptr);

    // The asserting stubs end their call; afterwards link unit queries answer NOT_CONNECTED,
    // those without the API discipline still answer.
    int32_t index = 0;
    EXPECT_EQ(noPath->getFileIndex(nullptr, &index), NOT_CONNECTED);
    EXPECT_EQ(index, -1);
    DbkLinkUnitId_t luid = 0;
    EXPECT_EQ(noPath->linkUnitId(&luid), NOT_CONNECTED);
    EXPECT_EQ(noPath->getFileCnt(&cnt), S_OK);
}

TEST_F(EvalBase, BaseEvaluatorAnswers) {
    char result[8];
    int32_t evalResult = 0;
    EXPECT_EQ(
        e->evaluate(t, nullptr, result, 8, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &evalResult),
        EVAL_FAILED);
    EXPECT_STREQ(result, "???");
    EXPECT_EQ(evalResult, -1);
    char err[4] = "err";
    int32_t cond = 5;
    EXPECT_EQ(e->evalCondition(t, nullptr, err, 4, &cond), S_OK);
    EXPECT_STREQ(err, "");
    EXPECT_EQ(cond, 0);
    uint32_t derived = 7;
    EXPECT_EQ(e->isClassDerived(nullptr, nullptr, &derived), S_OK);
    EXPECT_EQ(derived, 0u);
    int32_t nScopes = 5;
    EXPECT_EQ(e->getRootScopes(nullptr, 0, &nScopes), S_OK);
    EXPECT_EQ(nScopes, 0);
    char link[4] = "abc";
    DbkProcAddr_t addr{};
    EXPECT_FALSE(e->getLinkName(addr, link, 4));
    EXPECT_STREQ(link, "");
    EXPECT_EQ(e->modify(t, nullptr, result, 8, &evalResult), NOT_CONNECTED);
    EXPECT_STREQ(result, "???");
}

TEST_F(EvalBase, NullInspectorAnswers) {
    auto* n = new InspectNull(t);
    LPSTR text = nullptr;
    int32_t rc = 0;
    int32_t count = 9;
    IDbkInspect* sub = reinterpret_cast<IDbkInspect*>(1);
    struct Case {
        const char* name;
        HRESULT got;
        HRESULT expected;
    } cases[] = {
        {"resultsAvailable", n->resultsAvailable(), S_OK},
        {"memberCount", n->memberCount(&count), S_OK},
        {"titleLine", n->titleLine(&text), S_OK},
        {"errStr", n->errStr(&text), S_OK},
        {"getBaseInfo", n->getBaseInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), EVAL_FAILED},
        {"getMember", n->getMember(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &rc), EVAL_FAILED},
        {"getProperty", n->getProperty(0, nullptr, nullptr, nullptr, nullptr, &rc), EVAL_FAILED},
        {"getMeth", n->getMeth(0, nullptr, nullptr, nullptr, nullptr, nullptr, &rc), S_OK},
        {"inspRc", n->inspRc(&rc), S_OK},
        {"verifyInspector", n->verifyInspector(&rc), S_OK},
        {"changeInspectValue", n->changeInspectValue(0, nullptr, &rc), EVAL_FAILED},
        {"changePropertyValue", n->changePropertyValue(0, nullptr, &rc), EVAL_FAILED},
        {"subInsp", n->subInsp(0, 0, &sub), S_OK},
        {"refreshInspector", n->refreshInspector(), S_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(sub, nullptr);
    // The stubs reported themselves (and aborted the session), yet every call ended normally.
    EXPECT_TRUE(s->isSessionAborted());
    n->DbkRelease();
}

TEST_F(EvalBase, AnErrorConditionWaitsForABusyEvaluator) {
    ErrCond cond;
    e->_isBusy = true;
    cond.noteEvalBusy(e);
    EXPECT_TRUE(anyContains(linesSinceMark(), "ErrCond::noteEvalBusy(OSTREL)"));
    cond.clearBusyEval();
    EXPECT_FALSE(e->_isBusy);
    EXPECT_EQ(cond.busyEval, nullptr);
}

class RegsLog : public LogTest {};

TEST_F(RegsLog, OnlyThirtyTwoBitRegistersAreWrittenOut) {
    RegState r;
    std::memset(&r, 0, sizeof r);
    r.cpuTy = DbkCpu_IA32;
    r.r32.eax = 0x11;
    r.r32.ebx = 0x22;
    r.r32.ecx = 0x33;
    r.r32.edx = 0x44;
    r.r32.esi = 0x55;
    r.r32.edi = 0x66;
    r.r32.ebp = 0x77;
    r.r32.esp = 0x88;
    r.r32.eip = 0x401000;
    r.r32.efl = 0x246;
    r.r32.cs = 0x23;
    r.r32.ds = 0x2b;
    r.r32.ss = 0x2b;
    r.r32.es = 0x2b;
    r.r32.fs = 0x53;
    r.r32.gs = 0x2b;
    setMark();
    ODSregs(DbkODS_THREAD, "at stop", &r);
    std::string text = log().substr(mark);
    EXPECT_NE(text.find("at stop:\n        eax 00000011 ebx 00000022 ecx 00000033 edx 00000044\n"
                        "        esi 00000055 edi 00000066 ebp 00000077 esp 00000088\n"
                        "        eip 00401000 efl 00000246 oax 00000000\n"
                        "        cs 0023 ds 002b ss 002b es 002b fs 0053 gs 002b [CL=00002000]"),
              std::string::npos)
        << text;
    r.cpuTy = DbkCpu_AMD64;
    setMark();
    ODSregs(DbkODS_THREAD, "x", &r);
    EXPECT_EQ(linesSinceMark(), std::vector<std::string>{"XX ODSRegs64 [CL=00002000]"});
    r.cpuTy = DbkCpu_WMC;
    ODSregs(DbkODS_THREAD, "x", &r);
    EXPECT_TRUE(linesSinceMark().empty());
}

}  // namespace

namespace {

TEST(ManagedAddress, TextNamesModuleTokenAndOffsetKind) {
    DbkProcAddr_t a;
    std::memset(&a, 0, sizeof a);
    a.form = DAF_WMCIL;
    struct Case {
        uint32_t mod, tok, off;
        const char* text;
    } cases[] = {
        {3, 0x6000001, 0x80000010u, "@(3,0x6000001,0x80000010(IL))"},
        {0, 0, 0x10, "@(0,0x0,0x10(N))"},
    };
    for (const Case& c : cases) {
        a.u.wmcil = {c.mod, c.tok, c.off};
        EXPECT_STREQ(wmcAddrStr(a), c.text);
    }
}

TEST_F(EvalBase, EachObjectAnswersItsOwnInterfaceOnly) {
    auto* lu = new TestLinkUnit(e, "x", false);
    e->addLinkUnit(lu);
    auto* insp = new InspectNull(t);
    IDbkOsProcInfo* osp = nullptr;
    s->getOsProcs(0, DbkDebugAs_WIN32_MANAGED, &osp);
    struct Case {
        const char* name;
        IUnknown* obj;
        const IID* iid;
    } cases[] = {
        {"session", static_cast<IDbkSession*>(s), &IID_IDbkSession},
        {"process", static_cast<IDbkProc*>(p), &IID_IDbkProc},
        {"thread", static_cast<IDbkThread*>(t), &IID_IDbkThread},
        {"evaluator", static_cast<IDbkEvaluator*>(e), &IID_IDbkEvaluator},
        {"link unit", static_cast<IDbkLinkUnit*>(lu), &IID_IDbkLinkUnit},
        {"inspector", static_cast<IDbkInspect*>(insp), &IID_IDbkInspect},
        {"process list", osp, &IID_IDbkOsProcInfo},
    };
    const IID* all[] = {&IID_IDbkSession,  &IID_IDbkProc,    &IID_IDbkThread,     &IID_IDbkEvaluator,
                        &IID_IDbkLinkUnit, &IID_IDbkInspect, &IID_IDbkOsProcInfo, &IID_IDbkTContext};
    for (const Case& c : cases) {
        for (const IID* iid : all) {
            void* out = nullptr;
            HRESULT rc = c.obj->QueryInterface(*iid, &out);
            if (iid == c.iid) {
                EXPECT_EQ(rc, S_OK) << c.name;
                EXPECT_EQ(out, static_cast<void*>(c.obj)) << c.name;
                if (out) static_cast<IUnknown*>(out)->Release();
            } else {
                EXPECT_EQ(rc, E_NOINTERFACE) << c.name;
                EXPECT_EQ(out, nullptr) << c.name;
            }
        }
    }
    osp->Release();
    insp->DbkRelease();
}

}  // namespace
