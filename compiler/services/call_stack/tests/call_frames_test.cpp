// The call-stack array and its lists: growth that keeps the recorded frames, entry parameter
// lists moved to the heap in reverse with their own symbol copies, and everything freed with the
// call stack; the ModRM operand sizes of the x86 prologue scanner.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "call_frames.h"
#include "compiler_fixture.h"
#include "evaluator_engine.h"
#include "host_callbacks.h"
#include "modrm_operand_size.h"
#include "process_state.h"
#include "symbol.h"

namespace {

class CallFramesTest : public CompilerTest {
protected:
    void TearDown() override {
        ProcessFreeCallStackParmsOnHeap(&processState);
        std::free(processState.frames);
        processState.frames = nullptr;
        for (Symbol* s : made) std::free(s);
        CompilerTest::TearDown();
    }
    Symbol* MakeSymbol(const char* name) {
        std::size_t size = static_cast<std::size_t>(kSymFixedSize) + std::strlen(name) + 1;
        auto* s = static_cast<Symbol*>(std::calloc(1, size));
        std::memcpy(s->name, name, std::strlen(name) + 1);
        made.push_back(s);
        return s;
    }
    std::vector<Symbol*> made;
};

// Records frames the way the walk does: make room, fill the next slot, count it.
TEST_F(CallFramesTest, ArrayDoublesAtCapacityLessOneAndKeepsFrames) {
    ResetCallFrames();
    EXPECT_EQ(processState.frameCount, 0);
    EXPECT_EQ(processState.frameCapacity, 64);
    for (int i = 0; i < 200; ++i) {
        GrowCallFramesIfNeeded();
        std::int32_t expected = i < 63 ? 64 : i < 127 ? 128 : 256;
        ASSERT_EQ(processState.frameCapacity, expected) << "count " << i;
        CallFrame& f = CallFrames()[processState.frameCount];
        std::memset(&f, 0, sizeof f);
        f.rip = 0x1000 + static_cast<std::uint64_t>(i);
        f.physicalNumber = i + 1;
        ++processState.frameCount;
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(CallFrames()[i].rip, 0x1000u + static_cast<std::uint64_t>(i));
        EXPECT_EQ(CallFrames()[i].physicalNumber, i + 1);
    }
    EXPECT_EQ(evaluatorEngine.getCallCount(), 200u);
    // A new walk starts empty with the first capacity again.
    ResetCallFrames();
    EXPECT_EQ(evaluatorEngine.getCallCount(), 0u);
    EXPECT_EQ(processState.frameCapacity, 64);
}

TEST_F(CallFramesTest, EntryParametersAreReversedAndOwnOnlyKindFiveSymbols) {
    Symbol* a = MakeSymbol("A");
    Symbol* b = MakeSymbol("Second");
    Symbol* c = MakeSymbol("C");
    ParmLoc third{nullptr, c, 2, 1};
    ParmLoc second{&third, b, kParmLocOnStack, kParmLocOwnSymbol};
    ParmLoc first{&second, a, 1, 0};
    CopyParmsToHeap(&first);
    auto* list = static_cast<ParmLoc*>(processState.local.entryParms);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    ASSERT_NE(list->next->next, nullptr);
    EXPECT_EQ(list->next->next->next, nullptr);
    EXPECT_EQ(list->symbol, c);
    EXPECT_EQ(list->location, 2);
    EXPECT_EQ(list->next->next->symbol, a);
    ParmLoc* own = list->next;
    EXPECT_NE(own->symbol, b);
    EXPECT_STREQ(own->symbol->name, "Second");
    EXPECT_EQ(own->location, kParmLocOnStack);
    // The caller's records are untouched.
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(second.symbol, b);

    // A second copy replaces the first list (the sanitizers see a leak otherwise).
    ParmLoc only{nullptr, a, 3, kParmLocOwnSymbol};
    CopyParmsToHeap(&only);
    list = static_cast<ParmLoc*>(processState.local.entryParms);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_STREQ(list->symbol->name, "A");
    FreeParmList(&processState.local);
    EXPECT_EQ(processState.local.entryParms, nullptr);
}

TEST_F(CallFramesTest, TemporariesAreZeroedAndFreedWithTheParameters) {
    auto* first = static_cast<std::uint8_t*>(PSNewTempMem(40));
    auto* second = static_cast<std::uint8_t*>(PSNewTempMem(8));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(first[i], 0) << i;
    Symbol* a = MakeSymbol("A");
    ParmLoc p{nullptr, a, 0, kParmLocOwnSymbol};
    CopyParmsToHeap(&p);
    ProcessFreeCallStackParmsOnHeap(&processState);
    EXPECT_EQ(processState.tempBlocks, nullptr);
    EXPECT_EQ(processState.local.entryParms, nullptr);
}

TEST(EASizeTest, BytesAfterModRmBySibAndDisplacement) {
    struct Case {
        std::uint8_t modrm;
        int bytes;
    };
    const Case cases[] = {
        {0x00, 0}, {0x05, 4}, {0x3D, 4}, {0x04, 1}, {0x0C, 1},  // mod 0
        {0x40, 1}, {0x45, 1}, {0x44, 2},                        // mod 1
        {0x80, 4}, {0x85, 4}, {0x84, 5},                        // mod 2
        {0xC0, 0}, {0xC4, 0}, {0xC5, 0}, {0xFF, 0},             // mod 3: a register
    };
    for (const Case& c : cases) EXPECT_EQ(EASize(c.modrm), c.bytes) << std::hex << int(c.modrm);
}

TEST(TraceFuncEntryTest, X64HasNothingToTrace) { EXPECT_EQ(TraceFuncEntry(), 1); }

}  // namespace
