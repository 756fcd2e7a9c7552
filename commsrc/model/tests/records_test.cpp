// Layouts of the records that cross module and wire boundaries.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "DbkRecords.h"
#include "DbkRegs.h"

namespace {

// One measured number beside the number it must have. The field text serves just as the label of a
// failure.
struct Layout {
    const char* field;
    // Filled from sizeof and offsetof, so it describes the layout of the build the test was
    // compiled in.
    size_t actual;
    size_t expected;
};

TEST(Records, RawRecordsHaveTheirWireOffsets) {
    const Layout layouts[] = {
        {"sizeof CodePos", sizeof(CodePos), 12},
        {"CodePos.line_no", offsetof(CodePos, line_no), 4},
        {"CodePos.symtab_no", offsetof(CodePos, symtab_no), 8},
        {"sizeof DbkProcAddr_t", sizeof(DbkProcAddr_t), 16},
        {"DbkProcAddr_t.u", offsetof(DbkProcAddr_t, u), 4},
        {"DbkAddrF32.sel", offsetof(DbkAddrF32, sel), 4},
        {"DbkAddrWMCIL.off", offsetof(DbkAddrWMCIL, off), 8},
        {"sizeof regs32", sizeof(regs32), 176},
        {"regs32.eip", offsetof(regs32, eip), 32},
        {"regs32.ss", offsetof(regs32, ss), 44},
        {"regs32.fsa", offsetof(regs32, fsa), 64},
        {"FLOAT_SAVE.DataSelector", offsetof(DbkFloatSave, DataSelector), 24},
        {"sizeof regs64", sizeof(regs64), 676},
        {"regs64.rdi", offsetof(regs64, rdi), 40},
        {"regs64.r15", offsetof(regs64, r15), 104},
        {"regs64.rip", offsetof(regs64, rip), 128},
        {"regs64.efl", offsetof(regs64, efl), 136},
        {"regs64.es", offsetof(regs64, es), 146},
        {"regs64.fs0", offsetof(regs64, fs0), 152},
        {"regs64.fsa64", offsetof(regs64, fsa64), 164},
        {"XMM_SAVE.ErrorSelector", offsetof(DbkXmmSave, ErrorSelector), 12},
        {"XMM_SAVE.DataOffset", offsetof(DbkXmmSave, DataOffset), 16},
        {"XMM_SAVE.MxCsr_Mask", offsetof(DbkXmmSave, MxCsr_Mask), 28},
        {"XMM_SAVE.XmmRegisters", offsetof(DbkXmmSave, XmmRegisters), 160},
        {"sizeof XMM_SAVE", sizeof(DbkXmmSave), 512},
        {"sizeof WMCVMRegState", sizeof(WMCVMRegState), 52},
        {"WMCVMRegState.x86_EDI", offsetof(WMCVMRegState, x86_EDI), 48},
        {"sizeof RegState", sizeof(RegState), 680},
        {"RegState.r64", offsetof(RegState, r64), 4},
        {"sizeof DbkXmmRegs_t", sizeof(DbkXmmRegs_t), 260},
        {"DbkXmmRegs_t.xmm15", offsetof(DbkXmmRegs_t, xmm15), 240},
        {"sizeof DbkHLEvInfo_t", sizeof(DbkHLEvInfo_t), 24},
        {"sizeof DbkLogEvent", sizeof(DbkLogEvent), 2064},
        {"DbkLogEvent.tId", offsetof(DbkLogEvent, tId), 12},
        {"DbkLogEvent.data", offsetof(DbkLogEvent, data), 16},
        {"sizeof DbkThreadOsInfo", sizeof(DbkThreadOsInfo), 176},
        {"DbkThreadOsInfoWin64.exceptionInformation", offsetof(DbkThreadOsInfoWin64, exceptionInformation), 48},
        {"sizeof exception debug info", sizeof(DbkExceptDebugInfo32), 84},
    };
    // Expectations do not stop the loop, so one run reports all the rows that differ.
    for (const Layout& l : layouts) EXPECT_EQ(l.actual, l.expected) << l.field;
}

// Both widths are spelled out because these records grow with a pointer: DbkOption and
// DbkOsProcInfo each gain 4 bytes in a 64-bit build.
TEST(Records, PointerRecordsFollowThePointerWidth) {
    if (sizeof(void*) == 8) {
        EXPECT_EQ(sizeof(DbkOption), 24u);
        EXPECT_EQ(sizeof(DbkOsProcInfo), 16u);
    } else {
        EXPECT_EQ(sizeof(DbkOption), 20u);
        EXPECT_EQ(sizeof(DbkOsProcInfo), 12u);
        EXPECT_EQ(sizeof(DbkScopeItemInfo), 44u);
    }
    // Holds for both widths, so the part of the record before this field must not contain a
    // pointer.
    EXPECT_EQ(offsetof(DbkOption, optionSetting), 8u);
}

// Fills the bytes that a 32-bit offset leaves over with a pattern and expects a copy to carry them
// along. A copy that moved just the fields of the active form would lose them.
TEST(Records, AddressCopyKeepsTheBytesItsFormDoesNotUse) {
    DbkProcAddr_t a;
    // Gives the remaining bytes a known value, since the whole record is compared below.
    std::memset(&a, 0, sizeof a);
    a.form = DAF_32;
    a.u.a32.off = 0x401000;
    // The first four raw bytes hold the offset and are left alone. Raw byte i lies at i + 4 in the
    // record, so raw[8] = 0xA8 is expected in wire[12] and raw[11] = 0xAB in wire[15].
    for (int i = 4; i < 12; ++i) a.u.raw[i] = uint8_t(0xA0 + i);
    DbkProcAddr_t b = a;
    unsigned char wire[16];
    std::memcpy(wire, &a, sizeof wire);
    EXPECT_EQ(std::memcmp(&b, &a, sizeof a), 0);
    EXPECT_EQ(wire[0], DAF_32);
    // The offset 0x00401000 is stored with its low byte first: 00 10 40 00.
    EXPECT_EQ(wire[4], 0x00);
    EXPECT_EQ(wire[5], 0x10);
    EXPECT_EQ(wire[6], 0x40);
    EXPECT_EQ(wire[12], 0xA8);
    EXPECT_EQ(wire[15], 0xAB);
}

// Pins the combined values: 0x6 is binary 0110 and 0xA is binary 1010.
TEST(Records, WhyStoppedBitsCombine) {
    EXPECT_EQ(DbkTStop_STEP_DONE | DbkTStop_AT_BP, 0x6u);
    EXPECT_EQ(IDF_INT_BOTH, 0xAu);
    EXPECT_EQ(sizeof(DbkEventSync_t), 4u);
}

}  // namespace
