// Case tables in position-independent code and without the optimisation switch, and the broken
// for-loop and case shapes that are internal errors, on trees built by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "control_flow.h"
#include "locations.h"
#include "loop_records.h"
#include "node_dispatch.h"
#include "options.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"

namespace {

// Feeds hand-built case and for trees to GenStatement and checks either the hex text of the
// emitted code or the text of the internal error. Runs within one test are separated by Restart.
// Trees made by CaseOf point into the fixture's branches and labels, so each call invalidates the
// tree before it. Tests change the global O switch freely, because its value is saved when the
// fixture is built and put back in TearDown.
class ControlFlowTest : public CodeGenTest {
protected:
    void TearDown() override {
        compOptions.switches['O' - 'A'] = savedO;
        CodeGenTest::TearDown();
    }
    std::string Finished() {
        // The arms are empty and there is no else branch, so the NOP is the instruction that jumps
        // to the end of the case land on.
        Gen2Bytes(0x90, 0xC3);
        EndProcInTable(routine, 0, nullptr);
        return HexOf(Emitted());
    }
    // A case over the selector standing in the register, one empty arm per range.
    Node* CaseOf(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges, int reg = kEAX) {
        // Both vectors get their full size before an address is taken, since growing them later
        // would leave the next and branch pointers dangling.
        branches.assign(ranges.size(), CaseBranch{});
        labels.assign(ranges.size(), CaseLabel{});
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            branches[k].next = k + 1 < ranges.size() ? &branches[k + 1] : nullptr;
            labels[k] = CaseLabel{k + 1 < ranges.size() ? &labels[k + 1] : nullptr, ranges[k].first, ranges[k].second,
                                  &branches[k]};
        }
        Node* selector = MakeStatement(kNodeNop, At(reg, Std(kStdInteger)), nullptr);
        Node* node = MakeStatement(kNodeCase, selector, nullptr);
        node->caseLabels = labels.data();
        node->cs.branches = branches.data();
        return node;
    }
    std::vector<CaseBranch> branches;
    std::vector<CaseLabel> labels;
    std::uint8_t savedO = compOptions.switches['O' - 'A'];
};

// The two-level row has a highest index of only 20, yet it masks with AND EAX, 255: adding the
// base to EAX leaves address bits above AL that MOV AL does not replace.
TEST_F(ControlFlowTest, PositionIndependentTablesJumpThroughTheBase) {
    const struct {
        const char* what;
        bool optimizing;
        std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
        const char* head;  // the code up to the table
    } rows[] = {
        // ADD EAX, -10; CMP EAX, 4; JA default; MOV EDX, [EBX + EAX*4 + table]; ADD EDX, EBX; JMP EDX.
        {"jump table",
         true,
         {{10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}},
         "83 C0 F6 83 F8 04 77 ?? 8B 94 83 ?? ?? ?? ?? 03 D3 FF E2"},
        // CMP EAX, 20; JA default; ADD EAX, EBX; MOV AL, [EAX + bytes]; AND EAX, 255; MOV EDX, [EBX +
        // EAX*4 + addresses]; ADD EDX, EBX; JMP EDX.
        {"two-level table",
         false,
         {{0, 2}, {4, 6}, {8, 10}, {12, 14}, {16, 18}, {20, 20}},
         "83 F8 14 77 ?? 03 C3 8A 80 ?? ?? ?? ?? 25 FF 00 00 00 8B 94 83 ?? ?? ?? ?? 03 D3 FF E2"},
    };
    for (const auto& row : rows) {
        Restart();
        cg.pic = true;
        cg.allRegs = kAllRegsPic;
        FreeOnly(0x37);
        compOptions.switches['O' - 'A'] = row.optimizing ? 1 : 0;
        GenStatement(CaseOf(row.ranges));
        std::string code = Finished();
        std::string head = row.head;
        // The length check guards the indexing below, where each question mark stands for one hex
        // digit that may differ.
        ASSERT_GE(code.size(), head.size()) << row.what;
        bool same = true;
        for (std::size_t k = 0; k < head.size(); ++k)
            if (head[k] != '?' && head[k] != code[k]) same = false;
        EXPECT_TRUE(same) << row.what << ": " << code;
    }
}

TEST_F(ControlFlowTest, WithoutOptimisationAByteIndexIsMaskedOnlyFromIndex256) {
    compOptions.switches['O' - 'A'] = 0;
    // The highest index is 69 * 4 = 276 or 69 * 3 = 207. Up to 255 the range check has already
    // ensured that the bits above AL are zero, so loading AL alone gives a whole index; from 256
    // on, a bit of the selector could remain.
    for (std::int32_t step : {4, 3}) {
        Restart();
        std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
        for (int k = 0; k < 70; ++k) ranges.push_back({k * step, k * step});
        GenStatement(CaseOf(ranges));
        std::string code = Finished();
        std::int32_t top = 69 * step;
        ASSERT_NE(code.find("8A 80 "), std::string::npos) << code.substr(0, 120);
        // MOV AL with a 32-bit displacement is six bytes, 18 characters at three per byte, so the
        // AND has to follow it directly.
        bool masked =
            code.find("8A 80 ") != std::string::npos && code.find("25 FF 00 00 00") == code.find("8A 80 ") + 18;
        EXPECT_EQ(masked, top >= 256) << "highest index " << top << ": " << code.substr(0, 120);
    }
}

TEST_F(ControlFlowTest, ASelectorWithoutAByteFormReadsTheIndexByMovzx) {
    compOptions.switches['O' - 'A'] = 0;
    FreeOnly(RegBit(kESI) | RegBit(kEDI));
    GenStatement(CaseOf({{0, 2}, {4, 6}, {8, 10}, {12, 14}, {16, 18}, {20, 20}}, kESI));
    std::string code = Finished();
    // CMP ESI, 20; JA default; MOVZX ESI, BYTE PTR [ESI + bytes]; JMP [ESI*4 + addresses].
    EXPECT_EQ(code.substr(0, 9), "83 FE 14 ");
    // CMP takes bytes 0 to 2 and the short JA bytes 3 and 4, so MOVZX starts at byte 5, character
    // 15; its seven bytes put the JMP at byte 12, character 36.
    EXPECT_EQ(code.substr(15, 9), "0F B6 B6 ");
    EXPECT_EQ(code.substr(36, 9), "FF 24 B5 ");
}

TEST_F(ControlFlowTest, BrokenForLoopsAreInternalErrors) {
    Symbol* i = Global("I", Std(kStdInteger));
    Symbol* n = Global("N", Std(kStdInteger));
    Symbol* k = Global("K", Std(kStdInteger));
    // Builds a loop that is valid with either a counter or a constant end; the last two rows give
    // it both or neither.
    auto loop = [&](Node* end, Symbol* counter) {
        Node* f = MakeForStmt(1, i);
        f->fr.start = Int(1);
        f->fr.end = end;
        f->fr.endTemp = counter;
        f->fr.spareFlag = 1;
        f->fr.incr = MakeIncrStmt(1, SymNode(i), 1);
        f->op1 = MakeStatement(kNodeAssignOrd, SymNode(i), Int(1));
        return f;
    };
    const struct {
        const char* what;
        std::function<void(Node*)> spoil;
        bool counter;
        bool constantEnd;
        int number;
    } rows[] = {
        {"a direction of 2", [](Node* f) { f->fr.downto = 2; }, true, false, kCgForDirection},
        {"an assignment as the step", [&](Node* f) { f->fr.incr = MakeStatement(kNodeAssignOrd, SymNode(i), Int(2)); },
         true, false, kCgForStepKind},
        {"a checked step", [](Node* f) { f->fr.incr->nodeFlags |= kNodeOverflowCheck; }, true, false,
         kCgForStepChecked},
        {"no control variable but its value needed", [](Node* f) { f->fr.controlVar = nullptr; }, true, false,
         kCgForNoControl},
        {"a counter beside a constant end", [](Node*) {}, true, true, kCgForCounterBound},
        {"no counter and an end that is not constant", [](Node*) {}, false, false, kCgForConstantEnd},
    };
    for (const auto& row : rows) {
        Restart();
        Node* f = loop(row.constantEnd ? Int(9) : SymNode(n), row.counter ? k : nullptr);
        row.spoil(f);
        EXPECT_NE(FailureOf([&] { GenStatement(f); }).find("C" + std::to_string(row.number)), std::string::npos)
            << row.what;
        // A statement abandoned by an error may leave its loop record linked, so the list is
        // emptied before the next row.
        x86::innermostLoop = nullptr;
    }
    Restart();
    // The unspoiled loop compiles, which shows that the rows fail because of what they changed.
    EXPECT_EQ(FailureOf([&] { GenStatement(loop(SymNode(n), k)); }), "");
    EXPECT_EQ(x86::innermostLoop, nullptr);
}

TEST_F(ControlFlowTest, ACaseStartedWithATemporaryInUseIsAnInternalError) {
    Node* node = CaseOf({{1, 1}, {2, 2}});
    // The temporary is taken after the tree is built and released before the second half, where
    // the same two labels compile, so the temporary in use is what causes the error.
    AllocTemp(4);
    EXPECT_NE(FailureOf([&] { GenStatement(node); }).find("C" + std::to_string(kCgTempsInUse)), std::string::npos);
    ReleaseTemps(0);
    Restart();
    EXPECT_EQ(FailureOf([&] { GenStatement(CaseOf({{1, 1}, {2, 2}})); }), "");
}

}  // namespace
