// Slots and load blocks of the current process: their tables grow by 16 entries, and a freed entry
// is taken again before the tables grow.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "debug_symbol_tables.h"
#include "load_blocks.h"
#include "process_state.h"

namespace load_blocks_test {

// Slots and load blocks both live in the global processState, which starts empty for each test.
// The slot tests record tables, free them and count their additions; the block test also ties
// blocks to tables.
class LoadBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { processState = ProcessState{}; }
    void TearDown() override {
        // Both tables are freed before the state is reset, as the reset would lose the pointers to
        // them.
        FreeSlotTable(&processState);
        FreeLoadBlockTable(&processState);
        processState = ProcessState{};
    }
    // Only the addresses of these matter; the tests never fill them in.
    DebugSymTab tables[20]{};
};

TEST_F(LoadBlocksTest, SlotsGrowBySixteenAndAFreedSlotIsTakenFirst) {
    // The seventeenth entry is the one that forces growth from 16 to 32.
    for (int i = 0; i < 17; ++i) EXPECT_EQ(RecordSymtab(&tables[i]), i);
    EXPECT_EQ(processState.symTabCount, 32);
    EXPECT_EQ(SymtabOfSlot(16), &tables[16]);
    EXPECT_EQ(SymtabOfSlot(17), nullptr) << "a new entry is free";
    EXPECT_EQ(SlotOfSymtab(&tables[5]), 5);

    FreeSlot(3);
    FreeSlot(9);
    EXPECT_EQ(SymtabOfSlot(3), nullptr);
    EXPECT_EQ(SlotOfSymtab(&tables[3]), -1);
    // The lowest free entry is taken first: 3, then 9, and then 17, the first one never used.
    EXPECT_EQ(RecordSymtab(&tables[18]), 3);
    EXPECT_EQ(RecordSymtab(&tables[19]), 9);
    EXPECT_EQ(RecordSymtab(&tables[3]), 17);
    EXPECT_EQ(processState.symTabCount, 32);
    for (std::int32_t out : {-1, 32, 1000}) EXPECT_EQ(SymtabOfSlot(out), nullptr) << out;
}

// Recording a table counts as its first addition, so slot 16 stands at 3 and slot 2 at 2 after the
// calls below.
TEST_F(LoadBlocksTest, ASlotCountsItsAdditionsAcrossGrowthAndStartsAfreshWhenReused) {
    for (int i = 0; i < 17; ++i) RecordSymtab(&tables[i]);
    CountSlotAddition(2);
    CountSlotAddition(16);
    CountSlotAddition(16);
    struct Case {
        // What remains after the release. It stops at 0, as the second release of slot 5 shows,
        // and free or out-of-range slots also give 0.
        std::int32_t slot;
        std::int32_t left;
    } releases[] = {{16, 2}, {16, 1}, {2, 1}, {5, 0}, {5, 0}, {17, 0}, {-1, 0}, {1000, 0}};
    for (const Case& c : releases) EXPECT_EQ(ReleaseSlotAddition(c.slot), c.left) << c.slot;
    CountSlotAddition(17);
    EXPECT_EQ(ReleaseSlotAddition(17), 0) << "a free slot counts nothing";

    FreeSlot(2);
    EXPECT_EQ(RecordSymtab(&tables[18]), 2);
    // Slot 2 still had one addition left when it was freed; had that carried over, this would be
    // 1.
    EXPECT_EQ(ReleaseSlotAddition(2), 0) << "the reused slot counts its new table once";
}

TEST_F(LoadBlocksTest, BlocksGrowBySixteenAndADeletedBlockIsReusedFirst) {
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(AddBlock(0x1000u * (i + 1), 16 * i, 0x100, &tables[i], i), i);
    }
    EXPECT_EQ(processState.loadBlockCount, 32);
    ASSERT_NE(BlockAt(16), nullptr);
    EXPECT_EQ(BlockAt(16)->address, 0x11000u);
    EXPECT_EQ(BlockRelocation(16), 256u);
    EXPECT_EQ(BlockAt(17), nullptr);
    // A free block reports 0, just as block 0 does with its real relocation of 0, so only BlockAt
    // tells them apart.
    EXPECT_EQ(BlockRelocation(17), 0u);

    DeleteBlock(0);
    EXPECT_EQ(BlockAt(0), nullptr);
    EXPECT_EQ(AddBlock(0x90000, -0x1000, 0x10, &tables[18], 0), 0) << "slot 0 in a reused entry";
    ASSERT_NE(BlockAt(0), nullptr);
    EXPECT_EQ(BlockAt(0)->relocation, -0x1000);
    // A negative relocation comes back sign-extended to 64 bits, so adding it to an address wraps
    // round and subtracts 0x1000.
    EXPECT_EQ(BlockRelocation(0), static_cast<std::uint64_t>(-0x1000));

    // A table's blocks go together; others stay.
    AddBlock(0xA0000, 0, 0x10, &tables[5], 5);
    // Table 5 owns blocks 5 and 17 by now, the second from the call just above, and both must go.
    DeleteBlocksOfSymtab(&tables[5]);
    EXPECT_EQ(BlockAt(5), nullptr);
    EXPECT_EQ(BlockAt(17), nullptr);
    EXPECT_NE(BlockAt(6), nullptr);
    EXPECT_EQ(AddBlock(0xB0000, 0, 0x10, &tables[19], 19), 5);
    EXPECT_EQ(processState.loadBlockCount, 32);
}

}  // namespace load_blocks_test
