// The session's gate for a blocked API thread: the flag is exchanged under its lock, and the
// debug-event thread, finding it raised at a turn of its loop, hands that turn's wait result over.
#include <gtest/gtest.h>

#include "ApiThreadBlocked.h"
#include "W32EvFixture.h"

TEST(ApiThreadBlockedGate, ExchangesTheFlagAndSignalsTheHandOverOnce) {
    kvn::ApiThreadBlocked gate;
    ASSERT_NE(gate.event, nullptr);
    EXPECT_EQ(kvn::WaitForSingleObject(gate.event, 0), kvn::kNatWaitTimeout) << "made not signalled";
    EXPECT_EQ(gate.exchange(1), 0u);
    EXPECT_EQ(gate.exchange(0), 1u);
    EXPECT_EQ(gate.exchange(0), 0u);
    gate.handOver(7);
    EXPECT_EQ(gate.value, 7u);
    EXPECT_EQ(kvn::WaitForSingleObject(gate.event, 0), kvn::kNatWaitObject0);
    EXPECT_EQ(kvn::WaitForSingleObject(gate.event, 0), kvn::kNatWaitTimeout) << "the event resets itself";
}

TEST_F(W32EvTest, ABlockedApiThreadGetsTheResultOfTheNextWait) {
    startSession(false);
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(sync->waitFor(1));
    kvn::ApiThreadBlocked& gate = session->apiThreadBlocked;
    EXPECT_EQ(kvn::WaitForSingleObject(gate.event, 0), kvn::kNatWaitTimeout) << "nothing blocked, nothing handed over";
    // While the thread waits for the first event's handling an API thread blocks and an event comes.
    gate.exchange(1);
    machine.queueEvent(machine.createEvent(0x900, 0x904));
    handle(sync->at(0), p, kvn::ContVal_CONTINUE);
    ASSERT_EQ(kvn::WaitForSingleObject(gate.event, 10000), kvn::kNatWaitObject0);
    EXPECT_EQ(gate.value, 1u) << "the wait brought an event";
    EXPECT_EQ(gate.exchange(0), 0u) << "the event thread took the flag";
    ASSERT_TRUE(sync->waitFor(2));
    handle(sync->at(1), spawned(0x900), kvn::ContVal_CONTINUE);
}
