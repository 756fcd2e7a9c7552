// Loops and branches run in unicorn: a while loop summing from each start value to each bound, with
// and without the assignment that proves its entry test away, an if/else on every comparison, and
// a repeat loop left by Break, each ending with the values C++ computes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "conditions.h"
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
#include "x86_emulator.h"

namespace {

void GenConstStoreStandIn(Node* node, std::uint32_t) {
    GenNode(node->op1, 0);
    StoreConst(node->op1, static_cast<std::int32_t>(ConstValue(node->op2)));
}

void GenLoopExitStandIn(Node*, std::uint32_t) { GenBra(x86::BreakLabelOf(x86::innermostLoop)); }
constexpr std::uint8_t kLoopExitKind = 185;

class StatementsEmulatedTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        x86::InstallConditions();
        x86::InstallStatements();
        SetGenProc(kNodeAssignOrd, GenConstStoreStandIn);
        SetGenProc(kLoopExitKind, GenLoopExitStandIn);
        i = Global("I", Std(kStdInteger));
        n = Global("N", Std(kStdInteger));
        s = Global("S", Std(kStdInteger));
    }
    void TearDown() override {
        SetGenProc(kNodeAssignOrd, nullptr);
        SetGenProc(kLoopExitKind, nullptr);
        CodeGenTest::TearDown();
    }
    Node* Wrapped(Node* cond) {
        Node* w = MakeStatement(x86::kNodeCondition, cond, nullptr);
        w->type = NodeTypeOf(cond);
        return w;
    }
    Node* AddTo(Symbol* dst, Node* value) {
        Node* a = MakeStatement(kNodeAddTo, SymNode(dst), value);
        SetNeed(a, TrsAtLeastOneGReg(NeedOf(value)));
        return a;
    }
    void Load(X86Emulator& m, Node* stmt) {
        GenStatement(stmt);
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Load(Emitted(), fixes);
    }
    void Put(X86Emulator& m, Symbol* v, std::int32_t x) { m.Write(m.AddressOf(v), &x, 4); }
    std::int32_t Get(X86Emulator& m, Symbol* v) {
        std::vector<std::uint8_t> b = m.Read(m.AddressOf(v), 4);
        return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24));
    }

    Symbol* i = nullptr;
    Symbol* n = nullptr;
    Symbol* s = nullptr;
};

TEST_F(StatementsEmulatedTest, WhileLoopsSumAsCppDoes) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // [i := start;] while i < n do begin s += i; i += 1 end
    for (std::int32_t start : {-3, 0, 5}) {
        for (bool known : {false, true}) {
            Restart();
            Node* loop = MakeLoopStmt(kNodeWhile, 1, nullptr);
            loop->op1 = Wrapped(Compare(x86::kNodeEqOrd + 2, SymNode(i), SymNode(n)));
            SetLoopStmtBody(loop, StmtConcat(AddTo(s, SymNode(i)), AddTo(i, Int(1))));
            Node* stmt = known ? StmtConcat(MakeStatement(kNodeAssignOrd, SymNode(i), Int(start)), loop) : loop;
            X86Emulator m;
            Load(m, stmt);
            for (std::int32_t bound : {-5, -3, 0, 1, 5, 9}) {
                Put(m, i, start);
                Put(m, n, bound);
                Put(m, s, 0);
                m.Call({});
                ASSERT_EQ(m.error, "");
                std::int32_t sum = 0, k = start;
                for (; k < bound; ++k) sum += k;
                EXPECT_EQ(Get(m, s), sum) << start << " to " << bound << (known ? " known" : "");
                EXPECT_EQ(Get(m, i), k) << start << " to " << bound;
            }
        }
    }
}

TEST_F(StatementsEmulatedTest, IfElseTakesTheBranchCppTakes) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (int index = 0; index < 6; ++index) {
        for (bool withElse : {false, true}) {
            Restart();
            Node* cond = Wrapped(Compare(x86::kNodeEqOrd + index, SymNode(i), SymNode(n)));
            Node* stmt = MakeIfStmt(cond, AddTo(s, Int(1)), withElse ? AddTo(s, Int(10)) : nullptr, 1);
            X86Emulator m;
            Load(m, stmt);
            for (std::int32_t a : {-2, 0, 3})
                for (std::int32_t b : {-2, 0, 3}) {
                    Put(m, i, a);
                    Put(m, n, b);
                    Put(m, s, 0);
                    m.Call({});
                    ASSERT_EQ(m.error, "");
                    bool holds = index == 0   ? a == b
                                 : index == 1 ? a != b
                                 : index == 2 ? a < b
                                 : index == 3 ? a <= b
                                 : index == 4 ? a > b
                                              : a >= b;
                    EXPECT_EQ(Get(m, s), holds ? 1 : (withElse ? 10 : 0)) << index << ": " << a << ", " << b;
                }
        }
    }
}

TEST_F(StatementsEmulatedTest, BreakLeavesARepeatLoop) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // repeat i += 1; if i = n then Break until i >= 10
    Node* loop = MakeLoopStmt(kNodeRepeat, 1, nullptr);
    Node* brk = MakeStatement(kLoopExitKind, nullptr, nullptr);
    Node* test = MakeIfStmt(Wrapped(Compare(x86::kNodeEqOrd, SymNode(i), SymNode(n))), brk, nullptr, 1);
    SetLoopStmtBody(loop, StmtConcat(AddTo(i, Int(1)), test));
    loop->op1 = Wrapped(Compare(x86::kNodeEqOrd + 5, SymNode(i), Int(10)));
    X86Emulator m;
    Load(m, loop);
    for (std::int32_t stop : {3, 10, 50}) {
        Put(m, i, 0);
        Put(m, n, stop);
        m.Call({});
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(Get(m, i), stop < 10 ? stop : 10) << stop;
    }
}

}  // namespace
