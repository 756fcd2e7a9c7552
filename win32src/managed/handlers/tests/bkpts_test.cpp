// Managed code breakpoints and the exception breakpoint over a scripted server: file matching,
// binding and sharing of server breakpoints, module unloads, refusals and the exception details.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AssertCapture.h"
#include "ManagedEventFixtures.h"
#include "ProcBreakpoints.h"
#include "WMCFuncBkPt.h"
#include "WMCProcDefaultHndlr.h"
#include "WMCSrcBkPt.h"
#include "WMCXEvBkPt.h"
#include "ClassInsp.h"
#include "ErrInsp.h"
#include "WMCAppDom.h"
#include "WMCPCntrlReply.h"
#include "WMCScopeLookup.h"

namespace {

// Breakpoint callbacks on a file and line that record what the client is told and asked.
class BkPtTestClient : public IDbkSrcBkPtClntOps {
public:
    BkPtTestClient(const char* file, int32_t line) : file(file), line(line) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* addr, IDbkThread* t, DbkShouldStop_t* stop) override {
        hits.push_back(*addr);
        threads.push_back(t);
        *stop = answer;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL v, BOOL inv) override {
        told.emplace_back(v, inv);
        return S_OK;
    }
    HRESULT DBK_CALL getFn(LPSTR* fn) override {
        ++fileAsked;
        *fn = const_cast<char*>(file.c_str());
        return S_OK;
    }
    HRESULT DBK_CALL getLn(int32_t* ln) override {
        ++lineAsked;
        *ln = line;
        return S_OK;
    }
    std::string file;
    int32_t line;
    int refs = 1;
    int fileAsked = 0, lineAsked = 0;
    DbkShouldStop_t answer = DbkShouldStop_t(1);
    std::vector<std::pair<BOOL, BOOL>> told;
    std::vector<DbkProcAddr_t> hits;
    std::vector<IDbkThread*> threads;
};

// The process's breakpoint lists; the managed process binds no flat addresses.
class BkPtTestLists : public ProcBreakpoints {
public:
    using ProcBreakpoints::ProcBreakpoints;
    bool verifyIAddrBkPt(IAddrBkPt*) override { return false; }
    bool unVerifyIAddrBkPt(IAddrBkPt*) override { return false; }
    ExeFile* imageAt(uint64_t) override { return nullptr; }
};

using Told = std::vector<std::pair<BOOL, BOOL>>;

class ManagedBkPtTest : public ManagedEventsTest {
protected:
    void SetUp() override {
        ManagedEventsTest::SetUp();
        p->_procState = DbkPState_MAPPED;
        dflt = new WMCProcDefaultHndlr(p, p);
        mgr->addHndlr(dflt);
        mgr->procDefaultHndlr = dflt;
        lists = new BkPtTestLists(p);
    }
    void TearDown() override {
        // What is left is unbound as the process's end unbinds it.
        p->_procState = DbkPState_NONE;
        p->state = DbkPState_NONE;
        lists->unVerifyBkPts();
        mgr->dispatchEvents();
        delete lists;
        ManagedEventsTest::TearDown();
    }
    // A source breakpoint made and verified as the process's newSrcBkPt makes it.
    WMCSrcBkPt* srcBkPt(BkPtTestClient& c) {
        auto* bp = new WMCSrcBkPt(&c, lists, p);
        c.AddRef();
        lists->addBkPt(bp);
        lists->verifyBkPts();
        return bp;
    }
    WMCFuncBkPt* funcBkPt(BkPtTestClient& c, const DbkProcAddr_t& at) {
        c.AddRef();
        auto* bp = new WMCFuncBkPt(at, &c, lists, p);
        lists->addBkPt(bp);
        lists->verifyBkPts();
        return bp;
    }
    // The client deletes a breakpoint.
    void release(IBkPt* bp) {
        dynamic_cast<DbkCom*>(bp)->DbkRelease();
        mgr->dispatchEvents();
    }
    std::vector<std::vector<uint32_t>> funcBkPtCommands() const { return commandsOf(PCS_PROC_FUNC_BKPT); }
    std::vector<std::vector<uint32_t>> commandsOf(uint32_t code) const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : p->client.commands)
            if (!c.empty() && c[0] == code) out.push_back(c);
        return out;
    }
    // A second module (id 2) with the given source files and a function at lines 30 (IL 0), 31 (IL 6).
    WMCModule* libModule(std::vector<const char*> sources) {
        WMCModule* lib = addModule(2, moduleReply(true, 2, std::move(sources)));
        WMCClass* c = appDom->rootNs->addClass("Lib", 0x02000003, lib, appDom->intern("Lib"));
        WMCMethodRec rec;
        rec.w[0] = 0x06000009;
        rec.entries = {30, 1, 0, 31, 1, 6};
        lib->newFunction(c, rec, "Work");
        return lib;
    }

    WMCProcDefaultHndlr* dflt = nullptr;
    BkPtTestLists* lists = nullptr;
};

TEST(ManagedSourceFiles, NamesMatchByPathOrLastComponentIgnoringCase) {
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"C:\\src\\Main.cs", "D:\\build\\main.cs", true},
        {"C:\\src\\Main.cs", "c:\\SRC\\MAIN.CS", true},
        {"Main.cs", "D:\\build\\Main.cs", true},
        {"C:/src/Main.cs", "D:\\build\\Main.cs", false},  // forward slashes separate nothing
        {"C:\\src\\Main.cs", "C:\\src\\Other.cs", false},
        {"C:\\src\\", "D:\\src\\", false},  // empty names never match
        {"", "", false},
        {nullptr, "Main.cs", false},
        {"Main.cs", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "null") + " / " + (c.b ? c.b : "null"));
        EXPECT_EQ(WMCSrcBkPt::isSameFile(c.a, c.b), c.same);
    }
}

TEST_F(ManagedBkPtTest, AFullPathEntryWinsOverEarlierNameMatches) {
    WMCModule* lib = libModule({"lib\\util.cs", "C:\\App\\Util.cs", "other.cs"});
    struct Case {
        const char* asked;
        int32_t index;
    } cases[] = {
        {"c:\\app\\util.cs", 2},        // the full path, though lib\util.cs comes first
        {"D:\\elsewhere\\util.cs", 1},  // by name only: the first
        {"x\\OTHER.CS", 3},
        {"missing.cs", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(WMCSrcBkPt::sourceFileIndex(*lib, c.asked), c.index);
    }
}

TEST_F(ManagedBkPtTest, ALineBindsNativeFirstAndBreakpointsOnItShareOneServerBreakpoint) {
    BkPtTestClient first("D:\\build\\A.CS", 11), second("a.cs", 11);
    scriptStandardMap();
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 7);
    WMCSrcBkPt* a = srcBkPt(first);
    EXPECT_TRUE(a->_isVerified);
    EXPECT_FALSE(a->_isInvalid);
    EXPECT_EQ(first.told, (Told{{1, 0}}));
    EXPECT_EQ(first.fileAsked, 1);
    EXPECT_EQ(first.lineAsked, 1);
    DbkProcAddr_t locs[2] = {};
    int32_t n = 0;
    EXPECT_EQ(a->getLocs(locs, 2, &n), S_OK);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(locs[0].form, uint32_t(DAF_WMCIL));
    EXPECT_EQ(locs[0].u.wmcil.funcTok, managedCodeTok);
    EXPECT_EQ(locs[0].u.wmcil.off, 12u);  // IL 4 starts at native 12
    ASSERT_EQ(funcBkPtCommands().size(), 1u);
    EXPECT_EQ(funcBkPtCommands()[0],
              (std::vector<uint32_t>{PCS_PROC_FUNC_BKPT, p->kernelProcId(), 1, managedCodeTok, 12, 1, 0, 0xFFFFFFFFu}));

    WMCSrcBkPt* b = srcBkPt(second);
    EXPECT_TRUE(b->_isVerified);
    EXPECT_EQ(funcBkPtCommands().size(), 1u);

    // A hit stops the thread for the breakpoint; each client answers for its own.
    first.answer = DbkShouldStop_t(0);
    second.answer = DbkShouldStop_t(0);
    freshStop();
    deliver(WMCOsEv_BREAKPOINT, 5, 7);
    ASSERT_EQ(first.hits.size(), 1u);
    EXPECT_EQ(first.hits[0].u.wmcil.off, 12u);
    EXPECT_EQ(first.threads[0], static_cast<IDbkThread*>(thread));
    EXPECT_EQ(sent(PCS_CONTINUE), 1u);  // both answered 0: it runs on
    first.answer = DbkShouldStop_t(1);
    second.answer = DbkShouldStop_t(1);
    freshStop();
    deliver(WMCOsEv_BREAKPOINT, 5, 7);
    EXPECT_EQ(sent(PCS_CONTINUE), 0u);
    int32_t why = 0;
    thread->whyStoppedMask(&why);
    EXPECT_EQ(uint32_t(why), uint32_t(DbkTStop_AT_BP));
    p->client.replies.clear();

    p->client.commands.clear();
    release(a);
    EXPECT_EQ(funcBkPtCommands().size(), 0u);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
    release(b);
    ASSERT_EQ(funcBkPtCommands().size(), 1u);
    EXPECT_EQ(funcBkPtCommands()[0],
              (std::vector<uint32_t>{PCS_PROC_FUNC_BKPT, p->kernelProcId(), 1, managedCodeTok, 12, 0, 0, 7}));
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(second.refs, 1);
}

TEST_F(ManagedBkPtTest, BindingFallsBackToILAndEndsInvalidWithoutCode) {
    struct Case {
        const char* name;
        int32_t line;
        std::vector<std::vector<int32_t>> map;  // the method's IL map, when it is asked for
        bool bound;
        uint32_t off;
    } cases[] = {
        {"IL offset without native code", 13, {{0, 5, 12}, {4, 12, 20}}, true, 0x80000009u},
        {"line without code", 12, {}, false, 0},
        {"file not in the module", 11, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BkPtTestClient client(std::string(c.name) == "file not in the module" ? "b.cs" : "a.cs", c.line);
        p->client.commands.clear();
        p->client.replies.clear();
        if (!c.map.empty()) scriptInfo(c.map);
        if (c.bound) p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 3);
        WMCSrcBkPt* bp = srcBkPt(client);
        EXPECT_EQ(bp->_isVerified, c.bound);
        EXPECT_EQ(bp->_isInvalid, !c.bound);
        EXPECT_EQ(client.told, (Told{{c.bound, !c.bound}}));
        int32_t n = -1;
        bp->getLocs(nullptr, 0, &n);
        EXPECT_EQ(n, c.bound ? 1 : 0);
        if (c.bound) {
            ASSERT_EQ(bp->locs.size(), 1u);
            EXPECT_EQ(bp->locs.front().addr.u.wmcil.off, c.off);
            EXPECT_EQ(funcBkPtCommands().size(), 1u);
            EXPECT_EQ(funcBkPtCommands()[0][6], 1u);  // IL flag
            p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
        } else {
            EXPECT_TRUE(funcBkPtCommands().empty());
        }
        release(bp);
        delete func->auxInfo;
        func->auxInfo = nullptr;
    }
}

TEST_F(ManagedBkPtTest, ARefusedServerBreakpointStillCountsAsALocation) {
    BkPtTestClient client("a.cs", 10);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0xE0000009u);
    WMCSrcBkPt* bp = srcBkPt(client);
    EXPECT_TRUE(bp->_isVerified);
    EXPECT_EQ(bp->_nLocs, 1);
    EXPECT_EQ(bp->locs.front().addr.u.wmcil.off, 0x80000000u);
    release(bp);
}

TEST_F(ManagedBkPtTest, AModuleLoadBindsAndItsUnloadTakesOnlyItsLocations) {
    BkPtTestClient client("util.cs", 31);
    WMCSrcBkPt* bp = srcBkPt(client);
    EXPECT_FALSE(bp->_isVerified);
    EXPECT_EQ(client.told, (Told{{0, 1}}));
    client.told.clear();

    // The library arrives: its function has no native code yet, so its IL offset is bound.
    WMCModule* lib = libModule({"C:\\lib\\Util.cs"});
    WMCFuncReply noCode;
    p->client.script(noCode);
    p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 4);
    lists->verifyBkPts(lib, true);
    EXPECT_TRUE(bp->_isVerified);
    EXPECT_EQ(client.told, (Told{{1, 0}}));
    ASSERT_EQ(bp->_nLocs, 1);
    EXPECT_EQ(bp->locs.front().addr.u.wmcil.modId, 2u);
    EXPECT_EQ(bp->locs.front().addr.u.wmcil.off, 0x80000006u);

    // A module that leaves takes only its own locations.
    client.told.clear();
    p->client.commands.clear();
    lists->verifyBkPts(module, false);
    EXPECT_EQ(bp->_nLocs, 1);
    EXPECT_TRUE(client.told.empty());
    EXPECT_TRUE(funcBkPtCommands().empty());

    cs->linkUnitPtrList.unlink(lib);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
    lists->verifyBkPts(lib, false);
    cs->linkUnitPtrList.append(lib);
    EXPECT_FALSE(bp->_isVerified);
    EXPECT_EQ(bp->_nLocs, 0);
    EXPECT_TRUE(bp->locs.empty());
    EXPECT_EQ(client.told, (Told{{0, 0}, {0, 1}}));  // unverified, then the pass finds no code elsewhere
    ASSERT_EQ(funcBkPtCommands().size(), 1u);
    EXPECT_EQ(funcBkPtCommands()[0][5], 0u);  // cleared
    release(bp);
}

TEST_F(ManagedBkPtTest, VerificationNeedsProcessAndSourceCallbacks) {
    BkPtTestClient client("a.cs", 10);
    IDbkProcClntOps* procOps = p->callBacks;
    p->callBacks = nullptr;
    WMCSrcBkPt* bp = srcBkPt(client);
    EXPECT_FALSE(bp->_isVerified);
    EXPECT_FALSE(bp->_isInvalid);
    EXPECT_EQ(client.fileAsked, 0);
    EXPECT_EQ(bp->hndlr(), nullptr);
    p->callBacks = procOps;

    auto* orphan = new WMCSrcBkPt(nullptr, lists, p);
    lists->addBkPt(orphan);
    lists->verifyBkPts();
    EXPECT_FALSE(orphan->_isVerified);
    EXPECT_TRUE(orphan->_isInvalid);
    EXPECT_EQ(orphan->hndlr(), nullptr);
    release(orphan);
    release(bp);
}

TEST_F(ManagedBkPtTest, AddressBreakpointsKeepOptionsAnswerFixedValuesAndEndInvalidWhenRefused) {
    BkPtTestClient client("", 0);
    DbkProcAddr_t at = managedAt(0x80000004u);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 9);
    WMCFuncBkPt* bp = funcBkPt(client, at);
    EXPECT_TRUE(bp->_isVerified);
    EXPECT_NE(bp->hndlr, nullptr);
    EXPECT_EQ(client.told, (Told{{1, 0}}));

    EXPECT_EQ(bp->setOpt(DbkBkPtOpts_t(1)), S_OK);
    EXPECT_EQ(bp->setOpt(DbkBkPtOpts_t(4)), S_OK);
    DbkBkPtState_t st = DbkBkPtState_UNVERIFIED;
    int32_t opts = 0;
    bp->getFlags(&st, &opts);
    EXPECT_EQ(st, DbkBkPtState_VERIFIED);
    EXPECT_EQ(opts, 5);
    int32_t result = 0;
    EXPECT_EQ(bp->conditionResult(&result, nullptr, 0), S_OK);
    EXPECT_EQ(result, -1);
    BOOL detailed = 1;
    EXPECT_EQ(bp->occurInfo(nullptr, nullptr, &detailed), S_OK);
    EXPECT_EQ(detailed, 0);
    EXPECT_EQ(bp->qi(IID_IDbkBkPt), static_cast<void*>(static_cast<IDbkAddrBkPt*>(bp)));
    EXPECT_EQ(bp->qi(IID_IDbkAddrBkPt), static_cast<void*>(static_cast<IDbkAddrBkPt*>(bp)));
    EXPECT_EQ(bp->qi(IID_IDbkSrcBkPt), nullptr);

    // Disabled it is cleared in the server; enabled again the server refuses it.
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
    bp->setEnable(0);
    mgr->dispatchEvents();
    EXPECT_FALSE(bp->_isVerified);
    EXPECT_EQ(bp->hndlr, nullptr);
    ASSERT_EQ(funcBkPtCommands().size(), 2u);
    EXPECT_EQ(funcBkPtCommands()[1][7], 9u);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0xE0000009u);
    bp->setEnable(1);
    EXPECT_FALSE(bp->_isVerified);
    EXPECT_TRUE(bp->_isInvalid);
    release(bp);
    EXPECT_EQ(client.refs, 1);
}

// The server does not clear a breakpoint (the runtime refuses, or the server answers nothing):
// the kernel drops its record all the same, without an assertion, and sets it again when asked.
TEST_F(ManagedBkPtTest, ABreakpointTheServerDoesNotClearIsDroppedAllTheSame) {
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "refused" : "no answer");
        BkPtTestClient client("", 0);
        p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 9);
        WMCFuncBkPt* bp = funcBkPt(client, managedAt(0x80000004u));
        ASSERT_TRUE(bp->_isVerified);
        AssertCapture capture;
        if (answered) p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0xE0000009u);
        bp->setEnable(0);
        mgr->dispatchEvents();
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
        EXPECT_FALSE(bp->_isVerified);
        EXPECT_EQ(bp->hndlr, nullptr);
        p->client.replies.clear();
        p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 10);
        bp->setEnable(1);
        EXPECT_TRUE(bp->_isVerified);
        EXPECT_EQ(funcBkPtCommands().back()[5], 1u) << "set again";
        p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
        release(bp);
        EXPECT_EQ(client.refs, 1);
        p->client.replies.clear();
        p->client.commands.clear();
    }
}

TEST_F(ManagedBkPtTest, ExceptionBreakpointReportsTheServersTypeNameAndClearsTheException) {
    BkPtTestClient client("", 0);
    client.AddRef();
    auto* xbp = new WMCXEvBkPt(&client, lists, p);
    lists->addBkPt(xbp);
    lists->verifyBkPts();
    EXPECT_TRUE(xbp->_isVerified);
    p->xevCallBacks = &client;

    // Before any exception stopped the thread: nothing occurred, and the server is not asked.
    {
        p->client.commands.clear();
        DbkXEvInfo_t none{};
        none.evType = DbkXEvBkPt_THROW;
        none.evAddr.form = DAF_WMCIL;
        EXPECT_EQ(xbp->occurInfo(thread, &none), S_OK);
        EXPECT_EQ(none.evType, DbkXEvBkPt_NONE);
        EXPECT_EQ(none.evAddr.form, 0u);
        ASSERT_NE(none.evTypeName, nullptr);
        EXPECT_STREQ(none.evTypeName, "");
        EXPECT_TRUE(p->client.commands.empty());
    }

    struct Case {
        const char* name;
        uint32_t clientData;  // 1 unhandled
        uint32_t rc;
        const char* typeName;
        DbkXEvBkPtTy_t type;
        const char* reported;
    } cases[] = {
        {"first chance", 0, 0, "Calc.CalcError", DbkXEvBkPt_THROW, "Calc.CalcError"},
        {"unhandled", 1, 0, "Calc.CalcError", DbkXEvBkPt_UNHANDLED, "Calc.CalcError"},
        {"unreadable", 0, 0xE000000Bu, nullptr, DbkXEvBkPt_THROW, "variable access error"},
        {"no name", 0, 0, "", DbkXEvBkPt_THROW, "variable access error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStop();
        deliver(WMCOsEv_EXCEPTION, 5, c.clientData);
        int32_t why = 0;
        thread->whyStoppedMask(&why);
        EXPECT_EQ(uint32_t(why), uint32_t(DbkTStop_XEV));
        EXPECT_EQ(sent(PCS_CONTINUE), 0u);
        p->client.replies.clear();
        WMCValueReply reply(PCS_THREAD_GET_EXCEPT_VAL);
        reply.rc = DbkRetVal(c.rc);
        reply.msg = c.typeName;
        p->client.script(reply);
        DbkXEvInfo_t info{};
        EXPECT_EQ(xbp->occurInfo(thread, &info), S_OK);
        EXPECT_EQ(info.evType, c.type);
        EXPECT_EQ(info.evLang, DbkXEvLang_WMC);
        EXPECT_EQ(info.evAddr.form, uint32_t(DAF_WMCIL));
        EXPECT_EQ(info.evAddr.u.wmcil.funcTok, managedCodeTok);
        EXPECT_EQ(info.evObject.form, uint32_t(DAF_WMCIL));
        EXPECT_EQ(info.evObject.u.wmcil.modId, 0u);
        ASSERT_NE(info.evTypeName, nullptr);
        EXPECT_STREQ(info.evTypeName, c.reported);
        auto asked = commandsOf(PCS_THREAD_GET_EXCEPT_VAL);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], (std::vector<uint32_t>{PCS_THREAD_GET_EXCEPT_VAL, p->kernelProcId(), 0x77, 0, 0}));
    }

    // Without a thread or a record nothing is asked.
    p->client.commands.clear();
    DbkXEvInfo_t info{};
    EXPECT_EQ(xbp->occurInfo(nullptr, &info), S_OK);
    EXPECT_EQ(xbp->occurInfo(thread, nullptr), S_OK);
    EXPECT_TRUE(p->client.commands.empty());

    // Clearing marks the thread in the server; a refusal is an invalid request.
    WMCValueReply cleared(PCS_THREAD_GET_EXCEPT_VAL);
    p->client.script(cleared);
    EXPECT_EQ(xbp->clearException(thread), S_OK);
    EXPECT_EQ(commandsOf(PCS_THREAD_GET_EXCEPT_VAL).back(),
              (std::vector<uint32_t>{PCS_THREAD_GET_EXCEPT_VAL, p->kernelProcId(), 0x77, 0, 1}));
    p->client.scriptPlain(PCS_THREAD_GET_EXCEPT_VAL, 0xE000000Bu);
    EXPECT_EQ(xbp->clearException(thread), HRESULT(0xE0000009u));

    // Disabled it is unverified; exceptions still reach its callbacks.
    xbp->setEnable(0);
    EXPECT_FALSE(xbp->_isVerified);
    size_t asked = client.hits.size();
    freshStop();
    deliver(WMCOsEv_EXCEPTION, 5, 0);
    EXPECT_EQ(client.hits.size(), asked + 1);
    p->xevCallBacks = nullptr;
    release(xbp);
}

// The current exception as a class inspector titled by how the exception was raised; an error
// inspector when its class is not known or its type could not be read.
TEST_F(ManagedBkPtTest, TheExceptionObjectInspector) {
    BkPtTestClient client("", 0);
    client.AddRef();
    auto* xbp = new WMCXEvBkPt(&client, lists, p);
    WMCClass* calcError =
        findNameSpace(appDom, "Calc", true)->addClass("CalcError", 0x02000022, module, appDom->intern("CalcError"));
    module->addClass(calcError, 0x02000022);
    calcError->classInfoReply = new WMCClassReply;
    thread->setCurrEvaluator(cs);
    csTest->engine = &csTest->csEng;
    struct Case {
        const char* typeName;
        DbkXEvBkPtTy_t type;
        const char* title;  // null: an error inspector
    };
    for (const Case& c :
         {Case{"Calc.CalcError", DbkXEvBkPt_THROW, "current exception"},
          Case{"Calc.CalcError", DbkXEvBkPt_UNHANDLED, "current unhandled exception"},
          Case{"variable access error", DbkXEvBkPt_THROW, nullptr}, Case{"Calc.Unknown", DbkXEvBkPt_THROW, nullptr}}) {
        SCOPED_TRACE(c.typeName);
        thread->xEvTypeName = c.typeName;
        thread->xEvInfo.evType = c.type;
        thread->context->setValid(false);
        p->client.replies.clear();
        p->client.scriptFrameContext(1, managedCodeTok);
        IDbkInspect* insp = nullptr;
        ASSERT_EQ(xbp->inspXObj(thread, &insp), S_OK);
        ASSERT_NE(insp, nullptr);
        LPSTR text = nullptr;
        if (c.title) {
            auto* classInsp = dynamic_cast<ClassInsp*>(insp);
            ASSERT_NE(classInsp, nullptr);
            EXPECT_EQ(classInsp->ourClass, calcError);
            EXPECT_EQ(insp->originalString(&text), S_OK);
            EXPECT_STREQ(text, c.title);
        } else {
            EXPECT_NE(dynamic_cast<ErrInsp*>(insp), nullptr);
            EXPECT_EQ(insp->originalString(&text), S_OK);
            EXPECT_STREQ(text, "variable access error");
        }
        insp->Release();
    }
    EXPECT_EQ(xbp->inspXObj(thread, nullptr), S_OK);
    csTest->engine = nullptr;
    thread->setCurrEvaluator(nullptr);
    release(xbp);
}

}  // namespace
