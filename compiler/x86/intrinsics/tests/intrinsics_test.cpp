// The intrinsics' instruction bytes from node trees: the x87 built-ins' table, Round and Trunc
// through their routines with the x87 depth kept, the word form of the atomic addition, the
// memory barrier's three instructions, the return-address pair, and the internal error of a
// routine the code generator does not expand.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen_fixture.h"
#include "intrinsics_fixture.h"
#include "codegen_state.h"
#include "intrinsics.h"
#include "locations.h"
#include "node_dispatch.h"
#include "real_types.h"
#include "register_needs.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// The recurring shape is a call node from StdCall run through GenNode, followed by checks of the
// emitted bytes, of the location left on the node and of the register or x87 state. Address fields
// of globals appear as zeros in the expected bytes.
class IntrinsicsTest : public IntrinsicsTestBase {
protected:
    // The code bytes after the address of the first fixup's field, as text.
    static std::string Without(const std::string& text, const char* head) {
        // Only a match at position 0 counts as the head: "DB 2D 00 00 00 00 D9 FF" gives "D9 FF".
        // Text that starts otherwise comes back whole, so a failed comparison shows all of it.
        return text.rfind(head, 0) == 0 ? text.substr(std::string(head).size()) : text;
    }
};

TEST_F(IntrinsicsTest, TheHandlerIsInstalledAtTheStart) { EXPECT_EQ(genProcTable[x86::kNodeCallStd], x86::GenCallStd); }

// The functions that push a constant or take two operands must still end with a single x87 value.
// Ln loads its constant, exchanges it below the argument, and fyl2x (D9 F1) pops one of the two.
// Tan needs the extra DD D8 because fptan pushes 1.0 above its result.
TEST_F(IntrinsicsTest, BuiltInsEmitTheirTableAndLeaveOneValue) {
    TypeRecord* ext = MakeRealTypeEx(kRealExtended, 0);
    Symbol* x = Global("X", ext);
    Symbol* y = Global("Y", ext);
    const struct {
        std::int32_t id;
        const char* bytes;
    } rows[] = {
        {kStdRoutineBuiltInArcTan, "D9 E8 D9 F3"},
        {kStdRoutineBuiltInArcTan2, "D9 F3"},
        {kStdRoutineBuiltInCos, "D9 FF"},
        {kStdRoutineBuiltInLn, "D9 ED D9 C9 D9 F1"},
        {kStdRoutineBuiltInLnXPlus1, "D9 ED D9 C9 D9 F9"},
        {kStdRoutineBuiltInLog10, "D9 EC D9 C9 D9 F1"},
        {kStdRoutineBuiltInLog2, "D9 E8 D9 C9 D9 F1"},
        {kStdRoutineBuiltInSin, "D9 FE"},
        {kStdRoutineBuiltInSqrt, "D9 FA"},
        {kStdRoutineBuiltInTan, "D9 F2 DD D8"},
    };
    for (const auto& row : rows) {
        Restart();
        bool two = row.id == kStdRoutineBuiltInArcTan2;
        std::vector<Node*> args = {SymNode(x)};
        // X is loaded before Y, so Y is on top of the x87 stack when fpatan combines the two and
        // pops one.
        if (two) args.push_back(SymNode(y));
        Node* n = StdCall(row.id, ext, args, 2);
        GenNode(n, cg.allRegs);
        // fld tbyte [X] (and [Y]) with their addresses, then the function.
        std::string head = two ? "DB 2D 00 00 00 00 DB 2D 00 00 00 00 " : "DB 2D 00 00 00 00 ";
        EXPECT_EQ(Without(HexOf(Emitted()), head.c_str()), row.bytes) << row.id << ": " << HexOf(Emitted());
        EXPECT_EQ(LocOf(n), kLocFpuTop) << row.id;
        EXPECT_EQ(cg.fpuDepth, 1) << row.id;
        // Slots are counted from 1, so at depth 1 the top of the stack is slot 1, and it must
        // belong to the call node rather than to an argument.
        EXPECT_EQ(cg.fpuSlots[1], n) << row.id;
    }
}

// The argument travels on the x87 stack and the routine consumes it, hence a depth of 0 after the
// call, while the 64-bit result comes back in the EDX:EAX pair.
TEST_F(IntrinsicsTest, RoundAndTruncCallTheirRoutineAndAnswerInEdxEax) {
    TypeRecord* ext = MakeRealTypeEx(kRealExtended, 0);
    Symbol* x = Global("X", ext);
    for (std::int32_t id : {kStdRoutineRound, kStdRoutineTrunc}) {
        Restart();
        Node* n = StdCall(id, Std(kStdInt64), {SymNode(x)}, kCallNeed);
        GenNode(n, cg.allRegs);
        EXPECT_EQ(HexOf(Emitted()), "DB 2D 00 00 00 00 E8 00 00 00 00") << id;
        std::vector<Fix> fixes = EmittedFixes();
        // The first fixup is the address of X and the second the call's target. The assertion
        // stops the test before fixes[1] is read from a shorter list.
        ASSERT_EQ(fixes.size(), 2u);
        EXPECT_STREQ(fixes[1].target->name, id == kStdRoutineRound ? "@Round" : "@Trunc");
        EXPECT_EQ(cg.fpuDepth, 0) << id;
        EXPECT_EQ(LocOf(n), kLocPairEdxEax) << id;
        EXPECT_EQ(cg.freeRegs & (RegBit(kEAX) | RegBit(kEDX)), 0u) << "the result's pair is held";
    }
}

// The 66 prefix selects the 16-bit form and F0 is the lock. xadd leaves the old value in AX, so
// the amount is added once more to give the new one: with 7 in W, memory becomes 8, AX holds 7,
// and the final add makes it 8.
TEST_F(IntrinsicsTest, TheWordAdditionIsPrefixedAndLocked) {
    Symbol* w = Global("W", Std(kStdWord));
    Node* n = StdCall(kStdRoutineAtomicIncrement, Std(kStdWord), {AddrOf(w), Int(1, Std(kStdWord))}, 0x100);
    GenNode(n, cg.allRegs);
    std::string text = HexOf(Emitted());
    // The amount into AX, lock xadd [W], ax, then add ax, 1.
    EXPECT_NE(text.find("66 F0 0F C1 05 00 00 00 00 66 83 C0 01"), std::string::npos) << text;
    EXPECT_EQ(LocOf(n), kEAX);
}

// An exchange with memory locks the bus by itself, which makes it a barrier. The register swaps
// with its own pushed copy, so it keeps its value, and even a register in use can serve: with none
// free the bytes name EAX.
TEST_F(IntrinsicsTest, TheBarrierIsPushExchangePop) {
    const struct {
        std::uint32_t free;
        const char* bytes;
    } rows[] = {
        {0x3F, "50 87 04 24 58"},
        {RegBit(kESI), "56 87 34 24 5E"},
        {0, "50 87 04 24 58"},  // the register is saved around the exchange, free or not
    };
    for (const auto& row : rows) {
        Restart();
        FreeOnly(row.free);
        std::int32_t depth = cg.stackAdjust;
        GenNode(StdCall(kStdRoutineMemoryBarrier, VoidType(), {}, 0x80), 0);
        EXPECT_EQ(HexOf(Emitted()), row.bytes) << row.free;
        // Push and pop must balance: neither the free set nor the tracked stack adjustment may
        // change.
        EXPECT_EQ(cg.freeRegs, row.free);
        EXPECT_EQ(cg.stackAdjust, depth);
    }
}

// In a frame based on EBP the return address lies just above the saved EBP. Reading it needs no
// code, since the node simply becomes a frame operand with displacement 4; taking its address
// needs an lea.
TEST_F(IntrinsicsTest, TheReturnAddressIsReadAtEbpPlusFour) {
    Node* at = StdCall(kStdRoutineReturnAddress, Std(kStdPointer), {}, 0);
    GenNode(at, cg.allRegs);
    EXPECT_EQ(HexOf(Emitted()), "");
    EXPECT_EQ(LocOf(at), kLocFrame);
    EXPECT_EQ(DispOf(at), 4);
    Mark();
    FreeOnly(RegBit(kECX) | RegBit(kESI));
    Node* address = StdCall(kStdRoutineAddressOfReturnAddress, Std(kStdPointer), {}, 0x80);
    // ECX is free too, but the mask passed here admits only ESI, so the result has to land there.
    GenNode(address, RegBit(kESI));
    EXPECT_EQ(HexOf(Emitted()), "8D 75 04");  // lea esi, [ebp+4]
    EXPECT_EQ(LocOf(address), kESI);
}

TEST_F(IntrinsicsTest, ARoutineOutsideTheTableIsAnInternalError) {
    Symbol* i = Global("I", Std(kStdInteger));
    for (std::int32_t id : {kStdRoutineLength, kStdRoutineMulDivInt64, kStdRoutineHi}) {
        Restart();
        Node* n = StdCall(id, Std(kStdInteger), {SymNode(i)}, kCallNeed);
        EXPECT_FALSE(x86::IsInlineStdCall(n)) << id;
        EXPECT_NE(FailureOf([&] { GenNode(n, cg.allRegs); }).find("C6101"), std::string::npos) << id;
    }
    // Abs is the counterexample: the predicate must not reject every routine number.
    EXPECT_TRUE(x86::IsInlineStdCall(StdCall(kStdRoutineAbs, Std(kStdInteger), {SymNode(i)}, 0)));
}

TEST_F(IntrinsicsTest, StatesTheFrontEndNeverMakesAreInternalErrors) {
    Symbol* i = Global("I", Std(kStdInteger));
    Symbol* l = Global("L", Std(kStdInt64));
    const struct {
        const char* what;
        // The node is built through a function so that its creation waits until the loop has
        // restarted the generator and set the PIC state for the row.
        std::function<Node*()> node;
        std::uint32_t free;
        bool pic;
        const char* error;
    } rows[] = {
        {"SetLength of a value",
         [&] {
             return StdCall(kStdRoutineSetLength, VoidType(), {SymNode(i), Int(2)}, kCallNeed);
         },
         0x3F, false, "C6102"},
        {"an 8-byte exchange under PIC with ESI taken",
         [&] {
             return StdCall(kStdRoutineAtomicCmpExchange, Std(kStdInt64), {AddrOf(l), Int64(1), Int64(2)}, 0x200);
         },
         0x3F & ~RegBit(kEBX) & ~RegBit(kESI), true, "C6103"},
    };
    for (const auto& row : rows) {
        Restart();
        cg.pic = row.pic;
        if (row.pic) cg.allRegs = kAllRegsPic;
        FreeOnly(row.free);
        Node* n = row.node();
        // Only the error code is searched for, so the rest of the message may change freely.
        EXPECT_NE(FailureOf([&] { GenNode(n, cg.allRegs); }).find(row.error), std::string::npos) << row.what;
    }
}

}  // namespace
