// A routine's end and the entry code built behind it: frame shapes with their teardown, the
// zero-filled frames, page probes, saved registers, returns by convention and the main block's
// halt.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codegen_state.h"
#include "frame_fixture.h"
#include "locations.h"
#include "frame_temporaries.h"
#include "options.h"
#include "proc_state.h"
#include "routine_flags.h"
#include "routine_prologue.h"
#include "routine_return.h"
#include "statement_start.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "symbol_table.h"

namespace {

class RoutineEpilogueTest : public FrameTest {
protected:
    void SetOptimization(bool on) { compOptions.switches['O' - 'A'] = on ? 1 : 0; }
    void TearDown() override {
        SetOptimization(true);
        FrameTest::TearDown();
    }
};

struct FrameCase {
    const char* what;
    std::int32_t frameLow;
    int managedLocals;  // AnsiString locals from -4 down
    int variantLocals;  // 16-byte Variant locals below them
    std::uint32_t paramRegs;
    std::uint32_t usedRegs;
    const char* expected;
};

TEST_F(RoutineEpilogueTest, FramesAreBuiltAndTornDownBySize) {
    const FrameCase cases[] = {
        {"one dword", -4, 0, 0, 0, 0, "55 8B EC 51 59 5D C3"},
        {"two dwords go with two pops", -8, 0, 0, 0, 0, "55 8B EC 83 EC 08 59 59 5D C3"},
        {"three dwords go with the frame pointer", -12, 0, 0, 0, 0, "55 8B EC 83 EC 0C 8B E5 5D C3"},
        {"a zeroed dword is pushed as zero", -4, 1, 0, 0, 0, "55 8B EC 6A 00 59 5D C3"},
        {"three strings push three zeros", -12, 3, 0, 0, 0, "55 8B EC 6A 00 6A 00 6A 00 8B E5 5D C3"},
        {"four zeroed dwords through ECX", -16, 4, 0, 0, 0, "55 8B EC 33 C9 51 51 51 51 8B E5 5D C3"},
        {"four zeroed dwords with ECX a parameter", -16, 4, 0, RegBit(kECX), 0,
         "55 8B EC 6A 00 6A 00 6A 00 6A 00 8B E5 5D C3"},
        {"forty dwords with ECX a parameter", -160, 0, 10, RegBit(kECX), 0,
         "55 8B EC 51 B9 13 00 00 00 6A 00 6A 00 49 75 F9 51 87 4D FC 8B E5 5D C3"},
        {"forty dwords, ECX free", -160, 0, 10, 0, 0, "55 8B EC B9 14 00 00 00 6A 00 6A 00 49 75 F9 8B E5 5D C3"},
        {"a few zeroed slots in a large frame are stored", -64, 2, 0, RegBit(kEAX) | RegBit(kEDX) | RegBit(kECX), 0,
         "55 8B EC 83 EC 40 53 33 DB 89 5D FC 89 5D F8 5B 8B E5 5D C3"},
        {"saved registers pushed after the frame, popped before it", -4, 0, 0, 0,
         RegBit(kEBX) | RegBit(kESI) | RegBit(kEDI), "55 8B EC 51 53 56 57 5F 5E 5B 59 5D C3"},
        {"a page and a bit: one probe, then the rest", -4196, 0, 0, 0, 0,
         "55 8B EC 81 C4 04 F0 FF FF 50 83 EC 64 8B E5 5D C3"},
        {"three pages", -12288, 0, 0, 0, 0,
         "55 8B EC 50 B8 03 00 00 00 81 C4 04 F0 FF FF 50 48 75 F6 8B 45 FC 83 C4 04 8B E5 5D C3"},
        {"three pages and 100 bytes", -12388, 0, 0, 0, 0,
         "55 8B EC 50 B8 03 00 00 00 81 C4 04 F0 FF FF 50 48 75 F6 8B 45 FC 83 EC 60 8B E5 5D C3"},
        {"no frame at all", 0, 0, 0, 0, 0, "C3"},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(c.frameLow);
        proc->paramRegs = c.paramRegs;
        cg.usedRegs = c.usedRegs;
        std::int32_t at = -4;
        for (int i = 0; i < c.managedLocals; ++i, at -= 4) FrameLocal("S", Form(kFormAnsiString, 4), at);
        for (int i = 0; i < c.variantLocals; ++i, at -= 16) FrameLocal("V", Form(kFormVariant, 16), at - 12);
        EXPECT_EQ(HexOf(Finish()), c.expected);
        EXPECT_EQ(proc->frameSize, c.frameLow);
    }
}

TEST_F(RoutineEpilogueTest, AnIntegerFunctionWithoutOptimizationKeepsItsFrame) {
    SetOptimization(false);
    routine->level = 1;
    Begin(-4);
    proc->result = FrameLocal("Result", Std(kStdInteger), -4);
    EXPECT_EQ(HexOf(Finish()), "55 8B EC 51 8B 45 FC 59 5D C3");
    EXPECT_EQ(proc->frameFlags, kFrameEbp | kFrameForced);
}

TEST_F(RoutineEpilogueTest, ANestedRoutineWithoutAForcedFrameLosesItsFrameMark) {
    routine->level = 2;
    routine->flags |= 0x80;
    Begin(-4);
    Finish();
    EXPECT_EQ(routine->flags & 0x80, 0);
    EXPECT_EQ(proc->frameFlags, kFrameEbp);
}

TEST_F(RoutineEpilogueTest, LocalsThatNeedNoZeroAreLeftAlone) {
    Begin(-12);
    FrameLocal("Unused", Form(kFormAnsiString, 4), -4, false);
    FrameLocal("N", Std(kStdInteger), -8);
    Symbol* weak = FrameLocal("W", Form(kFormInterface, 4), -12);
    weak->attributes = nullptr;
    EXPECT_EQ(x86::ZeroedBytes(proc->locals), 4);  // only the referenced interface
    EXPECT_FALSE(x86::IsZeroedLocal(proc->locals));
}

TEST_F(RoutineEpilogueTest, AFramelessRoutineSavesItsRegistersBeforeItsSlots) {
    Begin(0, true);
    cg.tempMax = 8;
    cg.usedRegs = RegBit(kEBX) | RegBit(kEBP);
    EXPECT_EQ(HexOf(Finish()), "53 55 83 EC 08 59 5A 5D 5B C3");
}

TEST_F(RoutineEpilogueTest, ADynamicStackReloadsTheSavedRegistersFromTheirSlots) {
    Begin(-8);
    proc->frameFlags = kFrameDynamicStack;
    cg.usedRegs = RegBit(kEBX) | RegBit(kESI);
    // EBX at EBP-12, ESI at EBP-16: ESI first from the lowest slot.
    EXPECT_EQ(HexOf(Finish()), "55 8B EC 83 EC 08 53 56 8B 75 F0 8B 5D F4 8B E5 5D C3");
}

struct ReturnCase {
    const char* what;
    std::uint8_t convention;
    std::int32_t paramEnd;
    const char* expected;
};

TEST_F(RoutineEpilogueTest, ReturnsRemoveTheStackParametersByConvention) {
    const ReturnCase cases[] = {
        {"stdcall, 12 bytes", kCallStdcall, 20, "55 8B EC 5D C2 0C 00"},
        {"cdecl, the caller cleans", kCallCdecl, 20, "55 8B EC 5D C3"},
        {"register, none on the stack", kCallRegister, 8, "C3"},
        {"64 KiB of parameters", kCallPascal, 65544, "55 8B EC 5D 59 81 C4 00 00 01 00 51 C3"},
    };
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(c.what);
        routine->type->proc.callConv = c.convention;
        Begin(0);
        proc->paramEnd = c.paramEnd;
        EXPECT_EQ(HexOf(Finish()), c.expected);
    }
}

TEST_F(RoutineEpilogueTest, GenReturnPicksTheFormByByteCount) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "C3"}, {4, "C2 04 00"}, {65535, "C2 FF FF"}, {65536, "59 81 C4 00 00 01 00 51 C3"}};
    for (const auto& [bytes, expected] : cases) {
        Mark();
        x86::GenReturn(bytes);
        EXPECT_EQ(HexOf(Emitted()), expected) << bytes;
    }
}

TEST_F(RoutineEpilogueTest, ThePicBaseAddsTheTablesDistanceToTheCallersAddress) {
    Mark();
    x86::GenPicBase();
    EXPECT_EQ(HexOf(Emitted()), "E8 00 00 00 00 81 C3 06 00 00 00");
    auto fixes = EmittedFixes();
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_EQ(fixes[0].offset, 1);
    EXPECT_EQ(fixes[0].kind, 5);
    EXPECT_STREQ(fixes[0].target->name, "@GetCallerEIP");
    EXPECT_EQ(fixes[1].offset, 7);
    EXPECT_EQ(fixes[1].kind, 5);
    EXPECT_STREQ(fixes[1].target->name, "_GLOBAL_OFFSET_TABLE_");
}

TEST_F(RoutineEpilogueTest, AMainBlockHaltsAndDoesNotReturn) {
    Symbol* unitSymbol = symtabState.curUnit->unitSym;
    ASSERT_NE(unitSymbol, nullptr);
    unitSymbol->kind = kSymUnit;
    unitSymbol->flags = 0;
    routine = unitSymbol;
    Begin(0);
    Bytes code = Finish();
    ASSERT_EQ(code.size(), 5u);
    EXPECT_EQ(code[0], 0xE8);
    auto fixes = FinishedFixes();
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].offset, 1);
    EXPECT_EQ(fixes[0].kind, 5);
    EXPECT_STREQ(fixes[0].target->name, "@halt0");
}

TEST_F(RoutineEpilogueTest, OnlyARealResultStaysOnTheX87Stack) {
    // Two x87 register variables below a result on top: the result moves into the last slot.
    Begin(0);
    proc->result = FrameLocal("Result", Std(kStdExtended), 0);
    proc->result->flags = 0x08;
    SetVarIndex(proc->result, 0);
    varCnt = 1;
    varTab[0] = {proc->result, 0, 1};
    cg.fpuVarSlots = 3;
    EXPECT_EQ(HexOf(Finish()), "DD DA DD D8 C3");

    Begin(0);
    cg.fpuVarSlots = 2;
    EXPECT_EQ(HexOf(Finish()), "DD D8 DD D8 C3");
}

TEST_F(RoutineEpilogueTest, FaultsOfTheFrameAreInternalErrors) {
    Begin(-4);
    AllocTemp(4);
    EXPECT_NE(FailureOf([this] { Finish(); }).find("F2084"), std::string::npos);
    ReleaseTemps(0);

    Begin(-4);
    FrameLocal("V", Form(kFormVariant, 16), -16);
    EXPECT_NE(FailureOf([this] { Finish(); }).find("4401"), std::string::npos);

    Begin(-4);
    proc->result = FrameLocal("Result", Form(kFormFile, 4), -4);
    EXPECT_NE(FailureOf([this] { Finish(); }).find("4405"), std::string::npos);
}

}  // namespace
