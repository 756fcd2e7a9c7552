// The address-break handler without a running debuggee: registering and removing callbacks at an
// address (what reaches the debuggee's memory, told by the log of the fake's writes), the planting
// and pulling of the breakpoint byte, the handler's place in the list and its deferred start, the
// hand-on request of a callback and the queue of handlers waiting for a step-over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AddrBreakHndlr.h"
#include "AssertCapture.h"
#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "LoggedW32Memory.h"
#include "NatProcFixtures.h"
#include "W32Proc.h"

namespace {

// Exercises the address-break handler through the process's handler list, over a fake memory that
// holds pages and logs reads and writes, with no debug loop running. The tests register callbacks
// with addAddrBreakHndlr, then compare the logged writes, the byte in the fake's memory and the
// handler's own fields. Registration and planting are separate: the last argument of
// addAddrBreakHndlr decides whether the breakpoint byte is written. Hits are simulated by reducing
// an event to the handler and passing it to advance. An assertion counts as a failure in TearDown
// unless the test holds an AssertCapture for it.
constexpr uint32_t kAbhCode = 0x00401000;      // a writable code page, byte i is (i & 0x7F) | 0x10
constexpr uint32_t kAbhReadOnly = 0x00402000;  // a read-only code page
constexpr uint32_t kAbhUnmapped = 0x00700000;

// The result lies between 0x10 and 0x7F, so it can't equal the breakpoint byte 0xCC, and a planted
// address is told from an untouched one by its value. Offset 0x21 gives 0x31, offset 0x300 gives
// 0x10.
uint8_t abhCodeByte(uint32_t addr) { return uint8_t(((addr - kAbhCode) & 0x7F) | 0x10); }

// Two functions of one signature, so that a registration can differ from another in the function
// alone.
int abhAnswerNo(uint32_t, void*, kvn::NatProc*, kvn::NatThread*) { return 0; }
int abhAnswerYes(uint32_t, void*, kvn::NatProc*, kvn::NatThread*) { return 1; }

// A callback of the walk tests: counts its calls and may change the handler's callbacks.
struct AbhWalkStep {
    kvn::EvHndlrs* list = nullptr;
    uint32_t addr = 0;
    int calls = 0;
    std::vector<AbhWalkStep*> removes;  // removed at the first call
    AbhWalkStep* adds = nullptr;        // registered at the first call
};

// The changes are made at the first call only. A walk that wrongly called a step twice in one hit
// would show in the count and not repeat the changes.
int abhWalkCallBack(uint32_t, void* context, kvn::NatProc*, kvn::NatThread*) {
    auto* step = static_cast<AbhWalkStep*>(context);
    if (++step->calls == 1) {
        // Each step is registered with itself as context, so passing r here names exactly that
        // step's registration. It may be the very step that is running.
        for (AbhWalkStep* r : step->removes) step->list->delAddrBreakHndlr(step->addr, abhWalkCallBack, r, nullptr);
        if (step->adds) step->list->addAddrBreakHndlr(step->addr, abhWalkCallBack, step->adds, nullptr, true);
    }
    return 0;
}

// An inert handler that only waits in queues.
class AbhWaiter : public kvn::EvHndlr {
public:
    explicit AbhWaiter(kvn::NatProc* p) : EvHndlr(kvn::EvHndlrOp_RUN_CMD, p, false) {}
    int advance(kvn::DbgEvent&) override { return kvn::kEvNotHandled; }
    void cancel() override {}
    kvn::EvHndlrState_t start(DbkRetVal*) override { return kvn::EvHndlrState_ACTIVE; }
};

// Fixture with one process object over the fake memory and no thread. The tests work on the
// handler list of that process directly.
class AddrBreakHndlrTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        // The protections are the Win32 values for execute-read-write (0x40) and execute-read
        // (0x20). The second page is there to show what planting does when the page refuses a
        // plain write.
        ASSERT_TRUE(fake.memory().commit(kAbhCode, 4096, 0x40));
        std::vector<uint8_t> bytes(4096);
        for (uint32_t i = 0; i < 4096; ++i) bytes[i] = abhCodeByte(kAbhCode + i);
        fake.memory().poke(kAbhCode, bytes.data(), bytes.size());
        ASSERT_TRUE(fake.memory().commit(kAbhReadOnly, 4096, 0x20));
        // The fake is installed before the process object is made and taken out only after its
        // release, so whatever the process does to memory in between lands in the fake.
        kvn::setNatDebugApi(&fake);
        proc = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        proc->procCreateInfo.hProcess = 0x44;
    }
    void TearDown() override {
        proc->Release();
        kvn::setNatDebugApi(nullptr);
        // No assertion reached the client unasked.
        for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
        NatProcSessionTest::TearDown();
    }
    kvn::EvHndlrs& list() { return *proc->evHndlrs; }
    // Reads the fake's memory directly, past the kernel's own memory cache, so it shows what the
    // debuggee would execute.
    uint8_t debuggeeByte(uint32_t addr) {
        uint8_t b = 0;
        EXPECT_TRUE(fake.memory().peek(addr, &b, 1));
        return b;
    }
    // Returns the log and leaves it empty, so each comparison covers the writes since the last
    // take. A bare call throws away the writes of the preparation. Entries are address and length.
    std::vector<std::pair<uint32_t, uint32_t>> takeWrites() { return std::exchange(fake.writes, {}); }

    LoggedW32Memory fake;
    kvn::W32Proc* proc = nullptr;
    // Only the addresses of these matter: they serve as three distinct contexts.
    int ctxA = 0, ctxB = 0, ctxC = 0;
};

using WriteLog = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(AddrBreakHndlrTest, ASecondCallbackAtAnAddressTakesTheHandlerAndWritesNothing) {
    const uint32_t at = kAbhCode + 0x21;
    kvn::AddrBreakHndlr* h = list().addAddrBreakHndlr(at, abhAnswerNo, &ctxA, nullptr, true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(takeWrites(), (WriteLog{{at, 1}}));
    EXPECT_EQ(debuggeeByte(at), 0xCC);
    EXPECT_EQ(h->savedByte, abhCodeByte(at));
    EXPECT_TRUE(h->_isSet);
    EXPECT_EQ(list().firstHndlr(), h) << "started into the front of the list";
    EXPECT_EQ(h->state, kvn::EvHndlrState_ACTIVE);

    // The second registration finds the handler by its address and adds the callback to it, hence
    // the same pointer and nCallB of 2.
    EXPECT_EQ(list().addAddrBreakHndlr(at, abhAnswerYes, &ctxB, nullptr, true), h);
    EXPECT_EQ(takeWrites(), WriteLog{}) << "the debuggee's memory is not touched";
    EXPECT_EQ(h->nCallB, 2);
    // Reading the byte anew at this point would save 0xCC, and removing the last callback would
    // then write the breakpoint back instead of the program's own byte 0x31.
    EXPECT_EQ(h->savedByte, abhCodeByte(at)) << "the saved byte is not the planted one";
    EXPECT_EQ(list().firstHndlr(), h);
    EXPECT_EQ(list().firstHndlr()->next->op, kvn::EvHndlrOp_RUN) << "one handler per address, then the process's own";

    // The neighbouring address gets a handler of its own. With the last argument false its byte
    // stays 0x32 and _isSet stays clear.
    kvn::AddrBreakHndlr* later = list().addAddrBreakHndlr(at + 1, abhAnswerNo, &ctxA, nullptr, false);
    EXPECT_EQ(takeWrites(), WriteLog{}) << "registered without planting";
    EXPECT_FALSE(later->_isSet);
    EXPECT_EQ(debuggeeByte(at + 1), abhCodeByte(at + 1));
}

TEST_F(AddrBreakHndlrTest, TheStartIsDeferredAndTheRemovalReportsIt) {
    // Taken before the registration, which draws the next number from the counter: a counter at 5
    // gives the handler the error number 6, and the removal reports that same 6 in the session's
    // last error.
    const uint32_t before = session->deferredApiCounter;
    kvn::AddrBreakHndlr* h = list().addAddrBreakHndlr(kAbhCode + 4, abhAnswerNo, &ctxA, nullptr, false);
    EXPECT_EQ(h->deferredErrCond.errVal, DbkRet_DEFERRED);
    EXPECT_EQ(uint32_t(h->deferredErrCond.errNum), before + 1);
    list().delAddrBreakHndlr(kAbhCode + 4, abhAnswerNo, &ctxA, nullptr);
    EXPECT_EQ(session->lastErrInfo.errVal, DbkRet_DEFERRED) << "the completion report";
    EXPECT_EQ(session->lastErrInfo.errNum, int32_t(before + 1));
}

TEST_F(AddrBreakHndlrTest, RemovingCallbacksKeepsTheOthersInOrderAndTheLastRestoresTheByte) {
    const uint32_t at = kAbhCode + 0x300;
    kvn::AddrBreakHndlr* h = list().addAddrBreakHndlr(at, abhAnswerNo, &ctxA, nullptr, true);
    list().addAddrBreakHndlr(at, abhAnswerNo, &ctxB, nullptr, true);
    list().addAddrBreakHndlr(at, abhAnswerYes, &ctxC, nullptr, true);
    list().addAddrBreakHndlr(at, abhAnswerNo, &ctxB, nullptr, true);  // the same triple twice
    // Reads nCallB afresh at each call, so the same lambda shows the order after every removal.
    auto contexts = [&] {
        std::vector<void*> out;
        for (int32_t i = 0; i < h->nCallB; ++i) out.push_back(h->callBackAt(i).context);
        return out;
    };
    ASSERT_EQ(contexts(), (std::vector<void*>{&ctxA, &ctxB, &ctxC, &ctxB}));
    // Drops the one write of the planting, so that the later check for an empty log speaks of the
    // removals alone.
    takeWrites();

    list().delAddrBreakHndlr(at, abhAnswerNo, &ctxA, nullptr);
    EXPECT_EQ(contexts(), (std::vector<void*>{&ctxB, &ctxC, &ctxB})) << "the first went, the rest moved up";
    // Each of these two misses shares its function with one registration and its context with
    // another. A match on either part alone would remove something here.
    list().delAddrBreakHndlr(at, abhAnswerYes, &ctxA, nullptr);  // no such triple
    list().delAddrBreakHndlr(at, abhAnswerNo, &ctxC, nullptr);
    EXPECT_EQ(contexts(), (std::vector<void*>{&ctxB, &ctxC, &ctxB})) << "a triple that matches none changes nothing";
    // The search takes the first match from the front: B, C, B becomes C, B and not B, C.
    list().delAddrBreakHndlr(at, abhAnswerNo, &ctxB, nullptr);
    EXPECT_EQ(contexts(), (std::vector<void*>{&ctxC, &ctxB})) << "one of a twice-registered triple goes";
    list().delAddrBreakHndlr(at, abhAnswerYes, &ctxC, nullptr);
    EXPECT_EQ(contexts(), (std::vector<void*>{&ctxB}));
    EXPECT_EQ(takeWrites(), WriteLog{}) << "the byte stays while callbacks remain";
    EXPECT_EQ(debuggeeByte(at), 0xCC);

    list().delAddrBreakHndlr(at, abhAnswerNo, &ctxB, nullptr);
    EXPECT_EQ(takeWrites(), (WriteLog{{at, 1}}));
    EXPECT_EQ(debuggeeByte(at), abhCodeByte(at)) << "the last callback pulls the byte";
    // The test goes on reading h after its last callback went, so it relies on the handler being
    // marked and unlinked, not freed at once.
    EXPECT_FALSE(h->_isSet);
    EXPECT_TRUE(h->deleted);
    EXPECT_FALSE(list().isHndlr(h)) << "removed from the list";
    EXPECT_EQ(list().findAddrBreakHndlr(at, 0), nullptr);

    kvn::AddrBreakHndlr* again = list().addAddrBreakHndlr(at, abhAnswerNo, &ctxA, nullptr, true);
    EXPECT_NE(again, h) << "a new registration makes a new handler";
    EXPECT_EQ(again->nCallB, 1);
    EXPECT_EQ(debuggeeByte(at), 0xCC);
    // The earlier removal put the program's byte back, so the new handler saves 0x10 again and not
    // a leftover 0xCC.
    EXPECT_EQ(again->savedByte, abhCodeByte(at));
    EXPECT_EQ(list().findAddrBreakHndlr(at, 0), again);
}

TEST_F(AddrBreakHndlrTest, RemovingWithoutPullLeavesTheByteAndAnUnknownAddressIsReported) {
    const uint32_t at = kAbhCode + 0x40;
    kvn::AddrBreakPgSummary* summary = nullptr;
    kvn::AddrBreakHndlr* h = list().addAddrBreakHndlr(at, abhAnswerNo, &ctxA, nullptr, true);
    // The lookup also hands out the summary of the address's page, which removeCallBack takes as
    // an argument.
    ASSERT_EQ(list().findAddrBreakHndlr(at, 0, &summary), h);
    takeWrites();
    // The final false suppresses the pull. The handler is deleted all the same, and 0xCC stays in
    // memory until the caller writes the page.
    list().removeCallBack(h, abhAnswerNo, &ctxA, nullptr, summary, false);
    EXPECT_TRUE(h->deleted);
    EXPECT_EQ(takeWrites(), WriteLog{}) << "the caller writes the page itself";
    EXPECT_EQ(debuggeeByte(at), 0xCC);

    AssertCapture capture;
    // No handler is left at the address, so the lookup inside finds nothing and the assertion on
    // it fires. The capture keeps it from the client's boxes, which TearDown would count as
    // failures.
    list().delAddrBreakHndlr(at, abhAnswerNo, &ctxA, nullptr);
    EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"(addrH)"}));
}

TEST_F(AddrBreakHndlrTest, PlantingReadsTheByteInUpToFourAttemptsAndMarksOnlyAWrittenByte) {
    struct Case {
        const char* what;
        uint32_t addr;
        int failReads;  // reads that fail first (a cached read tries the page, then the byte)
        bool refuseProtect;
        bool set;
        // The byte is read directly only after the page read of the same attempt failed. Six
        // failing reads use up three attempts with three direct reads, and the fourth gets the
        // page. Eight use up all four attempts. Where the page read works at once the count is 0,
        // even if the write is refused later.
        int directReads;  // one-byte reads at the address
    } const cases[] = {
        {"a readable, writable byte", kAbhCode + 0x10, 0, false, true, 0},
        {"the fourth attempt reads it", kAbhCode + 0x11, 6, false, true, 3},
        {"four failed attempts", kAbhCode + 0x12, 8, false, false, 4},
        {"an unmapped address", kAbhUnmapped + 0x12, 0, false, false, 4},
        {"read-only code is lifted for the write", kAbhReadOnly + 0x12, 0, false, true, 0},
        {"a write refused even so leaves it unset", kAbhReadOnly + 0x13, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases share a page. Without the flush the page cached by an earlier case would
        // answer the read, and the failures set up below would not be met.
        proc->flushMemCache();
        fake.reads.clear();
        fake.failReads = c.failReads;
        fake.refuseProtect = c.refuseProtect;
        uint8_t before = 0;
        // Peeked before the registration, while the program's byte is still in place. An unmapped
        // address has no byte to compare, so mapped keeps that case out of the check below.
        const bool mapped = fake.memory().peek(c.addr, &before, 1);
        kvn::AddrBreakHndlr* h = list().addAddrBreakHndlr(c.addr, abhAnswerNo, &ctxA, nullptr, true);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(bool(h->_isSet), c.set);
        int direct = 0;
        // Counts one-byte reads at the exact address, which leaves out the reads of the whole
        // page.
        for (const auto& r : fake.reads) direct += r.first == c.addr && r.second == 1;
        EXPECT_EQ(direct, c.directReads);
        if (c.set) {
            EXPECT_EQ(h->savedByte, before);
            EXPECT_EQ(debuggeeByte(c.addr), 0xCC);
        } else if (mapped) {
            EXPECT_EQ(debuggeeByte(c.addr), before) << "nothing planted";
        }
        // A failed planting doesn't undo the registration: the caller gets a handler with its
        // callback in place and _isSet clear.
        EXPECT_EQ(list().findAddrBreakHndlr(c.addr, 0), h) << "the handler stays registered";
        EXPECT_EQ(h->nCallB, 1);
        EXPECT_TRUE(list().isHndlr(h));
        if (!c.set) {
            // Pulling a byte that was never planted writes nothing.
            fake.writes.clear();
            // The pull goes by _isSet. Without that condition it would write a savedByte that may
            // never have been read.
            h->toggleSet(false);
            EXPECT_EQ(takeWrites(), WriteLog{});
        }
    }
    fake.refuseProtect = false;
}

// A callback asks for a hand-on with setReduceParm, and one hit has room for one request. The
// second is asserted on but still replaces the first, so b and 9 come back. Setting null clears
// the request and makes room for the next.
TEST_F(AddrBreakHndlrTest, ASecondHandOnInOneHitIsReported) {
    kvn::AddrBreakHndlr* h = list().addAddrBreakHndlr(kAbhCode + 8, abhAnswerNo, &ctxA, nullptr, false);
    AbhWaiter a(proc), b(proc);
    h->setReduceParm(&a, 7);
    AssertCapture capture;
    h->setReduceParm(&b, 9);
    EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"(_reduceTo == NULL)"}));
    uint32_t data = 0;
    EXPECT_EQ(h->getReduceParm(&data), &b);
    EXPECT_EQ(data, 9u);
    h->setReduceParm(nullptr, 0);
    h->setReduceParm(&a, 1);
    EXPECT_EQ(capture.conditions().size(), 1u) << "after a clear a new hand-on is no second one";
}

TEST_F(AddrBreakHndlrTest, TheStepOverQueueKeepsItsOrderAndGrowsPastFiveHundred) {
    kvn::AddrBreakHndlr* h = list().addAddrBreakHndlr(kAbhCode + 0x50, abhAnswerNo, &ctxA, nullptr, false);
    std::vector<std::unique_ptr<AbhWaiter>> waiters;
    // One more than the limit the assertion checks. As it is captured once in 501 pushes, only the
    // last push broke the limit.
    for (int i = 0; i < 501; ++i) waiters.push_back(std::make_unique<AbhWaiter>(proc));
    h->pushStepOverHndlr(nullptr);
    EXPECT_EQ(h->nStepOverHndlrs(), 0) << "null is ignored";
    AssertCapture capture;
    for (auto& w : waiters) h->pushStepOverHndlr(w.get());
    EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"( _nStepOverHndlrs <= MAX_STEP_OVER_HNDLRS )"}));
    EXPECT_EQ(h->nStepOverHndlrs(), 501) << "the 501st is kept";
    // Taken from the middle while waiter 0 is still at the head. The pops then have to yield 0, 2,
    // 3 and so on up to 500, and null once the queue is empty.
    EXPECT_TRUE(h->delStepOverHndlr(waiters[1].get()));
    EXPECT_FALSE(h->delStepOverHndlr(waiters[1].get()));
    EXPECT_EQ(h->popStepOverHndlr(), waiters[0].get());
    for (size_t i = 2; i < waiters.size(); ++i) ASSERT_EQ(h->popStepOverHndlr(), waiters[i].get()) << i;
    EXPECT_EQ(h->popStepOverHndlr(), nullptr);
}

TEST_F(AddrBreakHndlrTest, AHandlerThatGoesLeavesEveryQueueAndTheQueuesCanBeCleared) {
    kvn::AddrBreakHndlr* h1 = list().addAddrBreakHndlr(kAbhCode + 0x60, abhAnswerNo, &ctxA, nullptr, false);
    kvn::AddrBreakHndlr* h2 = list().addAddrBreakHndlr(kAbhCode + 0x70, abhAnswerNo, &ctxA, nullptr, false);
    AbhWaiter gone(proc), stays(proc);
    // Only this waiter joins the handler list, since leaving that list is what must take it out of
    // the queues. The other one is in the queues alone and must stay there.
    list().addHndlr(&gone);
    for (kvn::AddrBreakHndlr* h : {h1, h2}) {
        h->pushStepOverHndlr(&gone);
        h->pushStepOverHndlr(&stays);
    }
    list().delHndlr(&gone, false);
    for (kvn::AddrBreakHndlr* h : {h1, h2}) {
        EXPECT_EQ(h->nStepOverHndlrs(), 1);
        EXPECT_EQ(h->popStepOverHndlr(), &stays);
        // The pop that checked the waiter emptied the queue, so it is pushed again to give the
        // clearing below something to remove.
        h->pushStepOverHndlr(&stays);
    }
    // This also leaves no pointer to the two waiters in the queues when they go out of scope at
    // the end of the test.
    list().clearStepOverHndlrs();
    EXPECT_EQ(h1->nStepOverHndlrs(), 0);
    EXPECT_EQ(h2->nStepOverHndlrs(), 0);
}

// A hit without a thread to step: the walk over the callbacks alone.
TEST_F(AddrBreakHndlrTest, TheCallbackWalkCallsEachCallbackOncePerHitAndStopsAtARemovedHandler) {
    enum Change { NONE, FIRST_ADDS, SECOND_REMOVES_FIRST, FIRST_REMOVES_ALL };
    struct Case {
        const char* what;
        Change change;
        std::vector<int> calls;  // of the three callbacks and the added one
        bool deleted;
    } const cases[] = {
        {"every callback once", NONE, {1, 1, 1, 0}, false},
        {"a callback registered during the hit is called in it, the others not again", FIRST_ADDS, {1, 1, 1, 1}, false},
        {"a callback removed during the hit moves none past the walk", SECOND_REMOVES_FIRST, {1, 1, 1, 0}, false},
        {"a handler removed by its callback ends the walk", FIRST_REMOVES_ALL, {1, 0, 0, 0}, true},
    };
    // Each case moves on by 0x10, the first to offset 0x810, so it gets a new handler without
    // callbacks from the case before.
    uint32_t at = kAbhCode + 0x800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at += 0x10;
        AbhWalkStep first, second, third, added;
        for (AbhWalkStep* s : {&first, &second, &third, &added}) {
            s->list = &list();
            s->addr = at;
        }
        if (c.change == FIRST_ADDS) first.adds = &added;
        if (c.change == SECOND_REMOVES_FIRST) second.removes = {&first};
        if (c.change == FIRST_REMOVES_ALL) first.removes = {&first, &second, &third};
        kvn::AddrBreakHndlr* h = list().addAddrBreakHndlr(at, abhWalkCallBack, &first, nullptr, true);
        list().addAddrBreakHndlr(at, abhWalkCallBack, &second, nullptr, true);
        list().addAddrBreakHndlr(at, abhWalkCallBack, &third, nullptr, true);
        kvn::DbgEvent ev;
        // The event is addressed to the handler as a breakpoint hit with a null thread, so there
        // is nothing to step over afterwards.
        ev.reduce(nullptr, h, kvn::ReduceVal_AT_BKPT, proc, nullptr);
        EXPECT_EQ(h->advance(ev), kvn::kEvHandled);
        // When the second callback removes the first, the third moves from index 2 to 1. A walk by
        // plain index would go on at 2 and miss it, giving 1, 1, 0, 0. A walk that simply started
        // over after a change would call the first one twice.
        EXPECT_EQ((std::vector<int>{first.calls, second.calls, third.calls, added.calls}), c.calls);
        EXPECT_EQ(bool(h->deleted), c.deleted);
        EXPECT_EQ(ev.reduceEv.nInst, 1) << "nothing handed on";
    }
}

TEST_F(AddrBreakHndlrTest, OnlyBreakpointsAndStepsAreTakenAndAStepOfNoStepOverIsIgnored) {
    kvn::AddrBreakHndlr* h = list().addAddrBreakHndlr(kAbhCode + 0x90, abhAnswerNo, &ctxA, nullptr, true);
    AssertCapture capture;
    kvn::DbgEvent exitEv;
    // A thread exit is not an event this handler expects: it asserts, yet still answers that the
    // event was handled.
    exitEv.reduce(nullptr, h, kvn::ReduceVal_THREAD_EXIT, proc, nullptr);
    EXPECT_EQ(h->advance(exitEv), kvn::kEvHandled);
    EXPECT_EQ(capture.conditions(),
              (std::vector<std::string>{"(!\"AddrBreakHndlr::advance() unexpected REDUCE event\")"}));
    kvn::DbgEvent stepEv;
    // A step arriving with no step-over under way must not plant or pull anything. The captured
    // count stays at 1, the write log stays empty and the byte remains set.
    stepEv.reduce(nullptr, h, kvn::ReduceVal_INSTR_STEP, proc, nullptr);
    takeWrites();
    EXPECT_EQ(h->advance(stepEv), kvn::kEvHandled);
    EXPECT_EQ(capture.conditions().size(), 1u) << "ignored with a trace";
    EXPECT_EQ(takeWrites(), WriteLog{});
    EXPECT_TRUE(h->_isSet);
}

}  // namespace
