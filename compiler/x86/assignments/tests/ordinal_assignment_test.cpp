// Ordinal assignments from node trees where the registers run short: zero into 4 bytes goes
// through a cleared register only while one is free, else it is an immediate store.

#include <gtest/gtest.h>

#include "assignments.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class OrdinalAssignmentTest : public CodeGenTest {
protected:
    Node* Assign(Node* d, Node* s) {
        Node* n = MakeStatement(kNodeAssignOrd, d, s);
        n->type = VoidType();
        n->nodeFlags |= 0x10;  // the statement start is the test's: its free registers stay
        SetNeed(n, TrsAtLeastOneGReg(TrsBinopGRegs(NeedOf(d), NeedOf(s))));
        return n;
    }
};

TEST_F(OrdinalAssignmentTest, ZeroIsAnImmediateStoreWhenNoRegisterIsFree) {
    Symbol* i = Global("I", Std(kStdInteger));
    const struct {
        std::uint32_t free;
        const char* bytes;
    } cases[] = {
        {0x3F, "33 C0 A3 00 00 00 00"},             // xor eax, eax; mov [I], eax
        {RegBit(kESI), "33 F6 89 35 00 00 00 00"},  // xor esi, esi; mov [I], esi
        {0, "C7 05 00 00 00 00 00 00 00 00"},       // mov dword [I], 0
    };
    for (const auto& c : cases) {
        Restart();
        FreeOnly(c.free);
        GenNode(Assign(SymNode(i), Int(0)), 0);
        EXPECT_EQ(HexOf(Emitted()), c.bytes) << c.free;
    }
}

}  // namespace
