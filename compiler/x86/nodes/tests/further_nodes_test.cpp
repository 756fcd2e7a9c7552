// Common subexpressions evaluated once into their holder and read from it afterwards, sequences,
// weak references that cost no code, and the internal errors of holders of the wrong kind and of
// boxing nodes.

#include <gtest/gtest.h>

#include <string>

#include "codegen_fixture.h"
#include "codegen_state.h"
#include "further_nodes.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class FurtherNodesTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        X86InitCodeGen();
        StartRoutine();
    }
    std::string Code() { return HexOf(Emitted()); }
    int FixupsTo(Symbol* s) {
        int count = 0;
        for (const Fix& f : EmittedFixes()) count += f.target == s;
        return count;
    }
    Node* Cse(Symbol* holder, Node* expr) {
        Node* n = MakeOp(kNodeCommonSub, NodeTypeOf(expr), SymNode(holder), expr);
        SetNeed(n, TrsAtLeastOneGReg(NeedOf(expr)));
        return n;
    }
};

// (A + B) three times through one holder in the frame: A and B are read once, the sum stored into
// the holder once, and both later uses read the holder.
TEST_F(FurtherNodesTest, ACommonSubexpressionUsedThreeTimesIsEvaluatedOnce) {
    Symbol* a = Global("A", Std(kStdInteger));
    Symbol* b = Global("B", Std(kStdInteger));
    Symbol* holder = Local("T", Std(kStdInteger), -4);
    holder->flags |= 0x01 | 0x10;
    auto sum = [&] { return Add(SymNode(a), SymNode(b)); };
    Node* tree = Add(Add(Cse(holder, sum()), Cse(holder, sum())), Cse(holder, sum()));
    GenNode(tree, cg.allRegs);
    EXPECT_EQ(FixupsTo(a), 1);
    EXPECT_EQ(FixupsTo(b), 1);
    // MOV EAX, [A]; ADD EAX, [B]; MOV [T], EAX; ADD EAX, [T]; ADD EAX, [T]
    EXPECT_EQ(Code(), "A1 00 00 00 00 03 05 00 00 00 00 89 45 FC 03 45 FC 03 45 FC");
    EXPECT_EQ(holder->flags & 0x01, 0);
}

// The same with the holder in EBX: the sum is computed straight into EBX, the later uses read EBX,
// and after the last of the three uses EBX is scratch again.
TEST_F(FurtherNodesTest, ARegisterHolderTakesTheFirstEvaluation) {
    Symbol* a = Global("A", Std(kStdInteger));
    Symbol* b = Global("B", Std(kStdInteger));
    Symbol* holder = Local("T", Std(kStdInteger), -4);
    holder->flags |= 0x01 | 0x08;
    SetLoc(SymNode(holder), kEBX);
    cg.freeRegs &= ~RegBit(kEBX);
    cg.scratchRegs &= ~RegBit(kEBX);
    cg.regUseCount[kEBX] = 3;
    auto sum = [&] { return Add(SymNode(a), SymNode(b)); };
    Node* tree = Add(Add(Cse(holder, sum()), Cse(holder, sum())), Cse(holder, sum()));
    GenNode(tree, RegBit(kEAX));
    EXPECT_EQ(FixupsTo(a), 1);
    EXPECT_EQ(FixupsTo(b), 1);
    // MOV EBX, [A]; ADD EBX, [B]; MOV EAX, EBX; ADD EAX, EBX; ADD EAX, EBX
    EXPECT_EQ(Code(), "8B 1D 00 00 00 00 03 1D 00 00 00 00 8B C3 03 C3 03 C3");
    EXPECT_EQ(cg.regUseCount[kEBX], 0);
    EXPECT_TRUE(cg.scratchRegs & RegBit(kEBX));
}

// A holder kept nowhere: the node stands for its expression.
TEST_F(FurtherNodesTest, ACommonSubexpressionWithoutHolderIsItsExpression) {
    Symbol* a = Global("A", Std(kStdInteger));
    Symbol* holder = Local("T", Std(kStdInteger), -4);
    Node* n = Cse(holder, SymNode(a));
    GenNode(n, 0);
    EXPECT_EQ(Code(), "");
    EXPECT_EQ(LocOf(n), kLocAbs);
    Node* constant = Cse(holder, Int(7));
    GenNode(constant, 0);
    EXPECT_EQ(LocOf(constant), kLocImm);
}

TEST_F(FurtherNodesTest, SequencesAndWeakReferences) {
    Symbol* g = Global("G", Std(kStdInteger));
    Symbol* h = Global("H", Std(kStdInteger));
    Node* store = MakeOp(kNodeAssignOrd, VoidType(), SymNode(g), Int(5));
    store->nodeFlags = 0x10;
    Node* seq = NewSeqNode(store, SymNode(h));
    SetNeed(seq, TrsAtLeastOneGReg(0));
    GenNode(seq, RegBit(kEAX));
    EXPECT_EQ(Code(), "C7 05 00 00 00 00 05 00 00 00 A1 00 00 00 00");
    EXPECT_EQ(LocOf(seq), kEAX);

    Restart();
    Mark();
    Node* weak = MakeOp(x86::kNodeWeakRefKind, Std(kStdInteger), SymNode(h), nullptr);
    GenNode(weak, 0);
    EXPECT_EQ(Code(), "");
    EXPECT_EQ(LocOf(weak), kLocAbs);
    EXPECT_EQ(FixupsTo(h), 0);
}

TEST_F(FurtherNodesTest, InternalErrors) {
    Node* box = MakeOp(x86::kNodeBoxKind, Std(kStdPointer), Int(1), nullptr);
    EXPECT_EQ(FailureOf([&] { GenNode(box, cg.allRegs); }), "F2084 Internal Error: C6423");
    Restart();
    Node* unbox = MakeOp(x86::kNodeUnboxKind, Std(kStdInteger), Int(1), nullptr);
    EXPECT_EQ(FailureOf([&] { GenNode(unbox, cg.allRegs); }), "F2084 Internal Error: C6423");
    Restart();
    Node* bad = MakeOp(kNodeCommonSub, Std(kStdInteger), Int(1), Int(2));
    EXPECT_EQ(FailureOf([&] { GenNode(bad, cg.allRegs); }), "F2084 Internal Error: C6421");
    Restart();
    Symbol* text = Local("S", NewAnsiStringType(), -4);
    text->flags |= 0x11;
    Node* wrongForm = MakeOp(kNodeCommonSub, text->type, SymNode(text), SymNode(text));
    EXPECT_EQ(FailureOf([&] { GenNode(wrongForm, cg.allRegs); }), "F2084 Internal Error: C6421");
}

}  // namespace
