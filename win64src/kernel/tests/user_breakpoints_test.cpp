// The client's breakpoint objects in a Win64 process beside the stand-in server: address
// breakpoints in int3s and debug registers, a source breakpoint bound to the stand-in evaluator's
// line codes, and the decoding of a stop at an exception-notification routine.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>

#include "../fixtures/SrcBkPtClient.h"
#include "ChildProgram.h"
#include "FakeEvaluatorFixture.h"
#include "IAddrBkPt.h"
#include "PE64ImageBuilder.h"
#include "W64ExecBkPtHndlr.h"
#include "W64SrcBkPt.h"
#include "W64TContext.h"
#include "W64XEvBkPt.h"

namespace {

using namespace w64;
using namespace w64test::procsession;
using namespace pe64test;

constexpr uint64_t userLibBase = 0x7ff830000000ull;
constexpr DWORD userMainTid = 100;

// The breakpoint client of these tests: a verified breakpoint is told as 1 whether or not it is
// also invalid.
class BkPtClient : public linedebug::SrcBkPtClient {
public:
    explicit BkPtClient(const char* file = nullptr, int32_t line = 0)
        : SrcBkPtClient(file, line, linedebug::VerifiedCodes::kVerifiedFirst) {}
};

FakeEvalScript* userScript = nullptr;

// A process stopped at its first address, with thread 100 and the stand-in evaluator bound.
class UserBreakpoints : public FakeEvaluatorProcTest {
protected:
    void SetUp() override {
        FakeEvaluatorProcTest::SetUp();
        if (HasFatalFailure()) return;
        userScript = fakeScript;
        start(standinScript);
        id = create("x");
        p = proc(id);
        ASSERT_NE(p, nullptr);
        event(id, CREATE_PROCESS_DEBUG_EVENT, userMainTid, 0x140001000);
        ASSERT_EQ(p->procState(), DbkPState_MAPPED);
        t = dynamic_cast<W64Thread*>(p->findThreadByOsId(userMainTid));
        ASSERT_NE(t, nullptr);
        clearLog();
    }
    void TearDown() override {
        if (userScript) userScript->nLineAddrs = 0;
        FakeEvaluatorProcTest::TearDown();
    }
    // The image lies in the stand-in's memory at base; its file beside it in the temporary folder
    // (with an rsm file when it is to be the compiled evaluator's).
    void loadModule(const std::vector<uint8_t>& image, uint64_t base, const std::string& name, bool compiled) {
        int32_t moved = 0;
        ASSERT_TRUE(p->setMem(base, int32_t(image.size()), image.data(), &moved).isOk());
        std::string path = tmp + name + ".dll";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (compiled) std::ofstream(tmp + name + ".rsm") << "symbols";
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        static std::string kept;
        static const char* keptPtr;
        kept = path;
        keptPtr = kept.c_str();
        osEvent(LOAD_DLL_DEBUG_EVENT, [&](DEBUG_EVENT& ev) {
            ev.u.LoadDll.lpBaseOfDll = reinterpret_cast<void*>(base);
            ev.u.LoadDll.hFile = h;
            ev.u.LoadDll.lpImageName = const_cast<char**>(&keptPtr);
        });
        DeleteFileA((tmp + name + ".rsm").c_str());
    }
    // A module with a compiled evaluator's symbols at userLibBase, whose file of a source breakpoint
    // is numbered fileIndex and whose line is at the offsets the stand-in evaluator answers.
    void loadUnitLib(int fileIndex, std::initializer_list<unsigned> offsets) {
        userScript->fileIndex = fileIndex;
        ASSERT_LE(offsets.size(), std::size(userScript->lineAddrs));
        std::copy(offsets.begin(), offsets.end(), userScript->lineAddrs);
        userScript->nLineAddrs = int(offsets.size());
        ImageBuilder b;
        loadModule(b.build(), userLibBase, "unitlib", true);
    }
    void unloadModule(uint64_t base) {
        osEvent(UNLOAD_DLL_DEBUG_EVENT,
                [&](DEBUG_EVENT& ev) { ev.u.UnloadDll.lpBaseOfDll = reinterpret_cast<void*>(base); });
    }
    void osEvent(DWORD code, const std::function<void(DEBUG_EVENT&)>& fill) {
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = code;
        ev.dwProcessId = 900;
        ev.dwThreadId = userMainTid;
        fill(ev);
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        W64OSEvent os(id, ev, 1, *regs);
        session->processOSEvent(&os);
    }
    // The addresses SET_MEM wrote an int3 to, and those it wrote anything else to.
    std::vector<uint64_t> int3sWritten(bool int3 = true) {
        std::vector<uint64_t> out;
        for (const Logged& l : logged(PCntrlCmd_SET_MEM))
            if (l.aux.size() == 1 && (l.aux[0] == 0xCC) == int3) out.push_back(l.rec.cmdSetMem.addr);
        return out;
    }
    static DbkProcAddr_t at(uint64_t a) { return DbkProcAddr64(a); }
    // A data breakpoint at 0x9000 that the kernel cannot place: unverified, invalid, its client told
    // so, no debug register taken; it is deleted again.
    void expectDataBreakpointInvalid(DbkMemAcc_t acc) {
        SCOPED_TRACE(int(acc));
        BkPtClient c;
        IDbkAddrBkPt* bp = nullptr;
        DbkProcAddr_t a = at(0x9000);
        ASSERT_EQ(p->newAddrBkPt(&c, &a, 4, acc, &bp), S_OK);
        ASSERT_NE(bp, nullptr);
        EXPECT_FALSE(verified(bp));
        EXPECT_TRUE(invalid(bp));
        EXPECT_EQ(c.verifiedCalls, std::vector<int>{2});
        EXPECT_EQ(p->dbgRegsMgr.nBkPts, 0);
        EXPECT_EQ(p->delBkPt(bp), S_OK);
    }
    static bool verified(IDbkBkPt* bp) {
        BOOL v = FALSE;
        bp->isVerified(&v);
        return v != FALSE;
    }
    static bool invalid(IDbkBkPt* bp) {
        BOOL v = FALSE;
        bp->isInvalid(&v);
        return v != FALSE;
    }

    const char* standinScript = "startok";
    W64Proc* p = nullptr;
    W64Thread* t = nullptr;
};

TEST_F(UserBreakpoints, ExecuteBreakpointIsAnInt3EvenWithTheDebugRegistersFree) {
    BkPtClient c;
    IDbkAddrBkPt* bp = nullptr;
    DbkProcAddr_t a = at(0x140001100);
    ASSERT_EQ(p->newAddrBkPt(&c, &a, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(verified(bp));
    EXPECT_EQ(c.verifiedCalls, std::vector<int>{1});
    EXPECT_EQ(int3sWritten(), std::vector<uint64_t>{0x140001100});
    EXPECT_EQ(p->dbgRegsMgr.nBkPts, 0);
    EXPECT_NE(p->getEvHndlrMgr().findBkPt(0x140001100), nullptr);
    clearLog();

    // Unverified: the int3 goes and the handler is cancelled.
    EXPECT_EQ(bp->setEnable(FALSE), S_OK);
    EXPECT_FALSE(verified(bp));
    EXPECT_EQ(int3sWritten(false), std::vector<uint64_t>{0x140001100});
    EXPECT_EQ(p->getEvHndlrMgr().findBkPt(0x140001100), nullptr);
    EXPECT_EQ(p->getEvHndlrMgr().findHndlr(EvHndlrOp_WIN64_EXEC_BKPT, nullptr), nullptr);
    EXPECT_EQ(p->delBkPt(bp), S_OK);
    EXPECT_EQ(c.refs, 1);
}

// A breakpoint at an address of another form, at none, or watching no known access is a request the
// process does not offer: INVALID_REQUEST, no breakpoint, its client not kept, nothing written; the
// session goes on and the next breakpoint is placed.
TEST_F(UserBreakpoints, BreakpointsOfOtherAddressFormsOrAccessKindsAreRefused) {
    DbkProcAddr_t a32{};
    a32.form = DAF_32;
    a32.u.a32.off = 0x40001100;
    DbkProcAddr_t unknownForm = at(0x140001100);
    unknownForm.form = 0x7777;
    const DbkProcAddr_t good = at(0x140001100);
    const struct {
        const char* name;
        const DbkProcAddr_t* addr;
        DbkMemAcc_t acc;
    } cases[] = {
        {"DAF_32 execute", &a32, DbkMemAcc_EXECUTE},
        {"DAF_32 write", &a32, DbkMemAcc_WRITE},
        {"DAF_WMCIL execute", &kEmptyWmcAddr, DbkMemAcc_EXECUTE},
        {"unknown form", &unknownForm, DbkMemAcc_EXECUTE},
        {"no address", nullptr, DbkMemAcc_EXECUTE},
        {"access kind 3", &good, DbkMemAcc_t(3)},
        {"access kind 0xFFFFFFFF", &good, DbkMemAcc_t(0xFFFFFFFFu)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        BkPtClient c;
        auto* bp = reinterpret_cast<IDbkAddrBkPt*>(uintptr_t(1));
        EXPECT_EQ(p->newAddrBkPt(&c, k.addr, 4, k.acc, &bp), HRESULT(0xE0000009u));
        EXPECT_EQ(bp, nullptr);
        EXPECT_EQ(c.refs, 1);
    }
    EXPECT_TRUE(logged(PCntrlCmd_SET_MEM).empty());
    EXPECT_EQ(p->dbgRegsMgr.nBkPts, 0);

    BkPtClient c;
    IDbkAddrBkPt* bp = nullptr;
    DbkProcAddr_t a = good;
    ASSERT_EQ(p->newAddrBkPt(&c, &a, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(verified(bp));
    EXPECT_EQ(int3sWritten(), std::vector<uint64_t>{0x140001100});
    EXPECT_EQ(p->delBkPt(bp), S_OK);
}

TEST_F(UserBreakpoints, DeletingAVerifiedBreakpointLeavesNoEventPending) {
    // The cancelled handler's completion is dispatched before delBkPt returns: the next OS event
    // of the process finds the queue empty, as it requires.
    BkPtClient c;
    IDbkAddrBkPt* bp = nullptr;
    DbkProcAddr_t a = at(0x140001100);
    ASSERT_EQ(p->newAddrBkPt(&c, &a, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
    ASSERT_TRUE(verified(bp));
    EXPECT_EQ(p->delBkPt(bp), S_OK);
    EXPECT_TRUE(p->getEvHndlrMgr().pendingEvents.isEmpty());
    EXPECT_EQ(p->getEvHndlrMgr().findBkPt(0x140001100), nullptr);
    EXPECT_EQ(int3sWritten(false), std::vector<uint64_t>{0x140001100});
}

TEST_F(UserBreakpoints, DeletingAllBreakpointsUnbindsEachTellsItsClientAndReleasesIt) {
    // An int3, a debug-register watch and a source breakpoint created disabled (never bound).
    BkPtClient exec, data, src("unit.pas", 12);
    IDbkAddrBkPt* execBp = nullptr;
    IDbkAddrBkPt* dataBp = nullptr;
    IDbkSrcBkPt* srcBp = nullptr;
    DbkProcAddr_t a = at(0x140001100), d = at(0x5000);
    ASSERT_EQ(p->newAddrBkPt(&exec, &a, 1, DbkMemAcc_EXECUTE, &execBp), S_OK);
    ASSERT_EQ(p->newAddrBkPt(&data, &d, 4, DbkMemAcc_WRITE, &dataBp), S_OK);
    ASSERT_EQ(p->newSrcBkPt(&src, TRUE, &srcBp), S_OK);
    ASSERT_TRUE(verified(execBp));
    ASSERT_TRUE(verified(dataBp));
    ASSERT_FALSE(verified(srcBp));
    ASSERT_EQ(p->dbgRegsMgr.nBkPts, 1);
    exec.verifiedCalls.clear();
    data.verifiedCalls.clear();
    clearLog();

    EXPECT_EQ(p->delAllBkPts(), S_OK);
    // The bound ones were unbound and their clients heard of it; the unbound one had nothing to say.
    EXPECT_EQ(exec.verifiedCalls, std::vector<int>{0});
    EXPECT_EQ(data.verifiedCalls, std::vector<int>{0});
    EXPECT_TRUE(src.verifiedCalls.empty());
    EXPECT_EQ(int3sWritten(false), std::vector<uint64_t>{0x140001100});
    EXPECT_EQ(p->getEvHndlrMgr().findBkPt(0x140001100), nullptr);
    EXPECT_EQ(p->dbgRegsMgr.nBkPts, 0);
    EXPECT_TRUE(p->getEvHndlrMgr().pendingEvents.isEmpty());
    EXPECT_TRUE(p->verifiedBkPts.isEmpty());
    EXPECT_TRUE(p->unVerifiedBkPts.isEmpty());
    // Every object let its client go.
    EXPECT_EQ(exec.refs, 1u);
    EXPECT_EQ(data.refs, 1u);
    EXPECT_EQ(src.refs, 1u);
    // A process without breakpoints deletes nothing, and a new one binds as before.
    EXPECT_EQ(p->delAllBkPts(), S_OK);
    BkPtClient again;
    IDbkAddrBkPt* bp = nullptr;
    ASSERT_EQ(p->newAddrBkPt(&again, &a, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
    EXPECT_TRUE(verified(bp));
    EXPECT_EQ(p->delBkPt(bp), S_OK);
}

TEST_F(UserBreakpoints, DataBreakpointsTakeADebugRegisterUntilUnverified) {
    struct Case {
        DbkMemAcc_t acc;
        int32_t len;
        uint64_t addr;
        uint64_t dr7;  // the slot-0 fields the watch sets, with the fixed bit 10
    } cases[] = {
        {DbkMemAcc_WRITE, 4, 0x5000, 0x3 | (1u << 16) | (3u << 18) | 0x400},
        {DbkMemAcc_READ, 2, 0x6002, 0x3 | (3u << 16) | (1u << 18) | 0x400},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.addr);
        BkPtClient c;
        IDbkAddrBkPt* bp = nullptr;
        DbkProcAddr_t a = at(k.addr);
        ASSERT_EQ(p->newAddrBkPt(&c, &a, k.len, k.acc, &bp), S_OK);
        ASSERT_NE(bp, nullptr);
        EXPECT_TRUE(verified(bp));
        EXPECT_TRUE(int3sWritten().empty());
        auto* obj = static_cast<IAddrBkPt*>(bp);
        EXPECT_EQ(p->dbgRegsMgr.bkPts[0], obj);
        ASSERT_NE(obj->hndlr, nullptr);
        EXPECT_EQ(obj->hndlr->op, EvHndlrOp_WIN64_HW_BKPT);
        EXPECT_EQ(obj->hndlr->state, EvHndlrState_ACTIVE);
        // The stopped thread's registers hold the watch: the stand-in's DR7 of thread 100 is
        // 0x6408, whose other slots' fields and bits 11 to 15 the watch clears.
        const DbgRegs& d = t->tcontext()._dregs;
        EXPECT_EQ(d.r[0], k.addr);
        EXPECT_EQ(d.r[7], k.dr7);

        EvHndlr* h = obj->hndlr;
        EXPECT_EQ(bp->setEnable(FALSE), S_OK);
        EXPECT_FALSE(verified(bp));
        EXPECT_EQ(p->dbgRegsMgr.nBkPts, 0);
        EXPECT_EQ(t->tcontext()._dregs.r[0], 0u);
        EXPECT_EQ(obj->hndlr, nullptr);
        EXPECT_NE(h->state, EvHndlrState_ACTIVE);
        // A change outside the process's passes is told by the next pass.
        EXPECT_EQ(c.verifiedCalls, std::vector<int>{1});
        EXPECT_EQ(p->delBkPt(bp), S_OK);
    }
}

TEST_F(UserBreakpoints, AFifthDataBreakpointStaysUnverifiedButValid) {
    BkPtClient c[5];
    IDbkAddrBkPt* bp[5] = {};
    for (int i = 0; i < 5; ++i) {
        DbkProcAddr_t a = at(0x8000 + 0x10 * uint64_t(i));
        ASSERT_EQ(p->newAddrBkPt(&c[i], &a, 4, DbkMemAcc_WRITE, &bp[i]), S_OK);
    }
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(verified(bp[i])) << i;
    EXPECT_FALSE(verified(bp[4]));
    EXPECT_FALSE(invalid(bp[4]));
    EXPECT_EQ(static_cast<IAddrBkPt*>(bp[4])->hndlr, nullptr);
    for (IDbkAddrBkPt* b : bp) EXPECT_EQ(p->delBkPt(b), S_OK);
    EXPECT_EQ(p->dbgRegsMgr.nBkPts, 0);
}

// The kernel reads VESSIK_NOHARDBP once per program: the test runs in a child of its own with it set.
TEST_F(UserBreakpoints, DataBreakpointsAreInvalidWithoutHardwareBreakpoints) {
    if (!std::getenv("VESSIK_NOHARDBP")) {
        EXPECT_EQ(testchild::runThisTestInChild("VESSIK_NOHARDBP"), 0u);
        return;
    }
    for (DbkMemAcc_t acc : {DbkMemAcc_READ, DbkMemAcc_WRITE}) expectDataBreakpointInvalid(acc);
    // An execute breakpoint does not need them.
    BkPtClient c;
    IDbkAddrBkPt* bp = nullptr;
    DbkProcAddr_t a = at(0x140001100);
    ASSERT_EQ(p->newAddrBkPt(&c, &a, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
    EXPECT_TRUE(verified(bp));
    EXPECT_EQ(p->delBkPt(bp), S_OK);
}

// A server that finds the debug registers unusable.
class UserBreakpointsWithoutDebugRegisters : public UserBreakpoints {
protected:
    UserBreakpointsWithoutDebugRegisters() { standinScript = "startok nodr6"; }
};

TEST_F(UserBreakpointsWithoutDebugRegisters, DataBreakpointsAreInvalid) {
    expectDataBreakpointInvalid(DbkMemAcc_WRITE);
}

TEST_F(UserBreakpoints, SourceBreakpointTakesEachAddressOnceWhereItsInt3GoesIn) {
    // The evaluator answers one address twice and one the stand-in cannot write.
    loadUnitLib(3, {0x1100, 0x1120, 0x1100, 0x70010});
    W64Eval32* host = dynamic_cast<W64Eval32*>(p->findEvaluator(DbkEval_OSTREL));
    ASSERT_NE(host, nullptr);
    clearLog();

    BkPtClient c("unit1.pas", 7);
    IDbkSrcBkPt* bp = nullptr;
    ASSERT_EQ(p->newSrcBkPt(&c, FALSE, &bp), S_OK);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(verified(bp));
    EXPECT_EQ(c.verifiedCalls, std::vector<int>{1});
    EXPECT_EQ(int3sWritten(), (std::vector<uint64_t>{0x1100, 0x1120}));
    int32_t n = -1;
    EXPECT_EQ(bp->nLocations(&n), S_OK);
    EXPECT_EQ(n, 2);
    DbkProcAddr_t locs[4] = {};
    EXPECT_EQ(bp->getLocs(locs, 1, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(locs[0].form, uint32_t(DAF_64));
    EXPECT_EQ(locs[0].u.a64.off, 0x1100u);
    EXPECT_EQ(locs[1].form, 0u);
    EXPECT_EQ(bp->getLocs(locs, 4, &n), S_OK);
    EXPECT_EQ(locs[1].u.a64.off, 0x1120u);
    auto* obj = static_cast<W64SrcBkPt*>(bp);
    ASSERT_EQ(obj->locs.size(), 2u);
    EXPECT_EQ(obj->locs[0]._cp.file_index, 3u);
    EXPECT_EQ(obj->locs[0]._cp.line_no, 7u);
    EXPECT_EQ(obj->hndlr()->whyStopped, uint32_t(DbkTStop_AT_BP));
    clearLog();

    // The module goes: exactly its locations, all of them here, and the client is told.
    unloadModule(userLibBase);
    EXPECT_FALSE(verified(bp));
    EXPECT_EQ(obj->locs.size(), 0u);
    EXPECT_EQ(c.verifiedCalls, (std::vector<int>{1, 0}));
    EXPECT_EQ(int3sWritten(false), (std::vector<uint64_t>{0x1100, 0x1120}));
    // The handler stays, without addresses.
    EXPECT_EQ(obj->hndlr()->state, EvHndlrState_ACTIVE);
    EXPECT_EQ(obj->hndlr()->nAddrs, 0);
    EXPECT_EQ(p->delBkPt(bp), S_OK);
    EXPECT_EQ(c.refs, 1);
}

TEST_F(UserBreakpoints, VerifiedSourceBreakpointGrowsAndShrinksWithTheModulesOfItsFile) {
    // Two modules with line tables of their own (each its own symbol table) holding the same
    // source line: two runs of code in the first, one in the second.
    std::ofstream(tmp + "unitA.lines") << "1100 1108 7 unit1.pas\n1108 1110 8 unit1.pas\n1110 1118 7 unit1.pas\n";
    std::ofstream(tmp + "unitB.lines") << "1200 1210 7 UNIT1.PAS\n";
    const uint64_t baseA = userLibBase, baseB = userLibBase + 0x100000;
    ImageBuilder b;
    loadModule(b.build(), baseA, "unitA", true);
    BkPtClient c("c:\\src\\unit1.pas", 7);
    IDbkSrcBkPt* bp = nullptr;
    ASSERT_EQ(p->newSrcBkPt(&c, FALSE, &bp), S_OK);
    ASSERT_NE(bp, nullptr);
    auto* obj = static_cast<W64SrcBkPt*>(bp);
    auto addrs = [&] {
        std::vector<uint64_t> out;
        for (const auto& l : obj->locs) out.push_back(l._addr);
        return out;
    };
    EXPECT_TRUE(verified(bp));
    EXPECT_EQ(addrs(), (std::vector<uint64_t>{baseA + 0x1100, baseA + 0x1110}));
    EXPECT_EQ(c.verifiedCalls, std::vector<int>{1});

    // The second module's unit binds the verified breakpoint there too, and the client is told.
    loadModule(b.build(), baseB, "unitB", true);
    EXPECT_TRUE(verified(bp));
    EXPECT_EQ(addrs(), (std::vector<uint64_t>{baseA + 0x1100, baseA + 0x1110, baseB + 0x1200}));
    EXPECT_EQ(c.verifiedCalls, (std::vector<int>{1, 1}));
    clearLog();

    // The first module goes: exactly its locations.
    unloadModule(baseA);
    EXPECT_TRUE(verified(bp));
    EXPECT_EQ(addrs(), std::vector<uint64_t>{baseB + 0x1200});
    EXPECT_EQ(int3sWritten(false), (std::vector<uint64_t>{baseA + 0x1100, baseA + 0x1110}));
    EXPECT_EQ(c.verifiedCalls, (std::vector<int>{1, 1, 1}));
    unloadModule(baseB);
    EXPECT_FALSE(verified(bp));
    EXPECT_EQ(c.verifiedCalls, (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(p->delBkPt(bp), S_OK);
    DeleteFileA((tmp + "unitA.lines").c_str());
    DeleteFileA((tmp + "unitB.lines").c_str());
}

TEST_F(UserBreakpoints, SourceBreakpointCreatedDisabledBindsWhenEnabled) {
    loadUnitLib(1, {0x1300});
    clearLog();
    BkPtClient c("unit1.pas", 9);
    IDbkSrcBkPt* bp = nullptr;
    ASSERT_EQ(p->newSrcBkPt(&c, TRUE, &bp), S_OK);
    ASSERT_NE(bp, nullptr);
    EXPECT_FALSE(verified(bp));
    EXPECT_TRUE(int3sWritten().empty());
    EXPECT_EQ(bp->setEnable(TRUE), S_OK);
    EXPECT_TRUE(verified(bp));
    EXPECT_EQ(int3sWritten(), std::vector<uint64_t>{0x1300});
    EXPECT_EQ(bp->setEnable(FALSE), S_OK);
    EXPECT_FALSE(verified(bp));
    EXPECT_EQ(int3sWritten(false), std::vector<uint64_t>{0x1300});
    EXPECT_EQ(p->delBkPt(bp), S_OK);
}

TEST_F(UserBreakpoints, SourceBreakpointWithoutCallbacksIsInvalid) {
    auto* bp = new W64SrcBkPt(nullptr, *p);
    p->addBkPt(bp);
    p->verifyBkPts();
    EXPECT_TRUE(bp->_isInvalid);
    EXPECT_FALSE(bp->_isVerified);
    EXPECT_EQ(bp->hndlr(), nullptr);
    bp->DbkRelease();
}

// A library exporting both notification routines, loaded without line information.
class ExceptionBreakpoint : public UserBreakpoints {
protected:
    void SetUp() override {
        UserBreakpoints::SetUp();
        if (!p) return;
        ASSERT_EQ(p->setXEvBkPt(&c, &xev), S_OK);
        ASSERT_NE(xev, nullptr);
        EXPECT_FALSE(verified(xev));
        ImageBuilder b;
        b.exports = {{"@DbgExcNotify", 0x1010, ""}, {"_TovrandelCppDbgExcNotify", 0x1020, ""}};
        loadModule(b.build(), userLibBase, "runtime", false);
        obj = static_cast<W64XEvBkPt*>(xev);
    }
    // The thread as if stopped at the routine's int3 with these arguments; the fifth lies in the
    // stand-in's memory.
    void stopAt(uint64_t routine, uint64_t kind, uint64_t nameAt, uint64_t fifth = 0x5555) {
        t->setExecBkPtAddr(routine);
        regs64& r = t->tcontext().regs().r64;
        r.rip = routine;
        r.rcx = kind;
        r.rdx = 0x4000;
        r.r8 = nameAt;
        r.r9 = 0x4444;
        r.rsp = 0x20000;
        int32_t n = 0;
        ASSERT_TRUE(p->setMem(r.rsp + 40, 8, reinterpret_cast<uint8_t*>(&fifth), &n).isOk());
    }
    void putName(uint64_t addr, const std::string& bytes) {
        int32_t n = 0;
        ASSERT_TRUE(p->setMem(addr, int32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), &n).isOk());
    }

    BkPtClient c;
    IDbkXEvBkPt* xev = nullptr;
    W64XEvBkPt* obj = nullptr;
};

TEST_F(ExceptionBreakpoint, IsPlacedOnEachRoutineTheImagesExport) {
    EXPECT_TRUE(verified(xev));
    EXPECT_EQ(c.verifiedCalls, std::vector<int>{1});
    ASSERT_EQ(obj->locs.size(), 2u);
    EXPECT_EQ(obj->nLocs, 2);
    EXPECT_EQ(obj->locs[0]._addr, userLibBase + 0x1010);
    EXPECT_EQ(obj->locs[0]._lang, DbkXEvLang_OSTREL);
    EXPECT_EQ(obj->locs[1]._addr, userLibBase + 0x1020);
    EXPECT_EQ(obj->locs[1]._lang, DbkXEvLang_KVC);
    EXPECT_EQ(obj->bpHndlr->whyStopped, uint32_t(DbkTStop_XEV));
    EXPECT_NE(p->getEvHndlrMgr().findBkPt(userLibBase + 0x1020), nullptr);

    // The image has no line information: unloading it takes the locations, and the last one
    // unverifies the breakpoint.
    unloadModule(userLibBase);
    EXPECT_FALSE(verified(xev));
    EXPECT_EQ(obj->nLocs, 0);
    EXPECT_TRUE(obj->locs.empty());
    EXPECT_EQ(p->getEvHndlrMgr().findBkPt(userLibBase + 0x1020), nullptr);
    EXPECT_EQ(c.verifiedCalls, (std::vector<int>{1, 0}));
}

TEST_F(ExceptionBreakpoint, DecodesTheRoutinesArgumentsByLanguageAndKind) {
    const uint64_t ostrel = userLibBase + 0x1010, kvc = userLibBase + 0x1020;
    const std::string eFoo(
        "\x04"
        "EFoo"),
        eBar("EBar\0", 5);
    struct Case {
        const char* what;
        uint64_t routine, kind, nameAt;
        std::string bytes;  // written at nameAt first
        bool ok;
        DbkXEvBkPtTy_t type;
        uint64_t addr;
        const char* name;
    } cases[] = {
        {"Ostrel raise", ostrel, 0, 0x30000, eFoo, true, DbkXEvBkPt_THROW, 0x4444, "EFoo"},
        {"Ostrel catch", ostrel, 1, 0x30000, eFoo, true, DbkXEvBkPt_CATCH, 0x5555, "EFoo"},
        {"Ostrel finally", ostrel, 2, 0x30000, eFoo, true, DbkXEvBkPt_FINALLY, 0x5555, "EFoo"},
        {"Ostrel unhandled", ostrel, 3, 0x30000, eFoo, true, DbkXEvBkPt_UNHANDLED, 0x4444, "EFoo"},
        {"Ostrel kind past its map", ostrel, 4, 0x30000, eFoo, false, DbkXEvBkPt_NONE, 0, ""},
        // The stand-in reads 8 bytes below its unreadable window at 0x70000.
        {"Ostrel name ending at unreadable memory", ostrel, 0, 0x6FFF8,
         "\x07"
         "ABCDEFG",
         true, DbkXEvBkPt_THROW, 0x4444, "ABCDEFG"},
        {"Ostrel name longer than readable", ostrel, 0, 0x6FFF8,
         "\x08"
         "ABCDEFG",
         false, DbkXEvBkPt_NONE, 0, ""},
        {"Ostrel name unreadable", ostrel, 0, 0x70000, "", false, DbkXEvBkPt_NONE, 0, ""},
        {"C++ throw", kvc, 0, 0x30100, eBar, true, DbkXEvBkPt_THROW, 0x4444, "EBar"},
        {"C++ destructor", kvc, 2, 0x30100, eBar, true, DbkXEvBkPt_DTOR, 0x5555, "EBar"},
        {"C++ handler", kvc, 5, 0x30100, eBar, true, DbkXEvBkPt_HANDLER, 0x5555, "EBar"},
        {"C++ name unreadable", kvc, 3, 0x70000, "", true, DbkXEvBkPt_UNHANDLED, 0x4444, "???"},
        {"C++ kind past its map", kvc, 6, 0x30100, eBar, false, DbkXEvBkPt_NONE, 0, ""},
        {"C++ negative kind", kvc, 0xFFFFFFFF, 0x30100, eBar, false, DbkXEvBkPt_NONE, 0, ""},
        {"not at a routine", userLibBase + 0x1030, 0, 0x30100, eBar, false, DbkXEvBkPt_NONE, 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (!k.bytes.empty()) putName(k.nameAt, k.bytes);
        stopAt(k.routine, k.kind, k.nameAt);
        DbkXEvInfo_t info{};
        info.evType = DbkXEvBkPt_EXCEPT;
        info.evAddr = at(0x77);
        HRESULT hr = xev->occurInfo(t, &info);
        EXPECT_EQ(uint32_t(hr), k.ok ? 0u : 0xE0000009u);
        EXPECT_EQ(info.evType, k.type);
        EXPECT_EQ(info.evAddr.u.a64.off, k.addr);
        EXPECT_EQ(info.evObject.u.a64.off, k.ok ? 0x4000u : 0u);
        ASSERT_NE(info.evTypeName, nullptr);
        EXPECT_STREQ(info.evTypeName, k.name);
        if (k.ok) {
            EXPECT_EQ(info.evLang, k.routine == ostrel ? DbkXEvLang_OSTREL : DbkXEvLang_KVC);
        }
    }

    // A length byte of 128 or more is taken as 255: the rest of what was read.
    std::string longName = "\x90";
    for (int i = 0; i < 260; ++i) longName += char('a' + i % 26);
    putName(0x31000, longName);
    stopAt(ostrel, 0, 0x31000);
    DbkXEvInfo_t info{};
    ASSERT_EQ(xev->occurInfo(t, &info), S_OK);
    // The read of 255 bytes holds the length byte and 254 characters.
    EXPECT_EQ(std::string(info.evTypeName), longName.substr(1, 254));
}

}  // namespace
