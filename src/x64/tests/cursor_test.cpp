#include <gtest/gtest.h>

#include <cstring>

#include "mem_disasm.h"

using namespace x64;
using x64test::hex;
using x64test::MemDisasm;

namespace {

// push rbp / mov rbp,rsp / sub rsp,0x20 / mov rax,[rel ..] / call rax / add rsp,0x20 / pop rbp / ret
const char* const kCode = "55 48 89 E5 48 83 EC 20 48 8B 05 10 00 00 00 FF D0 48 83 C4 20 5D C3";
const uint64_t kStarts[] = {0x1000, 0x1001, 0x1004, 0x1008, 0x100F, 0x1011, 0x1015, 0x1016};

}  // namespace

TEST(Cursor, MovesForwardAndBack) {
    MemDisasm d;
    d.place(0x1000, hex(kCode));
    d.ToAddress(ProcAddr(0x1000));
    for (size_t k = 1; k < 8; ++k) EXPECT_EQ(d.ToNext().off, kStarts[k]);
    // from ret back to each earlier instruction
    for (unsigned n = 1; n <= 7; ++n) {
        d.ToAddress(ProcAddr(0x1016));
        unsigned count = n;
        EXPECT_EQ(d.GetPrevAddr(count).off, kStarts[7 - n]) << n;
        EXPECT_EQ(count, n);
    }
    d.ToAddress(ProcAddr(0x1016));
    for (int k = 6; k >= 0; --k) EXPECT_EQ(d.ToPrev().off, kStarts[k]);
}

TEST(Cursor, PreviousBehindZeroBytes) {
    MemDisasm d;
    // 00 00 is "add [rax],al": the earliest start within 64 bytes that lands on the
    // instruction wins, and the search keeps going back from there.
    std::vector<uint8_t> code(40, 0x00);
    for (uint8_t b : hex("48 89 E5")) code.push_back(b);
    d.place(0x2000, code);
    d.ToAddress(ProcAddr(0x2028));
    EXPECT_EQ(d.ToPrev().off, 0x2026u);
    EXPECT_EQ(d.ToPrev().off, 0x2024u);
    unsigned three = 3;
    d.ToAddress(ProcAddr(0x2028));
    EXPECT_EQ(d.GetPrevAddr(three).off, 0x2022u);
}

TEST(Cursor, PreviousAtTheStartOfMemoryStays) {
    MemDisasm d;
    d.place(0x3000, hex(kCode));
    d.ToAddress(ProcAddr(0x3000));
    EXPECT_EQ(d.ToPrev().off, 0x3000u);
}

TEST(Cursor, PreviousBeyondOneWindow) {
    // More instructions wanted than 64 bytes hold: the search goes on further back and still
    // answers exactly the n-th previous instruction.
    MemDisasm d;
    d.place(0x4000, std::vector<uint8_t>(200, 0x90));
    d.ToAddress(ProcAddr(0x4000 + 150));
    unsigned n = 100;
    EXPECT_EQ(d.GetPrevAddr(n).off, 0x4000u + 50);
}

TEST(Cursor, TargetOfReturnDecodesNothing) {
    MemDisasm d;
    d.place(0x1000, hex(kCode));
    d.ToAddress(ProcAddr(0x1016));
    d.ToTarget();
    EXPECT_EQ(d.GetState(), IS_Unknown);
    // a direct jump's target is decoded
    d.place(0x5000, hex("EB 02 90 90 C3"));
    d.ToAddress(ProcAddr(0x5000));
    EXPECT_EQ(d.ToTarget().off, 0x5004u);
    EXPECT_EQ(d.GetState(), IS_Decoded);
}

TEST(Cursor, CallThroughRegister) {
    MemDisasm d;
    d.place(0x1000, hex("FF D0 FF E0"));
    d.ToAddress(ProcAddr(0x1000));
    EXPECT_EQ(d.GetLength(), 2);
    EXPECT_TRUE(d.IsCallLike());
    d.ToNext();
    EXPECT_EQ(d.GetLength(), 2);
    EXPECT_FALSE(d.IsCallLike());
}

TEST(Cursor, LineIsCutToTheBuffer) {
    MemDisasm d;
    d.place(0x1000, hex("48 B8 88 77 66 55 44 33 22 11"));
    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    d.GetDisassemblyAt(ProcAddr(0x1000), buf, 10);
    EXPECT_STREQ(buf, "mov rax,0");
    EXPECT_EQ(buf[10], 'x');
    d.GetDisassemblyAt(ProcAddr(0x1000), buf, 1);
    EXPECT_STREQ(buf, "");
}

struct CondCase {
    const char* bytes;
    uint64_t flags;
    int taken;
};

TEST(Cursor, ConditionsFromThreadRegisters) {
    const CondCase cases[] = {
        {"74 00", 0x40, 1},  {"74 00", 0x00, 0}, {"75 00", 0x40, 0}, {"0F 84 00 00 00 00", 0x40, 1},
        {"72 00", 0x01, 1},  {"77 00", 0x01, 0}, {"77 00", 0x00, 1}, {"7C 00", 0x800, 1},
        {"7C 00", 0x880, 0}, {"7F 00", 0x40, 0}, {"7A 00", 0x04, 1}, {"78 00", 0x80, 1},
    };
    for (const CondCase& c : cases) {
        MemDisasm d;
        d.place(0x1000, hex(c.bytes));
        d.setReg(Reg_EFL, c.flags);
        d.ToAddress(ProcAddr(0x1000));
        EXPECT_EQ(d.ConditionTrue(), c.taken) << c.bytes << " flags " << c.flags;
    }
    MemDisasm d;
    d.place(0x1000, hex("E3 00 67 E3 00"));
    d.setReg(Reg_RCX, 0x100000000ull);
    d.setReg(Reg_ECX, 0);
    d.ToAddress(ProcAddr(0x1000));
    EXPECT_EQ(d.ConditionTrue(), 0);  // jrcxz: RCX is not zero
    d.ToNext();
    EXPECT_EQ(d.ConditionTrue(), 1);  // jecxz: ECX is
}
