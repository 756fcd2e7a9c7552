// The decoder takes bytes only from the window that the cursor's read supplied: an encoding
// cut short by the end of readable memory fails with the bytes read, and nothing before or
// after the window is touched.  The reads hand out exactly-sized heap copies, so a stray
// access shows under AddressSanitizer.
#include <gtest/gtest.h>

#include <random>

#include "mem_disasm.h"

using namespace x64;
using x64test::hex;
using x64test::MemDisasm;

namespace {

std::vector<std::vector<uint8_t>> samples() {
    std::vector<std::vector<uint8_t>> v;
    for (const char* s : {"48 8B 05 10 00 00 00", "48 B8 88 77 66 55 44 33 22 11", "65 48 8B 04 25 30 00 00 00",
                          "C4 E1 F9 6E C0", "C5 FC 28 C1", "66 0F 3A 22 C0 01", "F2 0F 38 F1 C8", "0F 0F C1 B4",
                          "C8 10 00 02", "A1 00 10 00 00 00 00 00 00", "0F FF 05 01 02 03 04",
                          "F0 48 0F B1 8C C8 00 01 00 00", "66 F7 C1 00 01", "DD 1C 24", "E8 00 00 00 00"})
        v.push_back(hex(s));
    // and random byte strings
    std::mt19937 rnd(6464);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> b(16);
        for (uint8_t& x : b) x = uint8_t(rnd());
        v.push_back(b);
    }
    return v;
}

}  // namespace

TEST(Window, CutEncodingsFailWithTheBytesRead) {
    for (const std::vector<uint8_t>& full : samples()) {
        MemDisasm d;
        d.place(0x1000, full);
        int len = d.inst->Decode(ProcAddr(0x1000));
        ASSERT_GT(len, 0);
        for (int n = 1; n < len; ++n) {
            MemDisasm cut;
            cut.place(0x1000, std::vector<uint8_t>(full.begin(), full.begin() + n));
            int got = cut.inst->Decode(ProcAddr(0x1000));
            if (cut.inst->GetState() == IS_Decoded) {
                // a shorter instruction may fit (e.g. a failed 3DNow! suffix), never a longer one
                EXPECT_LE(got, n);
            } else {
                EXPECT_EQ(cut.inst->GetState(), IS_Failed);
                EXPECT_LE(got, n);
                EXPECT_GE(got, 1);
            }
            char buf[128];
            cut.GetMnemonic(buf, sizeof buf);
            cut.GetArguments(buf, sizeof buf);
        }
    }
}

TEST(Window, LongPrefixRunFailsWithinTheWindow) {
    MemDisasm d;
    d.place(0x1000, std::vector<uint8_t>(40, 0x66));
    EXPECT_EQ(d.inst->Decode(ProcAddr(0x1000)), 16);
    EXPECT_EQ(d.inst->GetState(), IS_Failed);
    char buf[128];
    d.GetMnemonic(buf, sizeof buf);
    EXPECT_EQ(std::string(buf).substr(0, 13), "db 0x66 0x66 ");
}

TEST(Window, NoBytesFromAnEarlierRead) {
    MemDisasm d;
    d.place(0x1000, hex("48 B8 88 77 66 55 44 33 22 11"));
    EXPECT_EQ(d.inst->Decode(ProcAddr(0x1000)), 10);
    // the same address, now with only four bytes readable
    d.regions.clear();
    d.place(0x1000, hex("48 B8 88 77"));
    EXPECT_EQ(d.inst->Decode(ProcAddr(0x1000)), 4);
    EXPECT_EQ(d.inst->GetState(), IS_Failed);
    char buf[64];
    EXPECT_STREQ(d.GetMnemonic(buf, sizeof buf), "db 0x48 0xb8 0x88 0x77");
}
