// The instructions the conditions choose for each shape: TEST for zero, the swapped code of a
// constant on the left, DEC for a signed 1, the signed table for mixed operands, Boolean values as
// jump chains, XOR for not, MOV/Jcc/DEC where no byte register is free, the Int64 branches' short
// forms and the Single pool operand of a real compared with 0.5.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "conditions.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_handlers.h"
#include "options.h"
#include "ordinal_operators.h"
#include "real_types.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"

namespace {

class ConditionsTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        x86::InstallConditions();
    }
    // The routine's settled code.
    std::string Finished() {
        // A NOP ahead of the return keeps jumps to the end from becoming returns.
        Gen2Bytes(0x90, 0xC3);
        EndProcInTable(routine, 0, nullptr);
        return HexOf(Emitted());
    }
};

TEST_F(ConditionsTest, OrdinalComparisonsPickTheirInstructionAndCode) {
    const struct {
        const char* what;
        int kind;  // relative to =
        bool constLeft;
        std::int32_t constant;
        int slot;
        int cc;
        const char* code;
    } rows[] = {
        {"i = 0 in ECX", 0, false, 0, kStdInteger, x86::kCcE, "85 C9"},
        {"0 < i, i signed", 2, true, 0, kStdInteger, x86::kCcG, "85 C9"},
        {"0 < i, i unsigned", 2, true, 0, kStdCardinal, x86::kCcA, "85 C9"},
        {"i = 1, i signed", 0, false, 1, kStdInteger, x86::kCcE, "49"},
        {"i = -1, i signed", 0, false, -1, kStdInteger, x86::kCcE, "41"},
        {"i = 1, i unsigned", 0, false, 1, kStdCardinal, x86::kCcE, "83 F9 01"},
        {"i > 1000 signed", 4, false, 1000, kStdInteger, x86::kCcG, "81 F9 E8 03 00 00"},
        {"b = 0 in CL", 0, false, 0, kStdByte, x86::kCcE, "84 C9"},
        // A register that must keep its value (a live register variable's) is compared.
        {"i = 1, i signed, kept", 0, false, 1, kStdInteger, x86::kCcE, "83 F9 01"},
    };
    for (const auto& row : rows) {
        StartRoutine();
        Node* i = At(kECX, Std(row.slot));
        cg.freeRegs &= ~RegBit(kECX);
        if (std::string(row.what).find("kept") != std::string::npos) cg.scratchRegs &= ~RegBit(kECX);
        Node* c = Int(row.constant, Std(row.slot));
        Node* n = row.constLeft ? Compare(x86::kNodeEqOrd + row.kind, c, i) : Compare(x86::kNodeEqOrd + row.kind, i, c);
        int cc = x86::GenCompare(n);
        EXPECT_EQ(cc, row.cc) << row.what;
        EXPECT_EQ(HexOf(Emitted()), row.code) << row.what;
    }
}

TEST_F(ConditionsTest, OneSignedOperandMakesTheCompareSigned) {
    Symbol* c = Global("C", Std(kStdCardinal));
    Symbol* i = Global("I", Std(kStdInteger));
    EXPECT_EQ(x86::GenCompare(Compare(x86::kNodeEqOrd + 2, SymNode(c), SymNode(i))), x86::kCcL);
    StartRoutine();
    Symbol* d = Global("D", Std(kStdCardinal));
    EXPECT_EQ(x86::GenCompare(Compare(x86::kNodeEqOrd + 2, SymNode(c), SymNode(d))), x86::kCcB);
}

TEST_F(ConditionsTest, BooleanValuesAndNot) {
    Symbol* a = Global("A", Std(kStdBoolean));
    Symbol* b = Global("B", Std(kStdBoolean));
    // a and b as a value: CMP [a], 0; JE false; CMP [b], 0; JNE true; false: XOR; JMP; true: MOV 1
    // (the branch optimiser copies the short tail in place of the jump to it).
    Node* both = Compare(x86::kNodeAndBool, SymNode(a), SymNode(b));
    GenNode(both, cg.allRegs);
    EXPECT_EQ(LocOf(both), kEAX);
    EXPECT_EQ(Finished(), "80 3D 00 00 00 00 00 74 09 80 3D 00 00 00 00 00 75 04 33 C0 90 C3 B0 01 90 C3");

    FreeCode();
    StartUnit();
    StartProc(routine, 0);
    StartRoutine();
    Node* notB = MakeOp(x86::kNodeNotBool, Std(kStdBoolean), SymNode(b), nullptr);
    SetNeed(notB, TrsAtLeastOneBReg(0));
    GenNode(notB, RegBit(kEDX));
    EXPECT_EQ(LocOf(notB), kEDX);
    EXPECT_EQ(HexOf(Emitted()), "0F B6 15 00 00 00 00 80 F2 01");
}

TEST_F(ConditionsTest, AComparisonLandingInEsiUsesMovJccDec) {
    Node* n = Compare(x86::kNodeEqOrd + 2, At(kEDI, Std(kStdInteger)), At(kEBX, Std(kStdInteger)));
    FreeOnly(RegBit(kESI));
    x86::GenScc(n, cg.allRegs);
    EXPECT_EQ(LocOf(n), kESI);
    EXPECT_EQ(Finished(), "3B FB BE 01 00 00 00 7C 01 4E 90 C3");
}

TEST_F(ConditionsTest, Int64BranchesAgainstConstants) {
    Symbol* x = Global("X", Std(kStdInt64));
    const struct {
        const char* what;
        int cc;
        bool pair;
        std::int64_t value;
        const char* code;
    } rows[] = {
        {"x < 0 on EDX:EAX", x86::kCcL, true, 0, "85 D2 7C 01 90 90 C3"},
        {"x < MinInt64", x86::kCcL, true, INT64_MIN, "90 90 C3"},
        {"x >= MinInt64", x86::kCcGE, false, INT64_MIN, "EB 01 90 90 C3"},
        {"x <> 0 in memory", -1, false, 0, "8B 05 00 00 00 00 0B 05 04 00 00 00 75 01 90 90 C3"},
    };
    for (const auto& row : rows) {
        FreeCode();
        StartUnit();
        StartProc(routine, 0);
        StartRoutine();
        Label* target = NewLabel();
        Node* n = row.pair ? At(kLocPairEdxEax, Std(kStdInt64)) : SymNode(x);
        if (!row.pair) GenNode(n, 0);
        auto lo = static_cast<std::int32_t>(row.value), hi = static_cast<std::int32_t>(row.value >> 32);
        if (row.cc < 0)
            x86::BranchQWordNonZero(x86::kCcNE, n, target);
        else
            x86::BranchQWordImm(row.cc, n, target, lo, hi);
        GenByte(0x90);
        SetLabel(target);
        std::string code = Finished();
        if (row.cc < 0) {
            // MOV r, [x]; OR r, [x+4] (the addresses' displacements), with their fixups to x.
            EXPECT_EQ(code, row.code) << row.what;
            ASSERT_EQ(EmittedFixes().size(), 2u) << row.what;
            EXPECT_EQ(EmittedFixes()[0].target, x);
            EXPECT_EQ(EmittedFixes()[1].target, x);
        } else {
            EXPECT_EQ(code, row.code) << row.what;
        }
    }
}

TEST_F(ConditionsTest, ARealComparedWithHalfUsesASinglePoolOperand) {
    x86::InstallOperandHandlers();
    TypeRecord* dbl = MakeRealTypeEx(kRealDouble, 0);
    Symbol* d = Global("D", dbl);
    for (bool exact : {true, false}) {
        FreeCode();
        StartUnit();
        StartProc(routine, 0);
        StartRoutine();
        // 0.5 and 0.1 as 80-bit values: 64-bit mantissa with its integer bit, then the exponent.
        std::uint8_t half[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F};
        std::uint8_t tenth[10] = {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F};
        Node* c = MakeFloatConst(MakeRealTypeEx(kRealExtended, 0), exact ? half : tenth);
        SetNeed(c, 0);
        Node* n = Compare(x86::kNodeEqReal + 2, SymNode(d), c);
        SetNeed(n, 0x0001);
        x86::GenCompare(n);
        Bytes code = Emitted();
        ASSERT_GE(code.size(), 8u);
        if (exact) {
            // FLD qword [d]; FCOMP dword [pool]: the constant is a 4-byte Single.
            EXPECT_EQ(HexOf({code[0], code[1], code[6], code[7]}), "DD 05 D8 1D");
        } else {
            // The Extended constant goes first: FLD tbyte [pool]; FCOMP qword [d].
            EXPECT_EQ(HexOf({code[0], code[1], code[6], code[7]}), "DB 2D DC 1D");
        }
    }
}

TEST_F(ConditionsTest, MaskTestsUseTheByteThatHoldsTheMask) {
    Symbol* v = Global("V", Std(kStdInteger));
    const struct {
        const char* what;
        int loc;  // -1: the variable in memory
        std::uint32_t mask;
        int cc;
        const char* code;
    } rows[] = {
        {"bit 9 in memory", -1, 0x200, x86::kCcNE, "F6 05 01 00 00 00 02"},
        {"bit 16 in memory", -1, 0x10000, x86::kCcE, "F6 05 02 00 00 00 01"},
        {"bits 0-8 in memory", -1, 0x1FF, x86::kCcNE, "F7 05 00 00 00 00 FF 01 00 00"},
        {"bit 9 in ECX", kECX, 0x200, x86::kCcNE, "F6 C5 02"},
        {"bit 4 in EAX", kEAX, 0x10, x86::kCcE, "A8 10"},
        {"bit 4 in ESI", kESI, 0x10, x86::kCcE, "F7 C6 10 00 00 00"},
        {"sign test in EDX", kEDX, 0x80000000u, x86::kCcL, "F7 C2 00 00 00 80"},
    };
    for (const auto& row : rows) {
        StartRoutine();
        Node* n = row.loc < 0 ? SymNode(v) : At(row.loc, Std(kStdInteger));
        EXPECT_EQ(x86::GenTestImm(n, row.mask, row.cc), row.cc) << row.what;
        EXPECT_EQ(HexOf(Emitted()), row.code) << row.what;
    }
}

TEST_F(ConditionsTest, EmptyStringsAreTestedWithoutAHelper) {
    TypeRecord ansi{};
    ansi.form = kFormAnsiString;
    ansi.size = 4;
    TypeRecord shortStr{};
    shortStr.form = kFormShortString;
    shortStr.size = 256;
    TypeRecord emptyShort{};
    emptyShort.form = kFormShortString;
    emptyShort.size = 1;
    Symbol* s = Global("S", &ansi);
    Symbol* t = Global("T", &ansi);
    Symbol* p = Global("P", &shortStr);
    std::uint8_t emptyRecord[16] = {};
    Node* emptyLong = MakeConstNode(&ansi, emptyRecord);
    emptyLong->valueFlags = kValYields | kValConstant;
    Node* emptyShortConst = MakeConstNode(&emptyShort, emptyRecord);
    emptyShortConst->valueFlags = kValYields | kValConstant;

    // s = '': the string pointer against nil.
    EXPECT_EQ(x86::GenCompare(Compare(x86::kNodeEqLStr, SymNode(s), emptyLong)), x86::kCcE);
    EXPECT_EQ(HexOf(Emitted()), "83 3D 00 00 00 00 00");
    // '' < s: the pointer tested with the code mirrored.
    StartRoutine();
    EXPECT_EQ(x86::GenCompare(Compare(x86::kNodeEqLStr + 2, emptyLong, SymNode(s))), x86::kCcA);
    // p = '' for a short string: its length byte against 0.
    StartRoutine();
    EXPECT_EQ(x86::GenCompare(Compare(x86::kNodeEqPStr, SymNode(p), emptyShortConst)), x86::kCcE);
    EXPECT_EQ(HexOf(Emitted()), "80 3D 00 00 00 00 00");
    // s = t: both strings to the helper.
    StartRoutine();
    EXPECT_EQ(x86::GenCompare(Compare(x86::kNodeEqLStr, SymNode(s), SymNode(t))), x86::kCcE);
    ASSERT_EQ(EmittedFixes().size(), 3u);
    EXPECT_STREQ(EmittedFixes()[2].target->name, "@LStrEqual");
    // s < t: the ordering helper.
    StartRoutine();
    EXPECT_EQ(x86::GenCompare(Compare(x86::kNodeEqLStr + 2, SymNode(s), SymNode(t))), x86::kCcB);
    ASSERT_EQ(EmittedFixes().size(), 3u);
    EXPECT_STREQ(EmittedFixes()[2].target->name, "@LStrCmp");
}

TEST_F(ConditionsTest, LinkTimeConstantAddresses) {
    Symbol* global = Global("G", Std(kStdInteger));
    Symbol* local = Local("L", Std(kStdInteger), -4);
    Symbol* thread = Declare(kSymThreadVar, "T", Std(kStdInteger));
    Symbol* reg = Global("R", Std(kStdInteger));
    reg->flags |= 0x08;
    EXPECT_TRUE(x86::HasConstAddress(global));
    EXPECT_FALSE(x86::HasConstAddress(local));
    EXPECT_FALSE(x86::HasConstAddress(thread));
    EXPECT_FALSE(x86::HasConstAddress(reg));
    cg.pic = true;
    EXPECT_FALSE(x86::HasConstAddress(global));
    cg.pic = false;
}

TEST_F(ConditionsTest, TestsReuseTheFlagsOfTheValuesOwnInstruction) {
    x86::InstallOrdinalOperators();
    Symbol* i = Global("I", Std(kStdInteger));
    Symbol* j = Global("J", Std(kStdInteger));
    const struct {
        const char* what;
        int cc;
        int answer;
        const char* code;
    } rows[] = {
        // MOV EAX, [i]; SUB EAX, [j]: the sign flag answers < 0 and >= 0, the zero flag = and <=u.
        {"i - j < 0", x86::kCcL, x86::kCcS, "A1 00 00 00 00 2B 05 00 00 00 00"},
        {"i - j >= 0", x86::kCcGE, x86::kCcNS, "A1 00 00 00 00 2B 05 00 00 00 00"},
        {"i - j <= 0 unsigned", x86::kCcBE, x86::kCcE, "A1 00 00 00 00 2B 05 00 00 00 00"},
        // > 0 needs both flags of a compare with 0: an explicit TEST.
        {"i - j > 0", x86::kCcG, x86::kCcG, "A1 00 00 00 00 2B 05 00 00 00 00 85 C0"},
    };
    for (const auto& row : rows) {
        StartRoutine();
        Node* d = MakeOp(kNodeSub, Std(kStdInteger), SymNode(i), SymNode(j));
        SetNeed(d, TrsAtLeastOneGReg(0));
        EXPECT_EQ(x86::GenTestCC(d, row.cc), row.answer) << row.what;
        EXPECT_EQ(HexOf(Emitted()), row.code) << row.what;
    }
    // Odd(i) and i and $200 test the one byte.
    StartRoutine();
    Node* odd = MakeOp(x86::kNodeOdd, Std(kStdBoolean), SymNode(i), nullptr);
    EXPECT_EQ(x86::GenTestCC(odd, x86::kCcNE), x86::kCcNE);
    EXPECT_EQ(HexOf(Emitted()), "F6 05 00 00 00 00 01");
    StartRoutine();
    Node* masked = MakeOp(kNodeAnd, Std(kStdInteger), SymNode(i), Int(0x200));
    EXPECT_EQ(x86::GenTestCC(masked, x86::kCcE), x86::kCcE);
    EXPECT_EQ(HexOf(Emitted()), "F6 05 01 00 00 00 02");
}

TEST_F(ConditionsTest, ShortStringsAndCharacterArraysCallTheirHelpers) {
    TypeRecord shortStr{};
    shortStr.form = kFormShortString;
    shortStr.size = 256;
    Symbol* p = Global("P", &shortStr);
    Symbol* q = Global("Q", &shortStr);
    TypeRecord* ansiArray = NewArrayType(Std(kStdInteger), Std(kStdAnsiChar), 10);
    TypeRecord* wideArray = NewArrayType(Std(kStdInteger), Std(kStdWideChar), 10);
    Symbol* a = Global("A", ansiArray);
    Symbol* b = Global("B", ansiArray);
    Symbol* w = Global("W", wideArray);
    Symbol* v = Global("V", wideArray);
    const struct {
        const char* what;
        Symbol* left;
        Symbol* right;
        int kind;  // relative to =
        bool optimizing;
        const char* count;  // the count into ECX, after the addresses
        const char* helper;
    } rows[] = {
        {"p = q", p, q, 0, false, "33 C9 8A 08 41", "@astrcmp"},
        {"p <> q optimizing", p, q, 1, true, "0F B6 08 41", "@astrcmp"},
        {"p < q", p, q, 2, false, "", "@pstrcmp"},
        {"a < b", a, b, 2, false, "B9 0A 00 00 00", "@astrcmp"},
        {"w = v", w, v, 0, false, "B9 0A 00 00 00", "@wstrlcmp"},
    };
    for (const auto& row : rows) {
        StartRoutine();
        compOptions.switches['O' - 'A'] = row.optimizing ? 1 : 0;
        x86::GenCompare(Compare(x86::kNodeEqPStr + row.kind, SymNode(row.left), SymNode(row.right)));
        compOptions.switches['O' - 'A'] = 0;
        Bytes bytes = Emitted();
        std::string code = HexOf(bytes);
        std::vector<Fix> fixes = EmittedFixes();
        ASSERT_EQ(fixes.size(), 3u) << row.what << ": " << code;
        EXPECT_EQ(fixes[0].target, row.left) << row.what;
        EXPECT_EQ(fixes[1].target, row.right) << row.what;
        EXPECT_STREQ(fixes[2].target->name, row.helper) << row.what;
        // The count stands between the second address and the call.
        std::string between = HexOf(Bytes(bytes.begin() + fixes[1].offset + 4, bytes.begin() + fixes[2].offset - 1));
        EXPECT_EQ(between, row.count) << row.what;
    }
}

}  // namespace
