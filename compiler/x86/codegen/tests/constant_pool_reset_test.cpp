// Each compile starts the code generator with empty constant pools: constants a unit pooled in a
// compile that ended before writing them do not shift the offsets of the next compile's constants.

#include <gtest/gtest.h>

#include "code_gen_context.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "constant_pool.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"

namespace {

class ConstantPoolResetTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        savedList = unitList;
        savedNext = mainUnit->next;
        mainUnit->next = unitList;
        unitList = mainUnit;
    }
    void TearDown() override {
        unitList = savedList;
        mainUnit->next = savedNext;
        UnitFinishCG(mainUnit);
        CodeGenTest::TearDown();
    }
    UnitRecord* savedList = nullptr;
    UnitRecord* savedNext = nullptr;
};

TEST_F(ConstantPoolResetTest, EachCompileStartsWithEmptyPools) {
    EXPECT_EQ(BufferConst(Int(7)), 0);
    EXPECT_EQ(BufferConst(Int(9)), 4);
    X86ResetCodeGen();
    auto* state = static_cast<CodeGenState*>(mainUnit->codeGenState);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->first, nullptr);
    EXPECT_EQ(BufferConst(Int(9)), 0);
    EXPECT_EQ(BufferConst(Int(7)), 4);
    // The library's start empties them too.
    X86InitCodeGen();
    EXPECT_EQ(state->first, nullptr);
    EXPECT_EQ(BufferConst(Int(11)), 0);
}

}  // namespace
