// The kernel wrappers: each answers its failure without a table, and the function-table lookup
// hands the kernel's answers back through the right out pointers.

#include <gtest/gtest.h>

#include <cstdint>

#include "evaluator_client.h"
#include "fake_kernel.h"

namespace {

class EvaluatorClientTest : public ::testing::Test {
protected:
    void TearDown() override { evalClientOps = nullptr; }
    FakeKernel kernel;
};

TEST_F(EvaluatorClientTest, WithoutATableEveryWrapperAnswersItsFailure) {
    evalClientOps = nullptr;
    std::uint8_t byte = 0;
    EXPECT_EQ(UserMemGet(&byte, 0x10000, 1), -1);
    EXPECT_EQ(UserMemPut(0x10000, &byte, 1), -1);
    EXPECT_EQ(ReserveStackSpace(16), 0u);
    EXPECT_EQ(GetExceptionRecord(), nullptr);
#ifdef DBEVAL32_X64
    std::uint64_t base = 7, at = 9;
    dbeval32::RunFunc entry{1, 2, 3};
    EXPECT_EQ(GetRuntimeInfo(0x401000, &base, &at, &entry), 0);
    EXPECT_EQ(base, 7u) << "outputs stay untouched";
    EXPECT_EQ(at, 9u);
    EXPECT_EQ(entry.start, 1u);
#endif
}

// Only the x64 contract has the function table (the x86 kernel has no unwinder).
#ifdef DBEVAL32_X64
TEST_F(EvaluatorClientTest, TheFunctionTableEntryComesBackThroughTheRightOutputs) {
    kernel.runtimeImageBase = 0x140000000;
    kernel.runtimeEntryAddress = 0x140005010;
    kernel.runtimeEntry = {0x1000, 0x1080, 0x6020};
    evalClientOps = &kernel;
    for (int found : {1, 0}) {
        kernel.runtimeFound = found;
        std::uint64_t base = 0, at = 0;
        dbeval32::RunFunc entry{};
        EXPECT_EQ(GetRuntimeInfo(0x140001040, &base, &at, &entry) != 0, found == 1);
        EXPECT_EQ(base, 0x140000000u);
        EXPECT_EQ(at, 0x140005010u);
        EXPECT_EQ(entry.start, 0x1000u);
        EXPECT_EQ(entry.end, 0x1080u);
        EXPECT_EQ(entry.unwindInfo, 0x6020u);
    }
    // Outputs the caller does not want are not asked for.
    kernel.runtimeFound = 1;
    std::uint64_t base = 0;
    EXPECT_NE(GetRuntimeInfo(0x140001040, &base, nullptr, nullptr), 0);
    EXPECT_EQ(base, 0x140000000u);
    ASSERT_EQ(kernel.runtimeQueries.size(), 3u);
    EXPECT_EQ(kernel.runtimeQueries.back(), 0x140001040u);
}

#endif

}  // namespace
