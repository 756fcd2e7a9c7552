// The run coordinator's waiting list meeting reduce events, on a mapped process of the fake
// debuggee whose DLL has a line table: which waiters a source line, a failed protection and a
// thread's exit wake or drop, and a wait for all threads to run that needs no wait at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ContinueParms.h"
#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "EvRecordingHndlr.h"
#include "RunHndlr.h"
#include "SrcProtectFixtures.h"
#include "W32TContext.h"

namespace {

using Strings = std::vector<std::string>;

class RunCoordinatorTest : public SrcProtectTest {
protected:
    static constexpr uint32_t kBase = 0x10000000;
    static constexpr uint32_t kCode = kBase + 0x1000;  // the DLL's first code page

    void SetUp() override {
        SrcProtectTest::SetUp();
        // A line starts at kCode + 0x10, another at kCode + 0x20.
        natWriteFile(dir, "lines.lines", "1010 1020 10 l.pas\n1020 1030 11 l.pas\n");
        loadDll("lines.dll", kBase, 1, true);
        run = kvn::runHndlrOf(*proc);
        ASSERT_NE(run, nullptr);
        // The fixture's thread has no OS thread of the fake: it leaves the process.
        proc->delThread(thread, false);
        thread = nullptr;
        first = newThread(kCode);
        second = newThread(kCode);
    }
    // A thread of the process, stopped at eip with the others as its event stopped them.
    kvn::W32Thread* newThread(uint32_t eip) {
        const uint32_t tid = fake.addThread(eip);
        auto* t = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), fake.threadHandle(tid), tid, nullptr);
        proc->addThread(t);
        return t;
    }
    void placeAt(kvn::W32Thread* t, uint32_t eip) {
        kvn::W32Context c{};
        c.ContextFlags = kvn::kW32ContextFull;
        ASSERT_TRUE(fake.getThreadContext(t->threadHandle, c));
        c.Eip = eip;
        ASSERT_TRUE(fake.setThreadContext(t->threadHandle, c));
    }
    // t reports an event: every thread is stopped and its registers read.
    void report(kvn::W32Thread* t) {
        proc->pushBlockingThread(t->osThreadId());
        proc->suspendedByEvent(t->osThreadId());
    }
    // The handlers the coordinator handed the event on to, in order.
    static std::vector<std::pair<kvn::EvHndlr*, uint32_t>> handedOn(const kvn::DbgEvent& ev) {
        std::vector<std::pair<kvn::EvHndlr*, uint32_t>> out;
        for (kvn::ReduceInstance* i = ev.reduceEv.first ? ev.reduceEv.first->next : nullptr; i; i = i->next)
            out.emplace_back(i->toHndlr, i->reduceVal);
        return out;
    }

    kvn::RunHndlr* run = nullptr;
    kvn::W32Thread* first = nullptr;
    kvn::W32Thread* second = nullptr;
    Strings log;
};

TEST_F(RunCoordinatorTest, WaitersWakeForTheirOwnThreadTheirProtectionAndLeaveWithTheirThread) {
    EvRecordingHndlr h1(proc, log, "h1", 8), h2(proc, log, "h2", 8), any(proc, log, "any", 8);
    struct Case {
        const char* name;
        uint32_t value;
        uint32_t eip;       // where the first thread stands (and faulted)
        bool secondThread;  // the event is the second thread's
        std::vector<const EvRecordingHndlr*> woken;
        std::vector<const EvRecordingHndlr*> left;
        int answer;
    };
    const Case cases[] = {
        {"a line start of one thread wakes its own waiter and the any-thread one",
         kvn::ReduceVal_STMT_FOUND,
         kCode + 0x10,
         false,
         {&h1, &any},
         {&h2},
         kvn::kEvReduced},
        {"the other thread's line start",
         kvn::ReduceVal_STMT_FOUND,
         kCode + 0x20,
         true,
         {&h2, &any},
         {&h1},
         kvn::kEvReduced},
        {"a fault no image can refine wakes every source waiter",
         kvn::ReduceVal_PROTECT_FAULT,
         0x00500000,
         false,
         {&h1, &h2, &any},
         {},
         kvn::kEvReduced},
        {"a thread's exit drops only its entries",
         kvn::ReduceVal_THREAD_EXIT,
         kCode + 0x10,
         false,
         {},
         {&h2, &any},
         kvn::kEvHandled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run->waiting = {{&h1, kvn::RunWaitKind_ONE_AT_SOURCE, first},
                        {&h2, kvn::RunWaitKind_ONE_AT_SOURCE, second},
                        {&any, kvn::RunWaitKind_ANY_AT_SOURCE, nullptr}};
        kvn::W32Thread* t = c.secondThread ? second : first;
        ASSERT_NO_FATAL_FAILURE(placeAt(t, c.eip));
        report(t);
        kvn::DbgEvent ev;
        ev.iDbk = session;
        if (c.value == kvn::ReduceVal_PROTECT_FAULT) run->protectFaultAddr = c.eip;
        // A thread that leaves owes no step over a breakpoint any more.
        run->threadToStep = c.value == kvn::ReduceVal_THREAD_EXIT ? t : nullptr;
        ev.reduce(nullptr, run, c.value, proc, t);
        EXPECT_EQ(run->advance(ev), c.answer);
        std::vector<std::pair<kvn::EvHndlr*, uint32_t>> expectWoken;
        const uint32_t r = c.value == kvn::ReduceVal_PROTECT_FAULT ? kvn::ReduceVal_PROTECT_ERR : c.value;
        for (const EvRecordingHndlr* h : c.woken) expectWoken.emplace_back(const_cast<EvRecordingHndlr*>(h), r);
        std::sort(expectWoken.begin(), expectWoken.end());
        auto woken = handedOn(ev);
        std::sort(woken.begin(), woken.end());
        EXPECT_EQ(woken, expectWoken);
        std::vector<const kvn::EvHndlr*> left;
        for (const auto& e : run->waiting) left.push_back(e.hndlr);
        EXPECT_EQ(left, std::vector<const kvn::EvHndlr*>(c.left.begin(), c.left.end()));
        EXPECT_EQ(run->protectFaultAddr, 0u);
        EXPECT_EQ(run->threadToStep, nullptr);
        proc->popBlockingThread();
    }
}

TEST_F(RunCoordinatorTest, AWaitForAllToRunWithNothingToStepOverRunsThemAndKeepsNoEntry) {
    EvRecordingHndlr h(proc, log, "h", 8);
    ASSERT_NO_FATAL_FAILURE(placeAt(first, kCode + 0x10));
    report(first);
    const DbkRetVal rv = run->addWaitingHndlr(kvn::RunWaitKind_ALL_RUN, &h, nullptr);
    EXPECT_EQ(rv.hr(), 0u);
    EXPECT_TRUE(run->waiting.empty());
    EXPECT_EQ(run->threadToStep, nullptr);
    for (kvn::W32Thread* t : {first, second}) EXPECT_EQ(t->_threadState, DbkTState_RUNNABLE);
    kvn::ContinueParms& cp = kvn::continueParmsOf(*session);
    ASSERT_EQ(cp.nPending(), 1) << "the reporting thread's event goes on";
    EXPECT_EQ(cp.pending[0].contVal, kvn::ContVal_CONTINUE);
    cp.pending.clear();
    proc->popBlockingThread();
}

}  // namespace
