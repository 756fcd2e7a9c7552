// The instructions the set code chooses: byte masks for constant elements of memory sets and whole
// masks for register-sized ones, BTS for a union with one element, the range check and widening of
// a variable element before BT, the rounded base of an odd-sized set, compare chains for constant
// sets of few runs, the helpers with the size in CL, and NOT/AND for the subset test of registers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "conditions.h"
#include "constant_operands.h"
#include "locations.h"
#include "node_dispatch.h"
#include "options.h"
#include "register_needs.h"
#include "set_constructors.h"
#include "sets.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"

namespace {

class SetsTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        x86::InstallConditions();
        x86::InstallSets();
        SetGenProc(kNodeConst, x86::GenConst);
        compOptions.switches['O' - 'A'] = 1;
    }
    void TearDown() override {
        compOptions.switches['O' - 'A'] = 0;
        CodeGenTest::TearDown();
    }
    // A set over the elements first..last of the element type (Byte unless given).
    TypeRecord* SetOf(int first, int last, TypeRecord* element = nullptr) {
        return MakeSetType(NewSubrangeType(element ? element : Std(kStdByte), first, last));
    }
    Node* ConstSet(TypeRecord* type, const std::vector<int>& members) {
        auto* bytes = static_cast<std::uint8_t*>(NewExprAlloc(32));
        std::memset(bytes, 0, 32);
        for (int m : members) bytes[(m >> 3) - type->set.firstByte] |= static_cast<std::uint8_t>(1u << (m & 7));
        return MakeConstNode(type, bytes);
    }
    Node* In(Node* elem, Node* set) {
        Node* n = MakeOp(x86::kNodeIn, Std(kStdBoolean), elem, set);
        SetNeed(n, TrsAtLeastOneGReg(TrsAtLeastOneGReg(0)));
        return n;
    }
    // The code with its jumps settled (a NOP and a return behind it keep jumps to the end jumps).
    std::string Code() {
        if (HexOf(Emitted()).empty()) return "";
        Gen2Bytes(0x90, 0xC3);
        EndProcInTable(routine, 0, nullptr);
        std::string hex = HexOf(Emitted());
        return hex.substr(0, hex.size() - 6);
    }
    bool Calls(const char* helper) {
        for (const Fix& f : EmittedFixes())
            if (f.target && std::strcmp(f.target->name, helper) == 0) return true;
        return false;
    }
};

// Include and Exclude of constant elements change one byte of a memory set, or the whole of a
// register-sized one (an element beyond its range leaves a zero mask).
TEST_F(SetsTest, ConstantElementsBecomeMasks) {
    const struct {
        const char* what;
        int first, last;
        int kind;
        int element;
        const char* code;
    } rows[] = {
        {"Include(S, 5), 16 bytes", 0, 127, x86::kNodeSetIncl, 5, "80 0D 00 00 00 00 20"},
        {"Exclude(S, 13), 16 bytes", 0, 127, x86::kNodeSetExcl, 13, "80 25 01 00 00 00 DF"},
        {"Include(S, 40) beyond a set of 0..31", 0, 31, x86::kNodeSetIncl, 40, "83 0D 00 00 00 00 00"},
        {"Include(S, 17) in a set of 16..31", 16, 31, x86::kNodeSetIncl, 17, "66 83 0D 00 00 00 00 02"},
        {"Exclude(S, 3) from a set of 0..7", 0, 7, x86::kNodeSetExcl, 3, "80 25 00 00 00 00 F7"},
        {"Include(S, 200) in a set of 64..255", 64, 255, x86::kNodeSetIncl, 200, "80 0D 11 00 00 00 01"},
    };
    for (const auto& row : rows) {
        Restart();
        Symbol* s = Global("S", SetOf(row.first, row.last));
        Node* stmt = MakeStatement(static_cast<std::uint8_t>(row.kind), SymNode(s), Int(row.element, Std(kStdByte)));
        GenNode(stmt, cg.allRegs);
        EXPECT_EQ(Code(), row.code) << row.what;
        EXPECT_EQ(cg.freeRegs, cg.scratchRegs) << row.what;
    }
}

// S := S + [x] and S := S - [x] on a memory set, done in place on S, set or clear the one bit with
// no helper call; as an expression the union first copies S into a temporary of its own.
TEST_F(SetsTest, UnionWithOneElementIsABitInstruction) {
    TypeRecord* type = SetOf(0, 255);
    Symbol* s = Global("S", type);
    Symbol* x = Global("X", Std(kStdByte));
    for (int kind : {int{kNodeSetUnion}, int{kNodeSetDiff}}) {
        Restart();
        Node* elem = MakeOp(kNodeSetElement, type, SymNode(x), nullptr);
        SetNeed(elem, kCallNeed);
        x86::GenSetBinop(kind, SymNode(s), elem, type);
        // MOVZX EAX, byte [X]; MOVZX EAX, AL; BTS/BTR [S], EAX.
        EXPECT_EQ(Code(), std::string("0F B6 05 00 00 00 00 0F B6 C0 0F ") + (kind == kNodeSetUnion ? "AB" : "B3") +
                              " 05 00 00 00 00");
        EXPECT_FALSE(Calls("@setunion") || Calls("@setsub") || Calls("@setelem"));
    }
    Restart();
    Node* elem = MakeOp(kNodeSetElement, type, SymNode(x), nullptr);
    SetNeed(elem, kCallNeed);
    Node* n = MakeOp(kNodeSetDiff, type, SymNode(s), elem);
    SetNeed(n, kCallNeed);
    GenNode(n, cg.allRegs);
    EXPECT_EQ(LocOf(n), kLocFrame);
    std::string code = Code();
    EXPECT_NE(code.find("F3 A5"), std::string::npos) << code;
    EXPECT_NE(code.find("0F B3 45 E0"), std::string::npos) << code;
}

// A variable element: the bias of the first stored byte, the range compare at the element's width,
// the widening, then BT on the set (a 1-byte set from a register, an odd-sized one from its
// rounded base, a 2-byte one in the 16-bit form).
TEST_F(SetsTest, VariableElementsAreCheckedWidenedAndBitTested) {
    const struct {
        const char* what;
        int first, last;
        int elemSlot;
        bool optimizing;
        const char* code;
    } rows[] = {
        // MOVZX EAX, word [X]; CMP AX, 255; JA out; MOVZX EAX, AX; BT [S], EAX.
        {"Word x in a 32-byte set", 0, 255, kStdWord, true,
         "0F B7 05 00 00 00 00 66 3D FF 00 77 0A 0F B7 C0 0F A3 05 00 00 00 00"},
        // MOV AL, [X]; AND EAX, 255 without optimisation; no compare for a byte over 256 bits.
        {"Byte x in a 32-byte set", 0, 255, kStdByte, false, "A0 00 00 00 00 25 FF 00 00 00 0F A3 05 00 00 00 00"},
        // MOVZX EAX, byte [X]; ADD AL, -16; CMP AL, 15; JA; AND EAX, 127; BT word [S], EAX.
        {"Byte x in a set of 16..31", 16, 31, kStdByte, true,
         "0F B6 05 00 00 00 00 04 F0 3C 0F 77 0B 83 E0 7F 66 0F A3 05 00 00 00 00"},
        // A signed byte: TEST AL, AL; JS out; CMP AL, 7; JA; AND; the byte set's value tested in EDX.
        {"ShortInt x in a 1-byte set", 0, 7, kStdShortInt, true,
         "0F B6 05 00 00 00 00 84 C0 78 11 3C 07 77 0D 83 E0 7F 0F B6 15 00 00 00 00 0F A3 C2"},
        // A 3-byte set: its address rounded down to four, the bit index raised by the difference.
        {"Byte x in a 3-byte set", 0, 23, kStdByte, true,
         "0F B6 05 00 00 00 00 3C 17 77 17 83 E0 7F BA 00 00 00 00 8B CA 83 E1 03 2B D1 C1 E1 03 03 C1 0F A3 02"},
        // A 6-byte set: the 16-bit form.
        {"Byte x in a 6-byte set", 0, 47, kStdByte, true,
         "0F B6 05 00 00 00 00 3C 2F 77 0B 83 E0 7F 66 0F A3 05 00 00 00 00"},
    };
    for (const auto& row : rows) {
        compOptions.switches['O' - 'A'] = row.optimizing ? 1 : 0;
        Restart();
        Symbol* s = Global("S", SetOf(row.first, row.last));
        Symbol* x = Global("X", Std(row.elemSlot));
        int cc = x86::GenCompare(In(SymNode(x), SymNode(s)));
        EXPECT_EQ(cc, x86::kCcB) << row.what;
        EXPECT_EQ(Code(), row.code) << row.what;
        EXPECT_EQ(cg.freeRegs, cg.scratchRegs) << row.what;
    }
}

// Membership in a constant set of few runs is a compare chain on the element alone.
TEST_F(SetsTest, ConstantSetsOfFewRunsAreCompareChains) {
    const struct {
        const char* what;
        int elemSlot;
        int first, last;
        std::vector<int> members;
        const char* code;
    } rows[] = {
        // x in [1, 3, 5..9]: DEC AL, SUB AL, 1 (carry for 1), JB; again for 3; DEC, SUB AL, 5.
        {"x in [1, 3, 5..9]",
         kStdByte,
         0,
         15,
         {1, 3, 5, 6, 7, 8, 9},
         "0F B6 05 00 00 00 00 FE C8 2C 01 72 0A FE C8 2C 01 72 04 FE C8 2C 05"},
        {"x in [0..255]", kStdByte, 0, 255,
         [] {
             std::vector<int> all;
             for (int i = 0; i < 256; ++i) all.push_back(i);
             return all;
         }(),
         "0F B6 05 00 00 00 00 F9"},
        // A signed byte first leaves through JS with the carry cleared by TEST.
        {"ShortInt x in [0..127]", kStdShortInt, 0, 127,
         [] {
             std::vector<int> low;
             for (int i = 0; i < 128; ++i) low.push_back(i);
             return low;
         }(),
         "0F B6 05 00 00 00 00 84 C0 78 02 2C 80"},
    };
    for (const auto& row : rows) {
        Restart();
        Symbol* x = Global("X", Std(row.elemSlot));
        Node* set = ConstSet(SetOf(row.first, row.last), row.members);
        EXPECT_EQ(x86::GenConstSetTest(SymNode(x), set, x86::kSetTestCount, nullptr), row.members.size() == 7 ? 3 : 1)
            << row.what;
        EXPECT_EQ(Code(), "") << row.what << ": counting emits nothing";
        EXPECT_EQ(x86::GenCompare(In(SymNode(x), set)), x86::kCcB) << row.what;
        std::string code = Code();
        EXPECT_EQ(code, row.code) << row.what;
        EXPECT_EQ(code.find("0F A3"), std::string::npos) << row.what;
    }
    // A set that is no constant has no runs to count.
    Symbol* s = Global("S", SetOf(0, 255));
    EXPECT_EQ(x86::GenConstSetTest(SymNode(Global("X", Std(kStdByte))), SymNode(s), 0, nullptr), x86::kSetNotConstant);
}

// Memory sets go to the helpers with EAX and EDX addressing the operands and the size in CL;
// register-sized sets combine in registers: S1 <= S2 is NOT of a copy of S2 and AND with S1.
TEST_F(SetsTest, OperationsOfMemoryAndRegisterSets) {
    const struct {
        const char* what;
        int kind;
        int first, last;
        const char* helper;
        const char* code;
    } rows[] = {
        {"16-byte intersection", kNodeSetIntersect, 0, 127, "@setintersect", nullptr},
        {"16-byte union", kNodeSetUnion, 0, 127, "@setunion", nullptr},
        {"16-byte difference", kNodeSetDiff, 0, 127, "@setsub", nullptr},
        {"3-byte equality", x86::kNodeEqSet, 0, 23, "@seteq", nullptr},
        {"32-byte subset", x86::kNodeLeSet, 0, 255, "@setle", nullptr},
        // MOV EAX, [S2]; NOT EAX; AND EAX, [S1].
        {"4-byte subset", x86::kNodeLeSet, 0, 31, nullptr, "A1 00 00 00 00 F7 D0 23 05 00 00 00 00"},
        // MOVZX EAX, word [S2]; CMP AX, [S1].
        {"2-byte inequality", x86::kNodeNeSet, 0, 15, nullptr, "0F B7 05 00 00 00 00 66 3B 05 00 00 00 00"},
        // MOVZX EAX, byte [S2]; OR AL, [S1].
        {"1-byte union", kNodeSetUnion, 0, 7, nullptr, "0F B6 05 00 00 00 00 0A 05 00 00 00 00"},
        // MOV EAX, [S2]; NOT EAX; AND EAX, [S1].
        {"4-byte difference", kNodeSetDiff, 0, 31, nullptr, "A1 00 00 00 00 F7 D0 23 05 00 00 00 00"},
    };
    for (const auto& row : rows) {
        Restart();
        TypeRecord* type = SetOf(row.first, row.last);
        Symbol* s1 = Global("S1", type);
        Symbol* s2 = Global("S2", type);
        bool compare = row.kind < kNodeSetIntersect;
        Node* n =
            MakeOp(static_cast<std::uint8_t>(row.kind), compare ? Std(kStdBoolean) : type, SymNode(s1), SymNode(s2));
        SetNeed(n, row.helper ? kCallNeed : TrsAtLeastOneGReg(0));
        if (compare)
            EXPECT_EQ(x86::GenCompare(n), row.kind == x86::kNodeNeSet ? x86::kCcNE : x86::kCcE) << row.what;
        else
            GenNode(n, cg.allRegs);
        std::string code = Code();
        if (row.helper) {
            EXPECT_TRUE(Calls(row.helper)) << row.what;
            std::string size = HexOf({0xB1, static_cast<std::uint8_t>(type->size)});
            EXPECT_NE(code.find(size + " E8"), std::string::npos) << row.what << ": " << code;
        } else {
            EXPECT_EQ(code, row.code) << row.what;
        }
        if (!compare && !row.helper) EXPECT_TRUE(IsRegLoc(LocOf(n))) << row.what;
        if (!compare && row.helper) EXPECT_EQ(LocOf(n), kLocFrame) << row.what;
    }
}

// The in-place operations on register-sized sets: right in a register, left changed where it is.
TEST_F(SetsTest, InPlaceOperationsOfRegisterSets) {
    const struct {
        const char* what;
        int kind;
        int first, last;
        const char* code;
    } rows[] = {
        // MOV EAX, [S2]; OR [S1], EAX.
        {"4-byte union", kNodeSetUnion, 0, 31, "A1 00 00 00 00 09 05 00 00 00 00"},
        // MOVZX EAX, word [S2]; NOT AX; AND [S1], AX.
        {"2-byte difference", kNodeSetDiff, 0, 15, "0F B7 05 00 00 00 00 66 F7 D0 66 21 05 00 00 00 00"},
        // MOVZX EAX, byte [S2]; AND [S1], AL.
        {"1-byte intersection", kNodeSetIntersect, 0, 7, "0F B6 05 00 00 00 00 20 05 00 00 00 00"},
        // MOV EAX, [S2]; NOT EAX; AND EAX, [S1]: only the flags.
        {"4-byte subset", x86::kNodeLeSet, 0, 31, "A1 00 00 00 00 F7 D0 23 05 00 00 00 00"},
        // MOV EAX, [S2]; CMP EAX, [S1].
        {"4-byte equality", x86::kNodeEqSet, 0, 31, "A1 00 00 00 00 3B 05 00 00 00 00"},
    };
    for (const auto& row : rows) {
        Restart();
        TypeRecord* type = SetOf(row.first, row.last);
        x86::GenSetBinop(row.kind, SymNode(Global("S1", type)), SymNode(Global("S2", type)), type);
        EXPECT_EQ(Code(), row.code) << row.what;
        EXPECT_EQ(cg.freeRegs, cg.scratchRegs) << row.what;
    }
}

// [x] and [x..y] reach their helpers with the elements biased by the first stored byte (no bias for
// sets from 0), the temporary's address and the size.
TEST_F(SetsTest, ConstructorsCallTheirHelpers) {
    Symbol* x = Global("X", Std(kStdByte));
    Symbol* y = Global("Y", Std(kStdByte));
    const struct {
        const char* what;
        int first, last;
        bool range;
        const char* code;
    } rows[] = {
        // MOVZX EDX, byte [X]; LEA EAX, [EBP-4]; MOV CL, 4.
        {"[x] of 0..31", 0, 31, false, "0F B6 15 00 00 00 00 8D 45 FC B1 04 E8 00 00 00 00"},
        // ... ADD DL, -16; MOV CL, 2.
        {"[x] of 16..31", 16, 31, false, "0F B6 15 00 00 00 00 8D 45 FC 80 C2 F0 B1 02 E8 00 00 00 00"},
        // MOVZX EAX, byte [X]; MOVZX EDX, byte [Y]; LEA ECX, [EBP-20h]; MOV AH, 20h.
        {"[x..y] of 0..255", 0, 255, true, "0F B6 05 00 00 00 00 0F B6 15 00 00 00 00 8D 4D E0 B4 20 E8 00 00 00 00"},
        // ... ADD AL, -8; ADD DL, -8; MOV AH, 2.
        {"[x..y] of 8..23", 8, 23, true,
         "0F B6 05 00 00 00 00 0F B6 15 00 00 00 00 8D 4D FC 04 F8 80 C2 F8 B4 02 E8 00 00 00 00"},
    };
    for (const auto& row : rows) {
        Restart();
        Node* n = MakeOp(row.range ? kNodeSetRange : kNodeSetElement, SetOf(row.first, row.last), SymNode(x),
                         row.range ? SymNode(y) : nullptr);
        SetNeed(n, kCallNeed);
        GenNode(n, cg.allRegs);
        EXPECT_EQ(Code(), row.code) << row.what;
        EXPECT_TRUE(Calls(row.range ? "@setrange" : "@setelem")) << row.what;
        EXPECT_EQ(n->kind, kNodeEmpty) << row.what;
        EXPECT_EQ(cg.freeRegs, cg.scratchRegs) << row.what;
    }
}

// A value of membership in a constant set of 2 to 5 runs: the jump chain to MOV r, 1, else XOR.
TEST_F(SetsTest, MembershipValuesOfFewRunsAreJumpChains) {
    Symbol* x = Global("X", Std(kStdByte));
    Node* n = In(SymNode(x), ConstSet(SetOf(0, 15), {2, 3, 9}));
    GenNode(n, cg.allRegs);
    // MOVZX EAX, byte [X]; ADD AL, -2; SUB AL, 2; JB T; SUB AL, 5 (to 9); JE T; XOR EAX, EAX; JMP E
    // (which the branch optimiser replaces by the two bytes at E, the test's NOP and return);
    // T: MOV AL, 1.
    EXPECT_EQ(Code(), "0F B6 05 00 00 00 00 04 FE 2C 02 72 08 2C 05 74 04 33 C0 90 C3 B0 01");
    EXPECT_EQ(LocOf(n), kEAX);
}

}  // namespace
