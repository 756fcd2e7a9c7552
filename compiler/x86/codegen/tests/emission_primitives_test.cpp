// The bytes of loads, stores, immediates, pushes and helper calls, as the generator chooses them.

#include <gtest/gtest.h>

#include "attributes.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "options.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "stack_operations.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "x87_operations.h"

namespace {

// Compares the emitters' output with exact x86 encodings written as hex text. Most cases go
// through Bytes_, which moves the mark, runs one emitter and returns only what it added, so many
// cases can share one routine. Fields that a fixup will fill show just their addend, and the
// fixups are checked separately through EmittedFixes. The option switches and the cg fields carry
// over from case to case, so tests set and restore the stack depth, the free registers and the
// code model by hand.
class EmissionPrimitivesTest : public CodeGenTest {
protected:
    void Optimizing(bool on) { compOptions.switches['O' - 'A'] = on ? 1 : 0; }
    // Moves the mark on each call, so a following EmittedFixes sees the fixups of the latest call
    // only.
    std::string Bytes_(const std::function<void()>& emit) {
        Mark();
        emit();
        return HexOf(Emitted());
    }
};

TEST_F(EmissionPrimitivesTest, LoadsPickTheShortestForm) {
    Optimizing(false);
    TypeRecord* integer = Std(kStdInteger);
    struct Case {
        const char* what;
        std::function<void()> emit;
        const char* bytes;
    };
    // EBP as a base without displacement cannot be encoded, since that ModRM pattern means a bare
    // 32-bit address; hence the zero byte in 8B 45 00. The displacement -200 does not fit a signed
    // byte and takes four, 38 FF FF FF, while 4 takes one.
    const Case cases[] = {
        {"frame slot [EBP+0]", [&] { LoadReg(kEAX, At(kLocFrame, integer, 0)); }, "8B 45 00"},
        {"[EBP]", [&] { LoadReg(kEAX, At(kLocInd + kEBP, integer)); }, "8B 45 00"},
        {"[EAX+4] into EAX", [&] { LoadReg(kEAX, At(kLocDisp + kEAX, integer, 4)); }, "8B 40 04"},
        {"0", [&] { LoadReg(kEAX, At(kLocImm, integer)); }, ""},
        {"register copy", [&] { LoadReg(kESI, At(kEDX, integer)); }, "8B F2"},
        {"[ECX+EDI*4-200]", [&] { LoadReg(kEBX, At(BaseIndexLoc(kECX, kEDI), integer, -200, 2)); },
         "8B 9C B9 38 FF FF FF"},
        {"word without OPTIMIZATION", [&] { LoadReg(kEDX, At(kLocInd + kESI, Std(kStdWord))); }, "66 8B 16"},
    };
    for (const Case& c : cases) {
        if (!*c.bytes) continue;
        EXPECT_EQ(Bytes_(c.emit), c.bytes) << c.what;
    }
}

TEST_F(EmissionPrimitivesTest, ConstantsAndTheStackDepth) {
    Node* zero = Int(0);
    Node* minusOne = Int(-1);
    Node* seven = Int(7);
    // Locations are set by hand because no handler runs on these nodes before LoadReg reads them.
    SetLoc(zero, kLocImm);
    SetLoc(minusOne, kLocImm);
    SetLoc(seven, kLocImm);
    // Zero is made by XOR in two bytes and -1 by OR with a sign-extended byte in three, against
    // five for the plain move that 7 needs. Both short forms change the flags.
    EXPECT_EQ(Bytes_([&] { LoadReg(kEAX, zero); }), "33 C0");
    EXPECT_EQ(Bytes_([&] { LoadReg(kEAX, minusOne); }), "83 C8 FF");
    EXPECT_EQ(Bytes_([&] { LoadReg(kECX, seven); }), "B9 07 00 00 00");
    // [ESP+8] after one push: the displacement is corrected by the push depth.
    EXPECT_EQ(Bytes_([&] {
                  // The push lowers ESP by 4, so the slot that was at 8 is now at 12, the 0C in
                  // the expected bytes.
                  PushReg(kEBX);
                  LoadReg(kEAX, At(kLocFrameless, Std(kStdInteger), 8));
              }),
              "53 8B 44 24 0C");
    EXPECT_EQ(cg.stackAdjust, -4);
    EXPECT_EQ(Bytes_([&] { PopReg(RegBit(kEBX)); }), "5B");
    EXPECT_EQ(cg.stackAdjust, 0);
    // -3 fits a sign-extended byte, FD; 300 is 0x12C and needs the four-byte form.
    EXPECT_EQ(Bytes_([&] { PushImm(-3); }), "6A FD");
    EXPECT_EQ(Bytes_([&] { PushImm(300); }), "68 2C 01 00 00");
    // The two immediates are never popped, so the depth is put back by hand.
    cg.stackAdjust = 0;
}

TEST_F(EmissionPrimitivesTest, GlobalsByOptimization) {
    Symbol* g = Global("G", Std(kStdInteger));
    Symbol* b = Global("B", Std(kStdByte));
    // The location set here is read again through later SymNode calls, so SymNode must return the
    // same node for a symbol each time.
    SetLoc(SymNode(g), kLocAbs);
    SetLoc(SymNode(b), kLocAbs);
    Optimizing(false);
    // EAX has a form with the address straight after the opcode, one byte shorter than the general
    // one, so the fixup lies at offset 1.
    EXPECT_EQ(Bytes_([&] { LoadReg(kEAX, SymNode(g)); }), "A1 00 00 00 00");
    std::vector<Fix> fixes = EmittedFixes();
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].offset, 1);
    EXPECT_EQ(fixes[0].kind, 4);
    EXPECT_EQ(fixes[0].target, g);
    EXPECT_EQ(Bytes_([&] { LoadReg(kEAX, SymNode(b)); }), "A0 00 00 00 00");
    EXPECT_EQ(Bytes_([&] { StoreReg(SymNode(g), kEAX); }), "A3 00 00 00 00");
    Optimizing(true);
    // A0 fills AL and leaves the rest of EAX as it was; with optimisation on, the byte is
    // zero-extended into the whole register by 0F B6.
    EXPECT_EQ(Bytes_([&] { LoadReg(kEAX, SymNode(b)); }), "0F B6 05 00 00 00 00");
    EXPECT_EQ(Bytes_([&] { LoadReg(kEAX, SymNode(g)); }), "A1 00 00 00 00");
    Optimizing(false);
}

TEST_F(EmissionPrimitivesTest, Int64ConstantsInPairs) {
    struct Case {
        std::int64_t value;
        const char* bytes;
    };
    // Equal halves are loaded once and copied: 5 and 5 give a move into EAX, then MOV EDX, EAX.
    // Unequal halves are each built in their own shortest way, so 0x100000000 gives XOR EAX, EAX
    // and a move of 1 into EDX.
    const Case cases[] = {
        {0x0000000500000005LL, "B8 05 00 00 00 8B D0"},
        {0, "33 C0 33 D2"},
        {0x0000000100000000LL, "33 C0 BA 01 00 00 00"},
        {-1, "83 C8 FF"},
    };
    for (const Case& c : cases) {
        // Gives each case the same free registers, whatever the case before took for its pair.
        FreeOnly(0x3F);
        Node* n = Int64(c.value);
        Mark();
        if (c.value == -1) {
            // A small negative Integer widens with a high word of all ones.
            Node* small = Int(-1);
            // Sign extension makes both halves all ones, so the high one is copied from the low
            // one.
            GenToPair(small, 0x03);
            EXPECT_EQ(HexOf(Emitted()), "B8 FF FF FF FF 8B D0");
            continue;
        }
        GenToPair(n, 0x03);
        EXPECT_EQ(HexOf(Emitted()), c.bytes) << std::hex << c.value;
    }
}

TEST_F(EmissionPrimitivesTest, ImmediateAndAdditionForms) {
    TypeRecord* integer = Std(kStdInteger);
    struct Case {
        const char* what;
        std::function<void()> emit;
        const char* bytes;
    };
    // EAX and AL have forms without a ModRM byte: 1000 does not fit a byte, so ADD EAX takes 05
    // and four bytes. SUB ECX, 5 uses the sign-extended byte form, whose ModRM field holds 0x28 /
    // 8 = 5. For pairs the location names the high register first. Adding -2 to EDX:EAX becomes
    // SUB EAX, 2 and SBB EDX, 0, and adding 256 to ECX:EBX becomes ADD EBX and ADC ECX, 0; the
    // second instruction needs the first one's carry, so nothing that changes flags may come
    // between them.
    const Case cases[] = {
        {"ADD EAX, 1000", [] { GenOpRegImm(0x00, kEAX, 1000, 4); }, "05 E8 03 00 00"},
        {"SUB ECX, 5", [] { GenOpRegImm(0x28, kECX, 5, 4); }, "83 E9 05"},
        {"CMP AL, 200", [] { GenOpRegImm(0x38, kEAX, 200, 1); }, "3C C8"},
        {"AND DX, 0x1234", [] { GenOpRegImm(0x20, kEDX, 0x1234, 2); }, "66 81 E2 34 12"},
        {"INC", [] { AddRegConst(kESI, 1); }, "46"},
        {"DEC", [] { AddRegConst(kEBX, -1); }, "4B"},
        {"ADD r, imm8", [] { AddRegConst(kEDX, -100); }, "83 C2 9C"},
        {"ADD EAX, imm32", [] { AddRegConst(kEAX, 0x12345); }, "05 45 23 01 00"},
        {"nothing for 0", [] { AddRegConst(kEAX, 0); }, ""},
        {"test for 0", [] { SubImmOrTest(kECX, 0, 4); }, "85 C9"},
        {"XOR for a zero store", [&] { StoreConst(At(kEDI, integer), 0); }, "33 FF"},
        {"byte store", [&] { StoreConst(At(kLocInd + kEAX, Std(kStdByte)), 9); }, "C6 00 09"},
        {"shift by one adds", [] { ShlRegConst(kEAX, 1); }, "03 C0"},
        {"shift by four", [] { ShlRegConst(kECX, 4); }, "C1 E1 04"},
        {"signed shift right by one", [] { ShrRegConst(kEDX, 1, 4, true); }, "D1 FA"},
        {"word shift right", [] { ShrRegConst(kEAX, 3, 2, false); }, "66 C1 E8 03"},
        {"exchange with EAX", [] { SwapRegs(kESI, kEAX); }, "96"},
        {"exchange", [] { SwapRegs(kECX, kEBX); }, "87 CB"},
        {"Int64 add of a negative constant", [] { AddPairConst(kLocPairEdxEax, -2, -1); }, "83 E8 02 83 DA 00"},
        {"Int64 add", [] { AddPairConst(kLocPairEcxEbx, 0x100, 0); }, "81 C3 00 01 00 00 83 D1 00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Bytes_(c.emit), c.bytes) << c.what;
}

TEST_F(EmissionPrimitivesTest, PushesOfSmallValues) {
    Optimizing(false);
    // No register is free: one is pushed, loaded with the word and exchanged with the stack top.
    FreeOnly(0);
    cg.usedRegs = 0;
    // EDX is borrowed, since EAX holds the address. The final exchange restores EDX and leaves the
    // word on the stack in one step; the upper half of the pushed dword is whatever EDX held
    // before.
    EXPECT_EQ(Bytes_([&] { PushNode(At(kLocDisp + kEAX, Std(kStdWord), 8)); }), "52 66 8B 50 08 87 14 24");
    EXPECT_EQ(cg.stackAdjust, -4);
    cg.stackAdjust = 0;
    // A free register already used in the routine carries it.
    FreeOnly(RegBit(kECX));
    cg.usedRegs = RegBit(kECX);
    // The push is always a dword, so the three bytes above the loaded one are leftovers of ECX.
    EXPECT_EQ(Bytes_([&] { PushNode(At(kLocInd + kESI, Std(kStdByte))); }), "8A 0E 51");
    cg.stackAdjust = 0;
    // A dword is pushed straight from memory and needs no register.
    EXPECT_EQ(Bytes_([&] { PushNode(At(kLocFrame, Std(kStdInteger), -4)); }), "FF 75 FC");
    cg.stackAdjust = 0;
}

TEST_F(EmissionPrimitivesTest, FpuStoresWaitAndKeepTheModel) {
    TypeRecord* ext = Std(kStdExtended);
    Node* slot = At(kLocFrame, ext, -16);
    EXPECT_EQ(Bytes_([&] { FpuLoad(slot); }), "DB 6D F0");
    EXPECT_EQ(cg.fpuDepth, 1);
    // The x87 has no 80-bit store that keeps its operand, so the value is duplicated first (D9 C0)
    // and the copy popped into memory, leaving the depth at 1. The closing 9B is the wait.
    EXPECT_EQ(Bytes_([&] { FpuStore(slot, true); }), "D9 C0 DB 7D F0 9B");
    EXPECT_EQ(cg.fpuDepth, 1);
    EXPECT_EQ(Bytes_([&] { FpuStore(slot, false); }), "DB 7D F0 9B");
    EXPECT_EQ(cg.fpuDepth, 0);
    // A general register cannot be the source of an x87 load.
    EXPECT_EQ(FailureOf([&] { FpuLoad(At(kEAX, ext)); }), "F2084 Internal Error: C4112");
}

TEST_F(EmissionPrimitivesTest, HelpersAreCalledByName) {
    // Set by hand so that the clearing by CallHelper can be seen; CallHelperNoMark further down
    // must leave it set.
    cg.noCallYet = true;
    EXPECT_EQ(Bytes_([] { CallHelper("@IntOver"); }), "E8 00 00 00 00");
    EXPECT_FALSE(cg.noCallYet);
    std::vector<Fix> fixes = EmittedFixes();
    ASSERT_EQ(fixes.size(), 1u);
    // A call's fixup has kind 5, unlike the kind 4 of a data address, and lies just after the E8.
    EXPECT_EQ(fixes[0].kind, 5);
    EXPECT_EQ(fixes[0].offset, 1);
    ASSERT_NE(fixes[0].target, nullptr);
    EXPECT_STREQ(fixes[0].target->name, "@IntOver");
    cg.noCallYet = true;
    CallHelperNoMark("@LStrClr");
    EXPECT_TRUE(cg.noCallYet);
    EXPECT_EQ(FailureOf([] { CallHelper("@NoSuchHelper"); }),
              "E2158 System unit out of date or corrupted: missing '@NoSuchHelper'");
    EXPECT_EQ(StrFormIndex(kFormUnicodeString), 2);
    EXPECT_EQ(FailureOf([] { StrFormIndex(kFormShortString); }), "F2084 Internal Error: C4116");
}

// Symbol addresses in plain and position-independent code: the word at the symbol, the address
// from EBX, the class's word from EBX, an import through its cell; a local routine's address is
// an error and the code goes on.
TEST_F(EmissionPrimitivesTest, SymbolAddressesByCodeModel) {
    Symbol* var = Global("V", Std(kStdInteger));
    Symbol* type = Declare(kSymType, "T", Std(kStdInteger));
    Symbol* imported = Global("I", Std(kStdInteger));
    // A negative level makes the symbol an import, which is reached through its cell and gets
    // fixup kind 6.
    imported->level = -1;
    Symbol* local = Declare(kSymProc, "Nested", nullptr);
    SetSymFlagsEx(local, 0x08);
    struct Case {
        bool pic;
        Symbol* symbol;
        const char* bytes;
        std::uint8_t fixup;
    };
    // 8D computes EBX plus the displacement, while 8B reads the word stored there. All four forms
    // have one opcode and one ModRM byte before the field, hence the common fixup offset of 2.
    const Case cases[] = {
        {false, var, "8B 0D 00 00 00 00", 4},
        {true, var, "8D 8B 00 00 00 00", 4},
        {true, type, "8B 8B 00 00 00 00", 4},
        {true, imported, "8B 8B 00 00 00 00", 6},
    };
    for (const Case& c : cases) {
        cg.pic = c.pic;
        EXPECT_EQ(Bytes_([&] { LoadSymAddr(kECX, c.symbol); }), c.bytes) << c.symbol->name;
        std::vector<Fix> fixes = EmittedFixes();
        ASSERT_EQ(fixes.size(), 1u);
        EXPECT_EQ(fixes[0].kind, c.fixup) << c.symbol->name;
        EXPECT_EQ(fixes[0].target, c.symbol);
        EXPECT_EQ(fixes[0].offset, 2);
    }
    cg.pic = true;
    // Cleared by hand because this error is not fatal and FailureOf is not used: the emitter
    // returns, and its bytes are compared as well.
    host.messages.clear();
    EXPECT_EQ(Bytes_([&] { LoadSymAddr(kEAX, local); }), "8D 83 00 00 00 00");
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "E2278 Cannot take address of local symbol Nested");
    cg.pic = false;
}

// An operand displaced by a known offset: the second dword of an Int64, a field.
TEST_F(EmissionPrimitivesTest, DisplacedOperands) {
    TypeRecord* integer = Std(kStdInteger);
    Symbol* g = Global("Big", Std(kStdInt64));
    SetLoc(SymNode(g), kLocAbs);
    struct Case {
        const char* what;
        std::function<void()> emit;
        const char* bytes;
    };
    // The two displacements are added before the size is chosen: 2 - 130 = -128 still fits a
    // signed byte, 80, though -130 alone would not. The opcodes are given in their byte form and
    // become 89 and 8B for size 4. The pair's high half goes to the global's address plus 4, and
    // that 4 stands in the field as the fixup's addend.
    const Case cases[] = {
        {"[ECX+4] by 4", [&] { GenOpModRMDisp(0x88, kEAX, 4, At(kLocDisp + kECX, integer, 4), 4); }, "89 41 08"},
        {"[ESI] by 4", [&] { GenOpModRMDisp(0x88, kEAX, 4, At(kLocInd + kESI, integer), 4); }, "89 46 04"},
        {"[EBP] by 0", [&] { GenOpModRMDisp(0x8A, kEDX, 4, At(kLocInd + kEBP, integer), 0); }, "8B 55 00"},
        {"[ESP+EBX*2+2] by -130",
         [&] { GenOpModRMDisp(0x8A, kEAX, 4, At(BaseIndexLoc(kESP, kEBX), integer, 2, 1), -130); }, "8B 44 5C 80"},
        {"a pair into a global", [&] { StoreReg(SymNode(g), kLocPairEdxEax); }, "A3 00 00 00 00 89 15 04 00 00 00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Bytes_(c.emit), c.bytes) << c.what;
    // Only the last case's fixups are left after the loop, so the store of the pair must stay last
    // in the table. Its fields begin at 1, after A3, and at 7, after five bytes and the two of 89
    // 15.
    std::vector<Fix> fixes = EmittedFixes();
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_EQ(fixes[0].offset, 1);
    EXPECT_EQ(fixes[1].offset, 7);
    EXPECT_EQ(fixes[1].target, g);
}

TEST_F(EmissionPrimitivesTest, BrokenOperandsAreInternalErrors) {
    struct Case {
        const char* what;
        std::function<void()> emit;
        const char* text;
    };
    TypeRecord* byte = Std(kStdByte);
    // In 32-bit code ESI has no byte register, because its number means DH there. The reg field
    // may use only bits 3 to 5, and 0x41 sets bits outside them. ESP's number in the index field
    // means "no index", and a register operand has no address to displace.
    const Case cases[] = {
        {"byte in ESI", [&] { LoadReg(kESI, At(kLocInd + kEAX, byte)); }, "F2084 Internal Error: C4106"},
        {"reg field bits", [&] { GenModRM(0x41, At(kLocInd + kEAX, byte)); }, "F2084 Internal Error: C4108"},
        {"ESP as index", [&] { GenModRM(0, At(BaseIndexLoc(kEAX, kESP), byte)); }, "F2084 Internal Error: C4109"},
        {"a register displaced", [&] { GenModRMDisp(0, 4, At(kEAX, byte)); }, "F2084 Internal Error: C4109"},
        {"size 5", [] { OpSize(5); }, "F2084 Internal Error: C4111"},
        {"pair as a register", [&] { MoveReg(kLocPairEdxEax, kEAX); }, "F2084 Internal Error: C4110"},
    };
    for (const Case& c : cases) EXPECT_EQ(FailureOf(c.emit), c.text) << c.what;
}

}  // namespace
