// The shapes of statement lists, if, while and repeat: the entry test of a while loop proved away by
// the assignment before it, the test at the bottom, constant conditions, the unbalanced stack as an
// internal error, the loop records Break and Continue find, the discarded values and the I/O check.

#include <gtest/gtest.h>

#include <string>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "conditions.h"
#include "designator_handlers.h"
#include "instruction_forms.h"
#include "locations.h"
#include "loop_records.h"
#include "node_dispatch.h"
#include "register_needs.h"
#include "statements.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"

namespace {

// An ordinal assignment of a constant or a register: MOV dest, source.
void GenAssignStandIn(Node* node, std::uint32_t) {
    GenNode(node->op1, 0);
    GenNode(node->op2, 0);
    if (LocOf(node->op2) == kLocImm)
        StoreConst(node->op1, static_cast<std::int32_t>(ConstValue(node->op2)));
    else
        GenOpRegNode(0x88, LocOf(node->op2), node->op1);
}

// A statement that leaves four bytes on the machine stack.
void GenPushStandIn(Node*, std::uint32_t) {
    GenByte(0x50);
    cg.stackAdjust -= 4;
}

// Break and Continue: a jump to the innermost loop's label, made on demand.
void GenBreakStandIn(Node*, std::uint32_t) { GenBra(x86::BreakLabelOf(x86::innermostLoop)); }

// An element: a marker byte where its code (with its range check) would be.
void GenElementStandIn(Node* node, std::uint32_t) {
    GenByte(0xCC);
    SetLoc(node, kLocAbs);
}

// A call whose result is left where the row says: on the x87 top or pushed.
int callResultLoc = kLocFpuTop;
void GenCallStandIn(Node* node, std::uint32_t) {
    GenByte(0xE8);
    GenLong(0);
    if (callResultLoc == kLocFpuTop) cg.fpuDepth += 1;
    if (callResultLoc == kLocStack) cg.stackAdjust -= 4;
    SetLoc(node, callResultLoc);
}

constexpr std::uint8_t kPushKind = 184;
constexpr std::uint8_t kBreakKind = 185;

class StatementsTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        x86::InstallConditions();
        x86::InstallStatements();
        SetGenProc(kNodeAssignOrd, GenAssignStandIn);
        SetGenProc(kPushKind, GenPushStandIn);
        SetGenProc(kBreakKind, GenBreakStandIn);
        SetGenProc(kNodeCall, GenCallStandIn);
        SetGenProc(kNodeElement, GenElementStandIn);
        i = Global("I", Std(kStdInteger));
    }
    void TearDown() override {
        for (int k : {int{kNodeAssignOrd}, int{kPushKind}, int{kBreakKind}, int{kNodeCall}}) SetGenProc(k, nullptr);
        x86::InstallDesignators();
        CodeGenTest::TearDown();
    }

    Node* Wrapped(Node* cond) {
        Node* n = MakeStatement(x86::kNodeCondition, cond, nullptr);
        n->type = NodeTypeOf(cond);
        return n;
    }
    Node* Assign(Symbol* s, std::int32_t v) { return MakeStatement(kNodeAssignOrd, SymNode(s), Int(v)); }
    Node* Increment(Symbol* s) { return MakeStatement(kNodeAddTo, SymNode(s), Int(1)); }
    Node* While(Node* cond, Node* body) {
        Node* loop = MakeLoopStmt(kNodeWhile, 1, nullptr);
        loop->op1 = Wrapped(cond);
        SetLoopStmtBody(loop, body);
        return loop;
    }
    std::string Finished() {
        // A NOP ahead of the return keeps jumps to the end from becoming returns.
        Gen2Bytes(0x90, 0xC3);
        EndProcInTable(routine, 0, nullptr);
        return HexOf(Emitted());
    }

    Symbol* i = nullptr;
};

TEST_F(StatementsTest, WhileLoopsAreTestedAtTheBottom) {
    const struct {
        const char* what;
        std::int32_t start;  // -1: no assignment before the loop
        const char* code;
    } rows[] = {
        // MOV [i], 0; body: INC [i]; CMP [i], 10; JL body.
        {"right after i := 0", 0, "C7 05 00 00 00 00 00 00 00 00 FF 05 00 00 00 00 83 3D 00 00 00 00 0A 7C F1 90 C3"},
        // i := 20 proves nothing: the entry test CMP [i], 10; JGE out stays.
        {"right after i := 20", 20,
         "C7 05 00 00 00 00 14 00 00 00 83 3D 00 00 00 00 0A 7D 0F FF 05 00 00 00 00 83 3D 00 00 00 00 0A 7C F1 90 C3"},
        {"without a known start", -1, "83 3D 00 00 00 00 0A 7D 0F FF 05 00 00 00 00 83 3D 00 00 00 00 0A 7C F1 90 C3"},
    };
    for (const auto& row : rows) {
        FreeCode();
        StartUnit();
        StartProc(routine, 0);
        StartRoutine();
        Node* loop = While(Compare(x86::kNodeEqOrd + 2, SymNode(i), Int(10)), Increment(i));
        Node* list = row.start >= 0 ? StmtConcat(Assign(i, row.start), loop) : loop;
        GenStatement(list);
        EXPECT_EQ(Finished(), row.code) << row.what;
        EXPECT_EQ(x86::innermostLoop, nullptr) << row.what;
    }
}

TEST_F(StatementsTest, EntryTruthNeedsTheLastAssignmentAndNothingInBetween) {
    Symbol* j = Global("J", Std(kStdInteger));
    Node* cmp = Compare(x86::kNodeEqOrd + 2, SymNode(i), Int(10));
    const struct {
        const char* what;
        Node* before;
        bool proved;
    } rows[] = {
        {"i := 0", Assign(i, 0), true},
        {"i := 0; j := 5", StmtConcat(Assign(i, 0), Assign(j, 5)), true},
        {"i := 0; i := 20", StmtConcat(Assign(i, 0), Assign(i, 20)), false},
        {"i := 20; i := 0", StmtConcat(Assign(i, 20), Assign(i, 0)), true},
        {"i := 0; j += 1", StmtConcat(Assign(i, 0), Increment(j)), false},
        {"i := 10", Assign(i, 10), false},
    };
    for (const auto& row : rows) {
        Node* loop = While(cmp, Increment(i));
        StmtConcat(row.before, loop);
        EXPECT_EQ(x86::TestTrueAtEntry(cmp, loop), row.proved) << row.what;
    }
    // A variable whose address is taken may change behind the assignments' backs.
    Node* loop = While(cmp, Increment(i));
    StmtConcat(Assign(i, 0), loop);
    i->flags |= 0x20;
    EXPECT_FALSE(x86::TestTrueAtEntry(cmp, loop));
}

TEST_F(StatementsTest, ConstantConditionsAndOtherTests) {
    // while True: body; JMP body.
    GenStatement(While(MakeBoolConst(1), Increment(i)));
    EXPECT_EQ(Finished(), "FF 05 00 00 00 00 EB F8 90 C3");

    FreeCode();
    StartUnit();
    StartProc(routine, 0);
    StartRoutine();
    // while False: JMP out (the branch optimiser copies the two-byte tail there); the body is
    // unreachable code.
    GenStatement(While(MakeBoolConst(0), Increment(i)));
    EXPECT_EQ(Finished(), "90 C3 FF 05 00 00 00 00 90 C3");

    FreeCode();
    StartUnit();
    StartProc(routine, 0);
    StartRoutine();
    // while b: no simple ordinal test, so JMP to the bottom test.
    Symbol* b = Global("B", Std(kStdBoolean));
    GenStatement(While(SymNode(b), Increment(i)));
    EXPECT_EQ(Finished(), "EB 06 FF 05 00 00 00 00 80 3D 00 00 00 00 00 75 F1 90 C3");
}

TEST_F(StatementsTest, AStatementListThatLeavesTheStackUnbalancedIsAnInternalError) {
    Node* push = MakeStatement(kPushKind, nullptr, nullptr);
    Node* list = StmtConcat(Increment(i), push);
    EXPECT_NE(FailureOf([&] { GenStatement(list); }), "");
    cg.stackAdjust = 0;
    Node* fine = StmtConcat(Increment(i), Increment(i));
    EXPECT_EQ(FailureOf([&] { GenStatement(fine); }), "");
}

TEST_F(StatementsTest, BreakInARepeatLoopLandsAfterTheFinalTest) {
    Node* loop = MakeLoopStmt(kNodeRepeat, 1, nullptr);
    Node* brk = MakeStatement(kBreakKind, nullptr, nullptr);
    SetLoopStmtBody(loop, StmtConcat(Increment(i), brk));
    loop->op1 = Wrapped(Compare(x86::kNodeEqOrd + 5, SymNode(i), Int(10)));
    GenStatement(loop);
    // body: INC [i]; JMP out; CMP [i], 10; JL body; out:
    EXPECT_EQ(Finished(), "FF 05 00 00 00 00 EB 09 83 3D 00 00 00 00 0A 7C EF 90 C3");
    EXPECT_EQ(x86::innermostLoop, nullptr);
}

TEST_F(StatementsTest, DiscardedValuesKeepOnlyTheirEffects) {
    Symbol* j = Global("J", Std(kStdInteger));
    const struct {
        const char* what;
        int callLoc;
        bool call;
        const char* code;
    } rows[] = {
        // An addition of two variables: nothing to do.
        {"i + j", 0, false, "90 C3"},
        {"a call leaving a real on the x87 top", kLocFpuTop, true, "E8 00 00 00 00 DD D8 90 C3"},
        {"a call leaving a pushed value", kLocStack, true, "E8 00 00 00 00 83 C4 04 90 C3"},
    };
    for (const auto& row : rows) {
        FreeCode();
        StartUnit();
        StartProc(routine, 0);
        StartRoutine();
        callResultLoc = row.callLoc;
        Node* value = row.call ? MakeOp(kNodeCall, Std(kStdInteger), nullptr, nullptr)
                               : MakeOp(kNodeAdd, Std(kStdInteger), SymNode(i), SymNode(j));
        SetNeed(value, kCallNeed);
        GenStatement(MakeStatement(x86::kNodeDropValue, value, nullptr));
        EXPECT_EQ(Finished(), row.code) << row.what;
        EXPECT_EQ(cg.stackAdjust, 0) << row.what;
        EXPECT_EQ(cg.fpuDepth, 0) << row.what;
    }
    // An element whose index carries its range check is generated for the check.
    for (bool checked : {false, true}) {
        FreeCode();
        StartUnit();
        StartProc(routine, 0);
        StartRoutine();
        Node* index = SymNode(j);
        if (checked) index = MakeOp(kNodeRangeCheck, Std(kStdInteger), SymNode(j), nullptr);
        // As the front end builds it: the displacement first, the array second, the index third.
        Node* element = MakeOp(kNodeElement, Std(kStdInteger), nullptr, SymNode(i));
        element->op3 = index;
        GenStatement(MakeStatement(x86::kNodeDropValue, element, nullptr));
        EXPECT_EQ(Finished(), checked ? "CC 90 C3" : "90 C3") << checked;
    }
    // An assignment operator used for its effect is generated as a statement.
    FreeCode();
    StartUnit();
    StartProc(routine, 0);
    StartRoutine();
    Node* inc = MakeOp(kNodeAddTo, Std(kStdInteger), SymNode(i), Int(1));
    GenStatement(MakeStatement(x86::kNodeDropValue, inc, nullptr));
    EXPECT_EQ(Finished(), "FF 05 00 00 00 00 90 C3");
}

TEST_F(StatementsTest, TheIoCheckFollowsItsOperandAndKeepsItsLocation) {
    callResultLoc = kEAX;
    Node* call = MakeOp(kNodeCall, Std(kStdInteger), nullptr, nullptr);
    Node* check = MakeOp(x86::kNodeIoTest, Std(kStdInteger), call, nullptr);
    GenNode(check, cg.allRegs);
    EXPECT_EQ(LocOf(check), kEAX);
    Bytes code = Emitted();
    ASSERT_EQ(code.size(), 10u);
    EXPECT_EQ(code[5], 0xE8);
    ASSERT_FALSE(EmittedFixes().empty());
    EXPECT_STREQ(EmittedFixes().back().target->name, "@_iotest");
}

}  // namespace
