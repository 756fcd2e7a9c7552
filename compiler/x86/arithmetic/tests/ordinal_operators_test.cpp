// The instructions the ordinal operators choose: LEA for sums of register variables, INC and DEC,
// the constant-multiplication sequences and their IMUL fallback, the signed power-of-two division,
// the byte division without OPTIMIZATION, register-variable shifts, Odd and the byte swap, and the
// report of a constant shift count outside the operand's bits.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "branch_records.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "compiler_fixture.h"
#include "locations.h"
#include "node_dispatch.h"
#include "options.h"
#include "ordinal_operators.h"
#include "register_needs.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"
#include "variable_operands.h"

namespace {

class OrdinalOperatorsTest : public CodeGenTest {
public:
    void SetUp() override {
        CodeGenTest::SetUp();
        // The handlers go in after the base fixture's set-up and before any tree is generated,
        // because GenNode is what reaches them.
        x86::InstallOrdinalOperators();
        // Register variables are read where they live.
        SetGenProc(kSymValParam, x86::GenVar);
        x = Global("X", Std(kStdInteger));
        y = Global("Y", Std(kStdInteger));
    }

    // A value parameter living in register r, used more than once in the statement.
    Node* RegVar(const char* name, int r, TypeRecord* type = nullptr) {
        // Builds the state a register variable has in mid-statement. Taking r out of both freeRegs
        // and scratchRegs keeps it from being handed out as a temporary, and a use count of 2 says
        // that another use follows, so an operator may not destroy the value in r.
        Symbol* s = Declare(kSymValParam, name, type ? type : Std(kStdInteger));
        s->flags = 0x08;
        SetLoc(SymNode(s), r);
        cg.freeRegs &= ~RegBit(r);
        cg.scratchRegs &= ~RegBit(r);
        cg.regUseCount[static_cast<std::size_t>(r)] = 2;
        return SymNode(s);
    }

    // The same variable at its last use in the statement.
    static Node* LastUse(Node* var) {
        // Lowers the count that RegVar set to 2, so the operator may overwrite the register. The
        // node must already have a register location, since LocOf supplies the index.
        cg.regUseCount[static_cast<std::size_t>(LocOf(var))] = 1;
        return var;
    }

    // The result takes the left operand's type unless t is given, and r is null for unary
    // operators. The register need is worked out from the operands and raised to at least one
    // general register, for the result.
    static Node* Op(int kind, Node* l, Node* r, TypeRecord* t = nullptr) {
        Node* n = MakeOp(static_cast<std::uint8_t>(kind), t ? t : NodeTypeOf(l), l, r);
        SetNeed(n, TrsAtLeastOneGReg(TrsMax(TrsBinopGRegs(NeedOf(l), r ? NeedOf(r) : 0), 0)));
        return n;
    }

    // The bytes of one expression, its jumps settled.
    std::string CodeOf(Node* n, std::uint32_t regs = 0xFF) {
        // The order matters: the routine is closed after the expression is generated and before
        // the bytes are read, so that short jumps such as 79 03 already hold their distances.
        Mark();
        GenNode(n, regs & cg.allRegs);
        EndProcInTable(routine, 0, nullptr);
        return HexOf(Emitted());
    }

    Symbol* x = nullptr;
    Symbol* y = nullptr;
};

TEST_F(OrdinalOperatorsTest, InstructionsChosenForEachShape) {
    // The tree is a function rather than a ready node, so that it is built inside the loop, after
    // the state of the previous case has been reset.
    struct Case {
        const char* what;
        std::function<Node*(OrdinalOperatorsTest&)> tree;
        const char* bytes;
    };
    // Signed division by a power of two must round toward zero, while SAR rounds down. For div 8,
    // 7 is added to a negative value first: -9 + 7 = -2, and SAR 3 gives -1. For div 2, SAR turns
    // -3 into -2 with the carry set, and ADC 0 makes it -1. For mod 8, -3 masked with 80000007 is
    // 80000005; DEC, OR -8 and INC bring it back to -3.
    const Case cases[] = {
        {"i + 1 is INC", [](OrdinalOperatorsTest& t) { return Op(kNodeAdd, SymNode(t.x), t.Int(1)); },
         "A1 00 00 00 00 40"},
        {"i - 1 is DEC", [](OrdinalOperatorsTest& t) { return Op(kNodeSub, SymNode(t.x), t.Int(1)); },
         "A1 00 00 00 00 48"},
        {"i + 0 emits nothing after the load",
         [](OrdinalOperatorsTest& t) { return Op(kNodeAdd, SymNode(t.x), t.Int(0)); }, "A1 00 00 00 00"},
        {"a + b + 4 over register variables is one LEA",
         [](OrdinalOperatorsTest& t) {
             // The last byte is the displacement 4; the SIB byte 3E names ESI as base and EDI as
             // index, so neither variable is changed.
             return Op(kNodeAdd, Op(kNodeAdd, t.RegVar("A", kESI), t.RegVar("B", kEDI)), t.Int(4));
         },
         "8D 44 3E 04"},
        {"a + b shl 2 is a scaled LEA",
         [](OrdinalOperatorsTest& t) {
             // The shift becomes the index scale: SIB byte BE is ESI + EDI*4.
             return Op(kNodeAdd, t.RegVar("A", kESI), Op(kNodeShl, t.RegVar("B", kEDI), t.Int(2)));
         },
         "8D 04 BE"},
        {"x xor b with b at its last use works in b's register",
         [](OrdinalOperatorsTest& t) { return Op(kNodeXor, SymNode(t.x), t.LastUse(t.RegVar("B", kEDI))); },
         "33 3D 00 00 00 00"},
        {"x xor b with b used again later copies x into a register of its own",
         [](OrdinalOperatorsTest& t) { return Op(kNodeXor, SymNode(t.x), t.RegVar("B", kEDI)); },
         "A1 00 00 00 00 33 C7"},
        {"checked a + 5 with a at its last use adds in a's register",
         [](OrdinalOperatorsTest& t) {
             Node* n = Op(kNodeAdd, t.LastUse(t.RegVar("A", kESI)), t.Int(5));
             // The check adds JNO over a five-byte CALL, hence 71 05. It reads the flags of the
             // addition, and LEA sets none, so a checked sum needs a real ADD.
             n->nodeFlags |= kNodeOverflowCheck;
             return n;
         },
         "83 C6 05 71 05 E8 00 00 00 00"},
        {"x * 10 is MOV, ADD r, r, LEA [r + r*4]",
         [](OrdinalOperatorsTest& t) { return Op(kNodeMul, t.RegVar("A", kESI), t.Int(10)); }, "8B C6 03 C0 8D 04 80"},
        {"x * 3 is one LEA", [](OrdinalOperatorsTest& t) { return Op(kNodeMul, t.RegVar("A", kESI), t.Int(3)); },
         "8D 04 76"},
        {"x * 7 is MOV, SHL 3 (three ADD r, r when optimising), SUB x",
         [](OrdinalOperatorsTest& t) { return Op(kNodeMul, t.RegVar("A", kESI), t.Int(7)); },
         "8B C6 03 C0 03 C0 03 C0 2B C6"},
        {"x * 0 is XOR", [](OrdinalOperatorsTest& t) { return Op(kNodeMul, t.RegVar("A", kESI), t.Int(0)); }, "33 C0"},
        {"x * 11 is IMUL r, x, 11",
         [](OrdinalOperatorsTest& t) { return Op(kNodeMul, t.RegVar("A", kESI), t.Int(11)); }, "6B C6 0B"},
        {"x * 11 of memory is IMUL r, [x], 11",
         [](OrdinalOperatorsTest& t) { return Op(kNodeMul, SymNode(t.x), t.Int(11)); }, "6B 05 00 00 00 00 0B"},
        {"checked x * 3 is IMUL",
         [](OrdinalOperatorsTest& t) {
             Node* n = Op(kNodeMul, t.RegVar("A", kESI), t.Int(3));
             // Without the check this tree is a single LEA, which cannot report overflow; IMUL
             // sets the overflow flag that JNO tests.
             n->nodeFlags |= kNodeOverflowCheck;
             return n;
         },
         "6B C6 03 71 05 E8 00 00 00 00"},
        {"signed x div 8 in EAX", [](OrdinalOperatorsTest& t) { return Op(x86::kNodeDiv, SymNode(t.x), t.Int(8)); },
         "A1 00 00 00 00 85 C0 79 03 83 C0 07 C1 F8 03"},
        {"signed x div 2", [](OrdinalOperatorsTest& t) { return Op(x86::kNodeDiv, SymNode(t.x), t.Int(2)); },
         "A1 00 00 00 00 D1 F8 79 03 83 D0 00"},
        {"unsigned x div 8 is SHR",
         [](OrdinalOperatorsTest& t) {
             // The type has to change before SymNode and Op run, because Op copies the operand's
             // type into the result. An unsigned value needs no correction for negatives, so a
             // bare SHR is enough.
             t.x->type = t.Std(kStdCardinal);
             return Op(x86::kNodeDiv, SymNode(t.x), t.Int(8, t.Std(kStdCardinal)));
         },
         "A1 00 00 00 00 C1 E8 03"},
        {"signed x mod 8", [](OrdinalOperatorsTest& t) { return Op(x86::kNodeMod, SymNode(t.x), t.Int(8)); },
         "A1 00 00 00 00 25 07 00 00 80 79 05 48 83 C8 F8 40"},
        {"Byte x mod y without OPTIMIZATION",
         [](OrdinalOperatorsTest& t) {
             t.x->type = t.y->type = t.Std(kStdByte);
             // With the switch off, the division is done on bytes: AH is cleared, DIV takes AX,
             // and the remainder is moved from AH to AL. The loop below puts the switch back.
             compOptions.switches['O' - 'A'] = 0;
             return Op(x86::kNodeMod, SymNode(t.x), SymNode(t.y));
         },
         "A0 00 00 00 00 B4 00 F6 35 00 00 00 00 8A C4"},
        {"x shl 1 of a register variable is ADD r, r",
         [](OrdinalOperatorsTest& t) {
             Node* a = t.RegVar("A", kESI);
             // This is the assigning form, a statement and not an expression, so it is built
             // without Op and the result stays in ESI itself.
             Node* s = MakeStatement(x86::kNodeShlTo, a, t.Int(1));
             s->nodeFlags |= 0x10;
             return s;
         },
         "03 F6"},
        {"Odd of a byte in AL is AND AL, 1",
         [](OrdinalOperatorsTest& t) {
             t.x->type = t.Std(kStdByte);
             // Boolean is passed explicitly, since Op would otherwise give the result the
             // operand's Byte type.
             return Op(x86::kNodeOdd, SymNode(t.x), nullptr, t.Std(kStdBoolean));
         },
         "0F B6 05 00 00 00 00 24 01"},
        {"the byte swap of AX is XCHG AL, AH",
         [](OrdinalOperatorsTest& t) {
             t.x->type = t.Std(kStdWord);
             return Op(x86::kNodeSwap, SymNode(t.x), nullptr);
         },
         "0F B7 05 00 00 00 00 86 E0"},
        {"subtracting a constant from an interface keeps nil",
         [](OrdinalOperatorsTest& t) {
             // The node keeps a pointer to this record and is generated after the lambda has
             // returned, so the record has to be static.
             static TypeRecord intf{};
             intf.form = kFormInterface;
             intf.size = 4;
             t.x->type = &intf;
             // TEST and JZ skip the three-byte SUB when the reference is zero, so nil does not
             // turn into -8.
             return Op(kNodeSub, SymNode(t.x), t.Int(8, &intf));
         },
         "A1 00 00 00 00 85 C0 74 03 83 E8 08"},
    };
    for (const Case& c : cases) {
        FreeCode();
        StartUnit();
        StartProc(routine, 0);
        StartRoutine();
        // X and Y are shared by all cases and some of them change the types, so both return to
        // Integer before the next tree is built.
        x->type = y->type = Std(kStdInteger);
        // Saved before the tree is built, because building it may clear the switch, and restored
        // only after generation, which depends on it.
        std::uint8_t optimizing = compOptions.switches['O' - 'A'];
        Node* n = c.tree(*this);
        // EAX is the only register offered for the result; the cases with a variable at its last
        // use show the work staying in that variable's register instead.
        EXPECT_EQ(CodeOf(n, RegBit(kEAX)), c.bytes) << c.what;
        compOptions.switches['O' - 'A'] = optimizing;
    }
}

TEST_F(OrdinalOperatorsTest, AConstantShiftCountOutsideTheBitsIsReportedAndStillEmitted) {
    for (int count : {33, 32, -1, 0}) {
        FreeCode();
        StartUnit();
        StartProc(routine, 0);
        StartRoutine();
        Node* stmt = MakeStatement(kNodeAssignOrd, nullptr, nullptr);
        // Each count gives a different line (50, 49, 16 and 17), so a matching line shows that the
        // report belongs to the statement just begun.
        stmt->line = 17 + count;
        BeginStatement(stmt);
        host.messages.clear();
        Node* n = Op(kNodeShl, SymNode(x), Int(count));
        std::string code = CodeOf(n, RegBit(kEAX));
        // A count of 32 is accepted without a message; only 33 and -1 are reported here.
        bool outside = count < 0 || count > 32;
        ASSERT_EQ(host.messages.size(), outside ? 1u : 0u) << count;
        if (outside) {
            EXPECT_NE(host.messages[0].text.find("Constant expression violates subrange bounds"), std::string::npos);
            EXPECT_EQ(host.messages[0].line, 17 + count);
        }
        // C1 E0 is SHL EAX with an immediate count, expected even after a report. A count of 0 is
        // left out of this check.
        if (count != 0) EXPECT_NE(code.find("C1 E0"), std::string::npos) << count << ": " << code;
    }
}

}  // namespace
