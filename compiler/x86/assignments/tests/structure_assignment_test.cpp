// Structure copies from node trees where the registers run short: a source held in a register
// pair whose registers the destination's address needs waits on the stack as its two dwords and
// is popped into the destination.

#include <gtest/gtest.h>

#include "assignments.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_copies.h"
#include "type_records.h"

namespace {

class StructureAssignmentTest : public CodeGenTest {};

TEST_F(StructureAssignmentTest, APairSourceWaitsOnTheStackWhileTheDestinationIsAddressed) {
    TypeRecord* record = NewTypeCopyTypeRecord(Std(kStdPointer));
    record->form = kFormRecord;
    record->size = 8;
    Symbol* p = Global("P", Std(kStdPointer));
    const struct {
        std::uint32_t free;  // besides the pair
        const char* bytes;
    } cases[] = {
        // No register but the pair's: PUSH EDX; PUSH EAX; MOV EAX, [P]; POP [EAX]; POP [EAX+4].
        {0, "52 50 A1 00 00 00 00 8F 00 8F 40 04"},
        // ECX free: the pair stays; MOV ECX, [P]; MOV [ECX], EAX; MOV [ECX+4], EDX.
        {RegBit(kECX), "8B 0D 00 00 00 00 89 01 89 51 04"},
    };
    for (const auto& c : cases) {
        Restart();
        FreeOnly(c.free | RegBit(kEAX) | RegBit(kEDX));
        cg.freeRegs &= ~(RegBit(kEAX) | RegBit(kEDX));
        Node* s = At(kLocPairEdxEax, record);
        SetNeed(s, TrsMinGRegs(0, 2));
        Node* d = MakeOp(kNodeIndir, record, nullptr, SymNode(p));
        SetNeed(d, TrsAtLeastOneGReg(0));
        Node* n = MakeStatement(38, d, s);
        n->type = VoidType();
        n->nodeFlags |= 0x10;  // the statement start is the test's
        SetNeed(n, NeedOf(s));
        std::int32_t adjust = cg.stackAdjust;
        GenNode(n, 0);
        EXPECT_EQ(HexOf(Emitted()), c.bytes) << c.free;
        EXPECT_EQ(cg.stackAdjust, adjust);
    }
}

}  // namespace
