// Register values of a thread's register record as the decoder asks for them.
#include <gtest/gtest.h>

#include <cstring>

#include "AssertCapture.h"
#include "DisasmRegs.h"

using namespace x64;

namespace {

// The low bytes of rax, rcx, rdx and rbx all differ, so a wrong shift, width or register shows up
// as a wrong value. Registers not assigned here stay 0 from the memset.
RegState amd64() {
    RegState rs;
    std::memset(&rs, 0, sizeof rs);
    rs.cpuTy = DbkCpu_AMD64;
    regs64& r = rs.r64;
    r.rax = 0x1111'2222'3333'A1B1ull;
    r.rcx = 0x0000'0001'0000'C2D2ull;
    r.rdx = 0x8000'0000'1234'E3F3ull;
    r.rbx = 0x0102'0304'0506'0708ull;
    r.rsp = 0x0000'00AA'BBCC'DDEEull;
    r.rbp = 0x5;
    r.rsi = 0x6;
    r.rdi = 0xFFFF'FFFF'FFFF'FFFFull;
    r.r8 = 0x88;
    r.r15 = 0xF15;
    r.rip = 0x1234;
    r.efl = 0x0024'0246;
    r.es = 0x2B;
    r.cs = 0x33;
    r.ss = 0x2B;
    r.ds = 0x2C;
    r.fs = 0x53;
    r.gs = 0x2D;
    return rs;
}

}  // namespace

TEST(DisasmRegs, SixtyFourBitContext) {
    const RegState rs = amd64();
    // Narrow names are cut from the full register: with rax ending in A1B1, Reg_AL is bits 0 to 7
    // (0xB1) and Reg_AH bits 8 to 15 (0xA1). Reg_EDX1632 drops the set top bit of rdx, and Reg_FL
    // keeps the low 16 bits of efl.
    struct Case {
        RegName reg;
        uint64_t value;
    } cases[] = {
        {Reg_RAX, 0x1111'2222'3333'A1B1ull},
        {Reg_RCX, 0x0000'0001'0000'C2D2ull},
        {Reg_RDI, 0xFFFF'FFFF'FFFF'FFFFull},
        {Reg_R8, 0x88},
        {Reg_R15, 0xF15},
        {Reg_EAX, 0x3333'A1B1},
        {Reg_ECX, 0xC2D2},
        {Reg_EDX1632, 0x1234'E3F3},
        {Reg_ESP, 0xBBCC'DDEE},
        {Reg_AX, 0xA1B1},
        {Reg_BX, 0x0708},
        {Reg_DI, 0xFFFF},
        {Reg_AL, 0xB1},
        {Reg_BL, 0x08},
        {Reg_AH, 0xA1},
        {Reg_CH, 0xC2},
        {Reg_DH, 0xE3},
        {Reg_BH, 0x07},
        {Reg_EFL, 0x0024'0246},
        {Reg_FL, 0x0246},
        {Reg_ES, 0x2B},
        {Reg_CS, 0x33},
        {Reg_DS, 0x2C},
        {Reg_FS, 0x53},
        {Reg_GS, 0x2D},
        {Reg_eAXal, 0},
        {Reg_eDIbh, 0},
    };
    AssertCapture asserts;
    for (const Case& c : cases) EXPECT_EQ(disasmRegValue(rs, c.reg), c.value) << c.reg;
    // One capture spans the whole table, so the two rows that expect 0, Reg_eAXal and Reg_eDIbh,
    // must also give it without an assertion.
    EXPECT_TRUE(asserts.messages.empty());
}

TEST(DisasmRegs, ThirtyTwoBitContextReadsItsOwnView) {
    RegState rs;
    std::memset(&rs, 0, sizeof rs);
    rs.cpuTy = DbkCpu_IA32;
    rs.r32.eax = 0x1234'5678;
    rs.r32.ebx = 0x9ABC'DEF0;  // follows eax in the record, not in encoding order
    rs.r32.ecx = 0x0000'00FF;
    rs.r32.efl = 0x0000'0044;
    rs.r32.fs = 0x3B;
    EXPECT_EQ(disasmRegValue(rs, Reg_ECX), 0xFFu);
    EXPECT_EQ(disasmRegValue(rs, Reg_EBX), 0x9ABC'DEF0u);
    // Bits 8 to 15 of eax 0x12345678.
    EXPECT_EQ(disasmRegValue(rs, Reg_AH), 0x56u);
    EXPECT_EQ(disasmRegValue(rs, Reg_EFL), 0x44u);
    EXPECT_EQ(disasmRegValue(rs, Reg_FS), 0x3Bu);
    // A 64-bit name on a 32-bit thread: the 32-bit register, not bytes of the other view.
    EXPECT_EQ(disasmRegValue(rs, Reg_RAX), 0x1234'5678u);
    // r9 has no 32-bit counterpart to fall back on, as rax has in eax, so the answer is 0.
    EXPECT_EQ(disasmRegValue(rs, Reg_R9), 0u);
}

TEST(DisasmRegs, NamesTheDecoderNeverAsksAreReported) {
    const RegState rs = amd64();
    for (RegName r : {Reg_R8D, Reg_R15W, Reg_R8B, Reg_RIP, Reg_None}) {
        // A fresh capture for each name ties the single expected message to that name and not to
        // the loop's total.
        AssertCapture asserts;
        EXPECT_EQ(disasmRegValue(rs, r), 0u) << r;
        EXPECT_EQ(asserts.messages.size(), 1u) << r;
    }
}
