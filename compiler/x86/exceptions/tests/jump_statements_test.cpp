// The jump handlers on their own: nothing in unreachable code, the asm jump's form by its code, the
// loop a Break names, and a jump out of a finally part reported and still made.

#include <gtest/gtest.h>

#include <string>

#include "branch_records.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "control_transfers.h"
#include "emission_buffer.h"
#include "loop_records.h"
#include "symbol.h"
#include "tree_nodes.h"

using namespace x86;

namespace {

class JumpStatementsTest : public CodeGenTest {
protected:
    void TearDown() override {
        innermostLoop = nullptr;
        innermostTry = nullptr;
        CodeGenTest::TearDown();
    }
    Node* Goto(Symbol* label) { return MakeGotoStmt(label, 7); }
    Node* AsmJump(Symbol* label, std::uintptr_t code) {
        return MakeStatement(kNodeAsmJumpStmt, SymNode(label), reinterpret_cast<Node*>(code));
    }
    const BranchRec& LastBranch() { return BranchRecords()[BranchRecordCount() - 1]; }
    static Label* CodeLabel(Symbol* label) {
        return reinterpret_cast<Label*>(static_cast<std::uintptr_t>(label->value));
    }
};

// After an unconditional jump a goto adds neither code nor a branch; once a label is placed it
// jumps again, to the label symbol's code label.
TEST_F(JumpStatementsTest, AGotoInUnreachableCodeEmitsNothing) {
    Symbol* target = NewLabelSymbol("L", 0);
    Label* elsewhere = NewLabel();
    GenBra(elsewhere);
    std::int32_t records = BranchRecordCount();
    std::int32_t at = CodeOffset();
    GenGoto(Goto(target), 0);
    GenAsmJmp(AsmJump(target, 4), 0);
    EXPECT_EQ(BranchRecordCount(), records);
    EXPECT_EQ(CodeOffset(), at);
    EXPECT_EQ(target->value, 0u);
    GenLabel(MakeStatement(kNodeLabelStmt, SymNode(NewLabelSymbol("M", 0)), nullptr), 0);
    GenGoto(Goto(target), 0);
    ASSERT_GT(BranchRecordCount(), records + 1);
    EXPECT_EQ(LastBranch().kind, braBra);
    EXPECT_EQ(LabelOf(LastBranch()), CodeLabel(target));
}

TEST_F(JumpStatementsTest, AnAsmJumpTakesItsFormFromItsCode) {
    const struct {
        std::uintptr_t code;
        std::uint8_t kind;
        std::int32_t param;
    } rows[] = {{0x4, braBcc, 4}, {0xF, braBcc, 15}, {0x10, braBra, -1}, {0xE2, braJcx, 0xE2}, {0xE3, braJcx, 0xE3}};
    for (const auto& row : rows) {
        Symbol* target = NewLabelSymbol("L", 0);
        GenAsmJmp(AsmJump(target, row.code), 0);
        const BranchRec& r = LastBranch();
        EXPECT_EQ(r.kind, row.kind) << row.code;
        if (row.param >= 0) EXPECT_EQ(r.param, row.param) << row.code;
        EXPECT_EQ(LabelOf(r), CodeLabel(target)) << row.code;
        SetLabel(NewLabel());  // reachable again
    }
}

// Break finds its loop by the node it names, also past an inner loop; a loop that is not being
// generated is an internal error.
TEST_F(JumpStatementsTest, BreakAndContinueGoToTheLoopTheyName) {
    Node* outerLoop = MakeStatement(kNodeWhile, nullptr, nullptr);
    Node* innerLoop = MakeStatement(kNodeWhile, nullptr, nullptr);
    LoopRecord outer, inner;
    PushLoop(&outer, outerLoop);
    PushLoop(&inner, innerLoop);
    GenBreak(MakeStatement(kNodeBreakStmt, outerLoop, nullptr), 0);
    EXPECT_EQ(LabelOf(LastBranch()), outer.breakLabel);
    EXPECT_NE(outer.breakLabel, nullptr);
    EXPECT_EQ(inner.breakLabel, nullptr);
    SetLabel(NewLabel());  // reachable again
    GenContinue(MakeStatement(kNodeContinueStmt, innerLoop, nullptr), 0);
    EXPECT_EQ(LabelOf(LastBranch()), inner.continueLabel);
    EXPECT_NE(inner.continueLabel, nullptr);
    PopLoop(&inner);
    std::string failure = FailureOf([&] { GenBreak(MakeStatement(kNodeBreakStmt, innerLoop, nullptr), 0); });
    EXPECT_NE(failure.find("C5371"), std::string::npos) << failure;
    PopLoop(&outer);
}

// Inside a finally part the walk stops with E2126 at the statement's line, leaving no block, and
// the jump is made all the same.
TEST_F(JumpStatementsTest, AJumpOutOfAFinallyPartIsReportedAndStillMade) {
    Node* loop = MakeStatement(kNodeWhile, nullptr, nullptr);
    LoopRecord record;
    PushLoop(&record, loop);
    TryRecord finallyPart{innermostTry, kInFinallyPart};
    innermostTry = &finallyPart;
    Node* jump = MakeStatement(kNodeBreakStmt, loop, nullptr);
    jump->line = 42;
    host.messages.clear();
    std::int32_t before = CodeOffset();
    GenBreak(jump, 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("E2126"), std::string::npos) << host.messages[0].text;
    EXPECT_EQ(host.messages[0].line, 42);
    EXPECT_EQ(LastBranch().kind, braBra);
    EXPECT_EQ(LabelOf(LastBranch()), record.breakLabel);
    // The jump's placeholder alone: no call was made on the way.
    EXPECT_EQ(CodeOffset() - before, 5);
    innermostTry = finallyPart.outer;
    PopLoop(&record);
}

}  // namespace
