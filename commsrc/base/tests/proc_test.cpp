// Process objects: options, evaluators, link unit ids, threads and the code position map.
#include <fstream>

#include "Fixtures.h"

namespace {

DbkOption procOption(DbkOption_t code) {
    DbkOption o;
    std::memset(&o, 0, sizeof o);
    o.dbkOptionStructSize = int32_t(sizeof(DbkOption));
    o.optionCode = code;
    return o;
}

class Proc : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new TestSession;
        s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_MANAGED);
        p = s->proc(pid);
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override {
        static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    TestEvaluator* eval(DbkEvalTy_t ty) { return static_cast<TestEvaluator*>(p->loadEvaluator(ty)); }
    TestSession* s = nullptr;
    TestProcClient procClient;
    DbkProcId_t pid = 0;
    TestProc* p = nullptr;
};

TEST_F(Proc, OptionDefaults) {
    struct Case {
        DbkOption_t code;
        HRESULT rc;
        uint32_t value;  // the first word of the setting
    } cases[] = {
        {DbkProcOpt_STOP_ON_DLL_UNLOAD, S_OK, 0},
        {DbkProcOpt_STOP_ON_DLL_LOAD, S_OK, 0},
        {DbkProcOpt_STOP_ON_1STCHANCE_EXCPT, S_OK, 0},
        {DbkProcOpt_ON_RESUME_SET_HANDLED, S_OK, 0},
        {DbkProcOpt_TRACED_EVENTS_MASK, S_OK, 0x1F3FF},
        {DbkProcOpt_VARIABLE_VIEW_MASK, S_OK, 0},
        {DbkProcOpt_EVALUATOR_OPTION, INVALID_GETOPT_ARG, 0},  // nothing stored yet
        {DbkProcOpt_DISASM_HEX_CONST_OPTION, INVALID_GETOPT_ARG, 0xEEEE},
        {DbkProcOpt_OLERPC_ATTACH, S_OK, 0xEEEE},
        {DbkProcOpt_CORBARPC_ATTACH, S_OK, 0xEEEE},
        {DbkProcOpt_FORCE_DEFAULTEVAL, S_OK, 0},
        {DbkProcOpt_STOP_ON_THREAD_EXIT, S_OK, 0},
        {DbkProcOpt_UNGRAB_ON_STOP, INVALID_GETOPT_ARG, 0xEEEE},
        {DbkProcOpt_QUALIFY_METHODS, S_OK, 1},
        {DbkOpt_MONITOR_SPAWNED_PROCS, INVALID_GETOPT_ARG, 0xEEEE},
        {DbkOption_t(99), INVALID_GETOPT_ARG, 0xEEEE},
    };
    for (const Case& c : cases) {
        DbkOption o = procOption(c.code);
        o.optionSetting.tracedEvents.evMask = c.code == DbkProcOpt_EVALUATOR_OPTION ? uint32_t(EOK_SRC_PATH) : 0xEEEEu;
        EXPECT_EQ(p->getOpt(&o), c.rc) << c.code;
        if (c.code != DbkProcOpt_EVALUATOR_OPTION) {
            EXPECT_EQ(o.optionSetting.tracedEvents.evMask, c.value) << c.code;
        }
    }
    // A mask of every event kind but the window messages.
    EXPECT_EQ(DbkDefaultTracedEvents,
              uint32_t(DbkEv_ODS | DbkEv_BKPT | DbkEv_PROC_START | DbkEv_PROC_EXIT | DbkEv_THREAD_START |
                       DbkEv_THREAD_EXIT | DbkEv_MOD_LOAD | DbkEv_MOD_UNLOAD | DbkEv_EXCEPT_FIRST_TRY |
                       DbkEv_EXCEPT_UNHANDLED | DbkEv_LANG_EXCEPT_THROWN | DbkEv_LANG_EXCEPT_CAUGHT |
                       DbkEv_LANG_EXCEPT_DTOR_EXEC | DbkEv_SYSTEM_OUTPUT | DbkEv_SYSTEM_ERROR));
}

TEST_F(Proc, OptionsAreStoredAndTraced) {
    struct Case {
        DbkOption_t code;
        uint32_t value;
        const char* trace;
    } cases[] = {
        {DbkProcOpt_STOP_ON_DLL_UNLOAD, 1, "IProc::setOpt STOP_ON_DLL_UNLOAD TRUE"},
        {DbkProcOpt_STOP_ON_DLL_LOAD, 0, "IProc::setOpt STOP_ON_DLL_LOAD FALSE"},
        {DbkProcOpt_ON_RESUME_SET_HANDLED, 1, "IProc::setOpt ON_RESUME_SET_HANDLED TRUE"},
        {DbkProcOpt_TRACED_EVENTS_MASK, 0x30, "IProc::setOpt TRACED_EVENTS_MASK 0x30"},
        {DbkProcOpt_VARIABLE_VIEW_MASK, 0x7, "IProc::setOpt VARIABLE_VIEW_MASK 0x7"},
        {DbkProcOpt_FORCE_DEFAULTEVAL, 1, nullptr},
        {DbkProcOpt_STOP_ON_THREAD_EXIT, 1, "IProc::setOpt STOP_ON_THREAD_EXIT TRUE"},
        {DbkProcOpt_QUALIFY_METHODS, 0, "IProc::setOpt QUALIFY_METHODS FALSE"},
    };
    for (const Case& c : cases) {
        DbkOption o = procOption(c.code);
        o.optionSetting.tracedEvents.evMask = c.value;
        setMark();
        EXPECT_EQ(p->setOpt(&o), S_OK) << c.code;
        if (c.trace) {
            EXPECT_TRUE(anyContains(linesSinceMark(), c.trace)) << c.trace;
        }
        o.optionSetting.tracedEvents.evMask = 0xEEEE;
        EXPECT_EQ(p->getOpt(&o), S_OK);
        EXPECT_EQ(o.optionSetting.tracedEvents.evMask, c.value) << c.code;
    }
    DbkOption u = procOption(DbkProcOpt_UNGRAB_ON_STOP);
    u.optionSetting.unGrabOnStop.onOff = 0;
    EXPECT_EQ(p->setOpt(&u), S_OK);
    EXPECT_EQ(p->iProcOpts.unGrabOnStop, 0);
    DbkOption h = procOption(DbkProcOpt_DISASM_HEX_CONST_OPTION);
    char fmt[] = "0%xh";
    h.optionSetting.disasmHexConstOption_t.formatSpecifier = fmt;
    EXPECT_EQ(p->setOpt(&h), S_OK);
    fmt[0] = 'X';
    EXPECT_STREQ(p->iProcOpts.disasmHexConstOption, "0%xh");
    DbkOption bad = procOption(DbkOpt_JAVA_VM_PARAMS);
    EXPECT_EQ(p->setOpt(&bad), INVALID_GETOPT_ARG);
    bad.dbkOptionStructSize += 4;
    EXPECT_EQ(p->getOpt(&bad), INVALID_GETOPT_ARG);
    EXPECT_EQ(p->setOpt(&bad), INVALID_GETOPT_ARG);
}

TEST_F(Proc, FirstChanceRangesAreCopiedBothWays) {
    DbkExcptRange_t ranges[3] = {{1, 2}, {3, 4}, {5, 6}};
    DbkOption set = procOption(DbkProcOpt_STOP_ON_1STCHANCE_EXCPT);
    set.optionSetting.stopOn1stChanceExcpt.nRanges = 3;
    set.optionSetting.stopOn1stChanceExcpt.ranges = ranges;
    setMark();
    EXPECT_EQ(p->setOpt(&set), S_OK);
    auto lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "IProc::setOpt 1STCHANCE_EXCPT nranges 3"));
    EXPECT_TRUE(anyContains(lines, "IProc::setOpt 1STCHANCE_EXCPT low 0x5 high 0x6"));
    ranges[0].lowVal = 99;

    DbkExcptRange_t room[3] = {{0, 0}, {0, 0}, {7, 7}};
    DbkOption get = procOption(DbkProcOpt_STOP_ON_1STCHANCE_EXCPT);
    get.optionSetting.stopOn1stChanceExcpt.nRanges = 2;
    get.optionSetting.stopOn1stChanceExcpt.ranges = room;
    EXPECT_EQ(p->getOpt(&get), S_OK);
    EXPECT_EQ(get.optionSetting.stopOn1stChanceExcpt.nRangesSet, 3);
    EXPECT_EQ(room[0].lowVal, 1u);
    EXPECT_EQ(room[1].highVal, 4u);
    EXPECT_EQ(room[2].lowVal, 7u);

    // Without an array nothing remains.
    set.optionSetting.stopOn1stChanceExcpt.ranges = nullptr;
    EXPECT_EQ(p->setOpt(&set), S_OK);
    EXPECT_EQ(p->getOpt(&get), S_OK);
    EXPECT_EQ(get.optionSetting.stopOn1stChanceExcpt.nRangesSet, 0);
}

TEST_F(Proc, EvaluatorOptionsReachEveryEvaluator) {
    TestEvaluator* a = eval(DbkEval_OSTREL);
    char path1[] = "C:\\x";
    char path2[] = "C:\\y";
    DbkOption o = procOption(DbkProcOpt_EVALUATOR_OPTION);
    o.optionSetting.evaluatorOpt.kind = EOK_SEARCH_PATH;
    o.optionSetting.evaluatorOpt.searchPath = path1;
    setMark();
    EXPECT_EQ(p->setOpt(&o), S_OK);
    EXPECT_TRUE(anyContains(linesSinceMark(), "IProc::setOpt EVALUATOR_OPTION 0 EOK_SEARCH_PATH"));
    o.optionSetting.evaluatorOpt.kind = EOK_SRC_PATH;
    o.optionSetting.evaluatorOpt.srcPath = path2;
    p->setOpt(&o);
    o.optionSetting.evaluatorOpt.kind = EOK_SEARCH_PATH;
    o.optionSetting.evaluatorOpt.searchPath = path2;
    p->setOpt(&o);
    EXPECT_EQ(p->iProcOpts.evalOpts.size(), 2u);
    // Every set applies every stored procOption again.
    EXPECT_EQ(a->optsSeen, (std::vector<EvaluatorOptionKind_t>{EOK_SEARCH_PATH, EOK_SEARCH_PATH, EOK_SRC_PATH,
                                                               EOK_SEARCH_PATH, EOK_SRC_PATH}));
    // A new evaluator gets them when it joins; the constant evaluator does not.
    TestEvaluator* b = eval(DbkEval_KVC);
    EXPECT_EQ(b->optsSeen.size(), 2u);
    EXPECT_TRUE(eval(DbkEval_CONSTANT)->optsSeen.empty());

    DbkOption get = procOption(DbkProcOpt_EVALUATOR_OPTION);
    get.optionSetting.evaluatorOpt.kind = EOK_SEARCH_PATH;
    EXPECT_EQ(p->getOpt(&get), S_OK);
    EXPECT_EQ(get.optionSetting.evaluatorOpt.searchPath, path2);
}

TEST_F(Proc, EvaluatorIdsAndLookups) {
    eval(DbkEval_OSTREL);
    eval(DbkEval_KVC);
    eval(DbkEval_ASM);
    struct Case {
        int32_t n;
        int32_t count;
        int written;
    } cases[] = {{0, 0, 0}, {1, 2, 1}, {2, 3, 2}, {3, 3, 3}, {5, 3, 3}};
    for (const Case& c : cases) {
        DbkEvalTy_t ids[5] = {DbkEvalTy_t(9), DbkEvalTy_t(9), DbkEvalTy_t(9), DbkEvalTy_t(9), DbkEvalTy_t(9)};
        int32_t count = -1;
        EXPECT_EQ(p->getEvaluatorIds(ids, c.n, &count), S_OK);
        EXPECT_EQ(count, c.count) << c.n;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(ids[i] != DbkEvalTy_t(9), i < c.written) << c.n << " " << i;
    }
    IDbkEvaluator* e = nullptr;
    EXPECT_EQ(p->getEvaluator(DbkEval_KVC, &e), S_OK);
    ASSERT_NE(e, nullptr);
    DbkEvalTy_t ty;
    e->evalTy(&ty);
    EXPECT_EQ(ty, DbkEval_KVC);
    e->Release();
    EXPECT_EQ(p->getEvaluator(DbkEval_MSIL, &e), S_OK);
    EXPECT_EQ(e, nullptr);

    // The client may hand out callbacks for a new evaluator; an evaluator that fails init is not added.
    TestEvalClient evalClient;
    procClient.evalOps = &evalClient;
    auto* failing = new TestEvaluator(p, DbkEval_MS_C);
    failing->initOk = false;
    EXPECT_FALSE(p->addEvaluator(failing));
    failing->Release();
    EXPECT_EQ(p->findEvaluator(DbkEval_MS_C), nullptr);
    TestEvaluator* withOps = eval(DbkEval_MSIL);
    EXPECT_EQ(withOps->callBacks, &evalClient);
    withOps->AddRef();
    p->delEvaluator(withOps);
    EXPECT_EQ(withOps->callBacks, nullptr);
    EXPECT_EQ(p->findEvaluator(DbkEval_MSIL), nullptr);
    withOps->Release();
    EXPECT_EQ(procClient.evalDeltas.back(), (std::pair<DbkEvalTy_t, bool>{DbkEval_MSIL, false}));
}

TEST_F(Proc, LinkUnitIdsCountFromBit31AndAreFoundAcrossEvaluators) {
    TestEvaluator* a = eval(DbkEval_OSTREL);
    TestEvaluator* b = eval(DbkEval_KVC);
    TestEvalClient evalClient;
    a->callBacks = &evalClient;
    evalClient.AddRef();
    setMark();
    auto* u1 = new TestLinkUnit(a, "a.exe", true);
    a->addLinkUnit(u1);
    EXPECT_TRUE(anyContains(linesSinceMark(), " callback ntfyLinkUnitDelta linkUnitId 0x80000001(1)"));
    auto* u2 = new TestLinkUnit(b, "b.dll", false);
    b->addLinkUnit(u2);
    auto* u3 = new TestLinkUnit(a, "c.dll", false);
    a->addLinkUnit(u3);
    struct Case {
        ILinkUnit* unit;
        DbkLinkUnitId_t id;
    } cases[] = {{u1, 0x80000001u}, {u2, 0x80000002u}, {u3, 0x80000003u}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.unit->_linkUnitId, c.id);
        IDbkLinkUnit* found = nullptr;
        EXPECT_EQ(p->getLinkUnit(c.id, &found), S_OK);
        EXPECT_EQ(found, static_cast<IDbkLinkUnit*>(c.unit));
        if (found) found->Release();
    }
    EXPECT_EQ(evalClient.deltas,
              (std::vector<std::pair<DbkLinkUnitId_t, bool>>{{0x80000001u, true}, {0x80000003u, true}}));
    IDbkLinkUnit* none = reinterpret_cast<IDbkLinkUnit*>(0x1);
    EXPECT_EQ(p->getLinkUnit(0x80000009u, &none), S_OK);
    EXPECT_EQ(none, reinterpret_cast<IDbkLinkUnit*>(0x1));  // left as it was

    int32_t n = -1;
    DbkLinkUnitId_t ids[2] = {0, 0};
    EXPECT_EQ(a->getLinkUnitIds(ids, 0, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(a->getLinkUnitIds(ids, 2, &n), S_OK);
    EXPECT_EQ(ids[0], 0x80000001u);
    EXPECT_EQ(ids[1], 0x80000003u);

    a->delLinkUnit(u1);
    EXPECT_EQ(a->nLinkUnits, 1);
    EXPECT_EQ(evalClient.deltas.back(), (std::pair<DbkLinkUnitId_t, bool>{0x80000001u, false}));
    EXPECT_EQ(p->getLinkUnit(0x80000001u), nullptr);
}

TEST_F(Proc, ALinkUnitIdWithoutBit31IsARequestErrorAndTheSessionGoesOn) {
    for (DbkLinkUnitId_t id :
         {DbkLinkUnitId_t(0), DbkLinkUnitId_t(5), DbkLinkUnitId_t(0x7FFFFFFFu), InvalidDbkLinkUnitId}) {
        SCOPED_TRACE(id);
        IDbkLinkUnit* lu = reinterpret_cast<IDbkLinkUnit*>(0x1);
        EXPECT_EQ(p->getLinkUnit(id, &lu), INVALID_REQUEST);
        EXPECT_EQ(lu, nullptr);
    }
    EXPECT_FALSE(s->isSessionAborted());
    IDbkLinkUnit* none = nullptr;
    EXPECT_EQ(p->getLinkUnit(0x80000009u, &none), S_OK);
}

TEST_F(Proc, CodePositionsTravelAsLinkUnitIds) {
    TestEvaluator* a = eval(DbkEval_OSTREL);
    TestEvaluator* b = eval(DbkEval_KVC);
    p->codePosMap.addLinkUnitMapping(a, 0, 0x80000001u);
    p->codePosMap.addLinkUnitMapping(b, 0, 0x80000002u);
    p->codePosMap.addLinkUnitMapping(a, 7, 0x80000003u);
    struct Case {
        IEvaluator* eval;
        STabIndx stab;
        DbkLinkUnitId_t id;
    } cases[] = {{a, 0, 0x80000001u}, {b, 0, 0x80000002u}, {a, 7, 0x80000003u}, {b, 7, InvalidDbkLinkUnitId}};
    for (const Case& c : cases) {
        CodePos cp{3, 40, uint32_t(c.stab)};
        p->codePosMap.exportCodePos(c.eval, cp);
        EXPECT_EQ(cp.symtab_no, c.id);
        if (c.id == InvalidDbkLinkUnitId) continue;
        EXPECT_EQ(p->importCodePos(cp), c.eval);
        EXPECT_EQ(cp.symtab_no, uint32_t(c.stab));
        EXPECT_EQ(cp.line_no, 40u);
    }
    CodePos zero{0, 0, 0};
    EXPECT_EQ(p->importCodePos(zero), nullptr);
    p->codePosMap.delLinkUnitMapping(a, 7);
    EXPECT_EQ(p->codePosMap.getLinkUnitId(a, 7), InvalidDbkLinkUnitId);

    // Positions the client hands in are routed to their evaluator.
    int32_t n = -1;
    EXPECT_EQ(p->findLineCodes(CodePos{1, 2, 0x80000002u}, nullptr, 0, &n), S_OK);
    EXPECT_EQ(n, 0);
    // A position in a link unit that is gone or never was finds nothing, and the session goes on.
    n = -1;
    EXPECT_EQ(p->findLineCodes(CodePos{1, 2, 0x80000077u}, nullptr, 0, &n), S_OK);
    EXPECT_EQ(n, 0);
    IDbkSrcLines* lines = reinterpret_cast<IDbkSrcLines*>(0x1);
    EXPECT_EQ(p->getSrcLines(CodePos{1, 2, 5}, &lines), S_OK);
    EXPECT_EQ(lines, nullptr);
    EXPECT_FALSE(s->isSessionAborted());
}

TEST_F(Proc, BaseAnswersOfAddressQueries) {
    DbkProcAddr_t addr;
    std::memset(&addr, 0, sizeof addr);
    addr.form = DAF_64;
    addr.u.a64.off = 0x1234;
    DbkProcAddr_t start;
    std::memset(&start, 0x5A, sizeof start);
    int32_t size = -1;
    CodePos cp{9, 9, 9};
    EXPECT_EQ(p->findSourceLine(&addr, &start, &size, &cp), S_OK);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(start.form, uint32_t(DAF_64));
    EXPECT_EQ(start.u.a64.off, 0u);
    EXPECT_EQ(cp.file_index, 0u);
    EXPECT_EQ(cp.symtab_no, 0u);

    // A 32-bit address outside every image is the assembler evaluator's.
    addr.form = DAF_32;
    addr.u.a32.off = 0x401000;
    EXPECT_EQ(p->findSourceLine(&addr, &start, &size, &cp), S_OK);
    EXPECT_EQ(p->loaded.back(), DbkEval_ASM);
    char name[8] = "zzz";
    int32_t len = -1;
    EXPECT_EQ(p->getNearestSymName(&addr, name, 8, &len), S_OK);
    EXPECT_EQ(len, 0);

    IDbkAddrBkPt* bp = reinterpret_cast<IDbkAddrBkPt*>(0x1);
    addr.u.a32.off = 0;
    TestClient unused;
    EXPECT_EQ(p->newAddrBkPt(nullptr, &addr, 4, DbkMemAcc_WRITE, &bp), S_OK);
    EXPECT_EQ(bp, nullptr);
    // Another address form, or none, is a request the process does not offer.
    DbkProcAddr_t wide = addr;
    wide.form = DAF_64;
    const DbkProcAddr_t* others[] = {&wide, nullptr};
    for (const DbkProcAddr_t* other : others) {
        bp = reinterpret_cast<IDbkAddrBkPt*>(0x1);
        EXPECT_EQ(p->newAddrBkPt(nullptr, other, 4, DbkMemAcc_WRITE, &bp), INVALID_REQUEST);
        EXPECT_EQ(bp, nullptr);
    }
    EXPECT_FALSE(s->isSessionAborted());
    DbkProcAddr_t out;
    EXPECT_EQ(p->convertAddr(&addr, &out), INVALID_REQUEST);

    p->memAvail = 4;
    EXPECT_EQ(p->getMemAddr(0x1000), 0xABABABABu);
    p->memAvail = 3;
    EXPECT_EQ(p->getMemAddr(0x1000), 0u);
}

TEST_F(Proc, IdentityAndState) {
    DbkProcTy_t pt;
    DbkPCreate_t pc;
    DbkDebugAs_t as;
    EXPECT_EQ(p->procType(&pt, &pc, &as), S_OK);
    EXPECT_EQ(pt, DbkProcTy_UNKNOWN);
    EXPECT_EQ(as, DbkDebugAs_WIN32_MANAGED);
    DbkPState_t ps;
    p->procState(&ps);
    EXPECT_EQ(ps, DbkPState_NONE);
    DbkProcId_t id;
    p->dbkProcId(&id);
    EXPECT_EQ(id, pid);
    BOOL busy = TRUE;
    TestEvaluator* e = eval(DbkEval_OSTREL);
    EXPECT_EQ(p->isEvaluatorBusy(&busy), S_OK);
    EXPECT_FALSE(busy);
    e->_isBusy = true;
    setMark();
    p->isEvaluatorBusy(&busy);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(anyContains(linesSinceMark(), "eval OSTREL busy"));
    // A null out pointer for the type is an assertion.
    EXPECT_EQ(p->procType(nullptr, &pc, &as), NOT_CONNECTED);
}

TEST_F(Proc, ThreadsJoinAndLeave) {
    auto* t1 = new TestThread(s, p, s->newDbkThreadId(), 100);
    auto* t2 = new TestThread(s, p, s->newDbkThreadId(), 200);
    p->addThread(t1);
    p->addThread(t2);
    EXPECT_EQ(p->nThread, 2);
    EXPECT_EQ(p->initThread, t1);
    // The ids in list order, as many as there is room for; the count is always the whole.
    DbkThreadId_t ids[3] = {0, 0, 0};
    int32_t avail = 0;
    EXPECT_EQ(p->getThreadIds(ids, 3, &avail), S_OK);
    EXPECT_EQ(avail, 2);
    EXPECT_EQ(ids[0], t1->_dbkThreadId);
    EXPECT_EQ(ids[1], t2->_dbkThreadId);
    EXPECT_EQ(ids[2], 0u);
    ids[0] = ids[1] = 0;
    EXPECT_EQ(p->getThreadIds(ids, 1, &avail), S_OK);
    EXPECT_EQ(avail, 2);
    EXPECT_EQ(ids[0], t1->_dbkThreadId);
    EXPECT_EQ(ids[1], 0u);
    EXPECT_EQ(p->getThreadIds(nullptr, 0, &avail), S_OK);
    EXPECT_EQ(avail, 2);
    IDbkThread* found = nullptr;
    EXPECT_EQ(p->getThread(t2->_dbkThreadId, &found), S_OK);
    EXPECT_EQ(found, static_cast<IDbkThread*>(t2));
    found->Release();
    setMark();
    EXPECT_EQ(p->getThread(55, &found), S_OK);
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(anyContains(linesSinceMark(), "bogus DbkThreadId_t passed to IProc::getThread: 55"));

    t1->threadState(DbkTState_STOPPED);
    t1->callBacks = reinterpret_cast<IDbkThreadClntOps*>(&procClient);  // only its presence counts
    p->delThread(t1, false);
    t1->callBacks = nullptr;
    EXPECT_EQ(t1->threadState(), DbkTState_NONE);
    EXPECT_EQ(procClient.threadsGone, std::vector<DbkThreadId_t>{t1->_dbkThreadId});
    EXPECT_EQ(p->nThread, 1);
    EXPECT_EQ(p->initThread, nullptr);
    EXPECT_EQ(p->getThreadIds(ids, 3, &avail), S_OK);
    EXPECT_EQ(avail, 1);
    EXPECT_EQ(ids[0], t2->_dbkThreadId);
    t1->Release();

    // A second thread with the same OS id is an assertion.
    auto* dup = new TestThread(s, p, s->newDbkThreadId(), 200);
    EXPECT_THROW(p->addThread(dup), DbkTerminatingException);
    dup->Release();
}

TEST_F(Proc, SymbolFilesBesideTheImageLoadTheirEvaluators) {
    std::filesystem::path d = dir / "img";
    std::filesystem::create_directories(d / "syms");
    auto touch = [](const std::filesystem::path& f) { std::ofstream(f) << "x"; };
    touch(d / "both.qds");
    touch(d / "both.rsm");
    touch(d / "kvc.qds");
    touch(d / "plain.rsm");
    touch(d / "syms" / "far.xqg");
    struct Case {
        const char* image;
        std::vector<DbkEvalTy_t> loads;
    } cases[] = {
        {"both.exe", {DbkEval_OSTREL, DbkEval_KVC}},
        {"kvc.dll", {DbkEval_KVC}},
        {"plain", {DbkEval_OSTREL}},
        {"none.exe", {}},
        {"far.exe", {}},
    };
    for (const Case& c : cases) {
        p->loaded.clear();
        p->findDbgSyms((d / c.image).string().c_str());
        EXPECT_EQ(p->loaded, c.loads) << c.image;
    }
    // Along the search path only the base name counts.
    char searchPath[512];
    std::snprintf(searchPath, sizeof searchPath, "%s;%s", (dir / "nowhere").string().c_str(),
                  (d / "syms").string().c_str());
    DbkOption o = procOption(DbkProcOpt_EVALUATOR_OPTION);
    o.optionSetting.evaluatorOpt.kind = EOK_SEARCH_PATH;
    o.optionSetting.evaluatorOpt.searchPath = searchPath;
    p->setOpt(&o);
    p->loaded.clear();
    p->findDbgSyms((d / "far.exe").string().c_str());
    EXPECT_EQ(p->loaded, std::vector<DbkEvalTy_t>{DbkEval_OSTREL});
}

}  // namespace
