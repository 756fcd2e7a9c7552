// Source page protection meeting code that runs in the fake debuggee: the protected page faults
// for real when the thread calls into it, and once opened the thread stops at the page's next line
// start through the run handler's callback; switching protection off puts every byte back but a
// user breakpoint's.
#if !defined(_WIN32) && defined(SRC_PROTECT_PROG)

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "FakeSceneProcTest.h"
#include "FakeW32ProcLife.h"
#include "SrcProtectFixtures.h"
#include "W32TContext.h"

namespace {

// Entries of the program's address table.
enum SrcRunEntry { PROTECT_CALL, SRC_FUNC, SRC_LINE2, SRC_LINE3, SRC_RET };

int srcRunUserCallBack(uint32_t, void*, kvn::NatProc*, kvn::NatThread*) { return 1; }

// Stands in for the process's run handler, the context of the fragment breakpoints.
class SrcRunHndlr : public kvn::EvHndlr {
public:
    explicit SrcRunHndlr(kvn::NatProc* p) : EvHndlr(kvn::EvHndlrOp_RUN, p, false) {}
    int advance(kvn::DbgEvent&) override { return kvn::kEvHandled; }
    void cancel() override {}
    kvn::EvHndlrState_t start(DbkRetVal*) override { return kvn::EvHndlrState_ACTIVE; }
};

class SrcProtectRunTest : public FakeSceneProcTest {
protected:
    void TearDown() override {
        if (proc) proc->runHndlr = nullptr;
        dropW32Proc(proc);
        endFakeW32Debugging(client);
        FakeSceneProcTest::TearDown();
    }
};

}  // namespace

TEST_F(SrcProtectRunTest, ACallIntoAProtectedPageFaultsAndTheOpenedPageStopsTheThreadAtItsNextLineStart) {
    auto owned = std::make_unique<SrcProtectDebuggee>();
    SrcProtectDebuggee& mem = *owned;
    fake = std::move(owned);
    startIn(SRC_PROTECT_PROG, PROTECT_CALL);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(useFakeEvalModule(client));

    const uint32_t func = tableAddr(SRC_FUNC), line2 = tableAddr(SRC_LINE2), line3 = tableAddr(SRC_LINE3),
                   ret = tableAddr(SRC_RET);
    ASSERT_EQ(func & 0xFFF, 0u) << "the routine starts the second page of code";
    // The routine's first instruction has no line of its own.
    FakeEvalScript& s = fakeScript();
    s.codeRanges[s.nCodeRanges++] = {func, int(ret + 1 - func)};
    s.lineStarts[s.nLineStarts++] = {CodePos{1, 10, 0}, line2};
    s.lineStarts[s.nLineStarts++] = {CodePos{1, 11, 0}, line3};
    s.lineStarts[s.nLineStarts++] = {CodePos{1, 12, 0}, ret};

    // The program as the image of the process, with a symbol file beside it.
    TempDir dir;
    const std::filesystem::path exe = dir.path / "protect.exe";
    std::filesystem::copy_file(SRC_PROTECT_PROG, exe);
    natWriteFile(dir, "protect.rsm", "symbols");
    proc->addPEFile(0, fake->image().base, exe.string().c_str());
    PEFile* pe = proc->peFileMap(func);
    ASSERT_NE(pe, nullptr);
    ASSERT_NE(pe->evalTy, DbkEval_ASM);

    SrcRunHndlr runHndlr(proc);
    proc->runHndlr = &runHndlr;
    SrcProtectRunHits runHits;
    int userCtx = 0;
    ASSERT_NE(proc->evHndlrs->addAddrBreakHndlr(line3, srcRunUserCallBack, &userCtx, nullptr, true), nullptr);
    const uint32_t codeProtect = mem.protectOf(func);
    std::vector<uint8_t> original(ret + 1 - func);
    ASSERT_TRUE(mem.memory().peek(func, original.data(), original.size()));
    original[line3 - func] = 0xCC;

    ASSERT_EQ(proc->protectSource(true, 0), 1);
    EXPECT_EQ(mem.protectOf(func), kvn::kW32PageNoAccess);
    EXPECT_EQ(mem.protectOf(tableAddr(PROTECT_CALL)), codeProtect) << "no fragments there";

    cont();
    const kvn::W32DebugEvent fault = next();
    ASSERT_EQ(fault.dwDebugEventCode, kvn::kW32ExceptionEvent);
    const kvn::W32ExceptionRecord& rec = fault.u.Exception.ExceptionRecord;
    EXPECT_EQ(rec.ExceptionCode, kvn::kW32AccessViolation);
    EXPECT_EQ(rec.ExceptionInformation[0], 8u) << "an execute fault";
    EXPECT_EQ(rec.ExceptionInformation[1], func);
    EXPECT_TRUE(proc->isAccessProtected(func));

    mem.clearLogs();
    ASSERT_EQ(proc->protectSource(true, func), 1);
    EXPECT_EQ(mem.protectOf(func), codeProtect);
    EXPECT_FALSE(proc->isAccessProtected(func));
    EXPECT_EQ(mem.pageReads, (std::vector<SrcProtectDebuggee::Access>{{func, 4096}}));
    EXPECT_EQ(mem.writes, (std::vector<SrcProtectDebuggee::Access>{{func, 4096}}));
    for (uint32_t a = func; a <= ret; ++a) {
        const bool lineStart = a == line2 || a == line3 || a == ret;
        EXPECT_EQ(mem.byteAt(a), lineStart ? 0xCC : original[a - func]) << std::hex << a;
    }

    // The faulting call runs again, now into the open page.
    cont();
    const kvn::W32DebugEvent bp = next();
    ASSERT_EQ(bp.dwDebugEventCode, kvn::kW32ExceptionEvent);
    ASSERT_EQ(bp.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32Breakpoint);
    EXPECT_EQ(bp.u.Exception.ExceptionRecord.ExceptionAddress, line2);
    kvn::AddrBreakHndlr* h = proc->evHndlrs->findAddrBreakHndlr(line2, 0);
    ASSERT_NE(h, nullptr);
    proc->pushBlockingThread(bp.dwThreadId);
    proc->suspendedByEvent(bp.dwThreadId);
    auto ev = std::make_unique<kvn::DbgEvent>();
    ev->iDbk = session;
    ev->reduce(nullptr, h, kvn::ReduceVal_AT_BKPT, proc, thread);
    EXPECT_EQ(h->advance(*ev), kvn::kEvHandled);
    ASSERT_EQ(runHits.hits.size(), 1u);
    EXPECT_EQ(runHits.hits[0].addr, line2);
    EXPECT_EQ(runHits.hits[0].context, &runHndlr);
    EXPECT_EQ(runHits.hits[0].thread, thread);
    EXPECT_EQ(hooks.named("holdNoContinue").size(), 1u) << "the thread stops";
    EXPECT_EQ(thread->context->currIp(), line2);
    EXPECT_EQ(context(mainTid).Eax, 5u) << "the instruction before the line ran";

    mem.clearLogs();
    ASSERT_EQ(proc->protectSource(false, 0), 1);
    EXPECT_EQ(mem.pageReads, (std::vector<SrcProtectDebuggee::Access>{{func, 4096}}));
    EXPECT_EQ(mem.writes, (std::vector<SrcProtectDebuggee::Access>{{func, 4096}}));
    for (uint32_t a = func; a <= ret; ++a) EXPECT_EQ(mem.byteAt(a), original[a - func]) << std::hex << a;
    EXPECT_EQ(mem.protectOf(func), codeProtect);

    mem.clearLogs();
    ASSERT_EQ(proc->protectSource(false, 0), 1);
    EXPECT_TRUE(mem.pageReads.empty() && mem.writes.empty() && mem.protects.empty()) << "a repeat changes nothing";
}

#endif
