// Encodings the 32-bit processor defines or rejects: system registers named in ModRM.reg and
// several segment prefixes on one instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fake_process.h"
#include "inst_desc.h"

using namespace x86;
using x86test::FakeProcess;

namespace {

std::vector<uint8_t> bytesOf(std::initializer_list<unsigned> list) {
    std::vector<uint8_t> v;
    for (unsigned b : list) v.push_back(uint8_t(b));
    return v;
}

std::string describe(const std::vector<uint8_t>& bytes) {
    std::string s;
    char t[4];
    for (uint8_t b : bytes) {
        std::snprintf(t, sizeof t, "%02X ", b);
        s += t;
    }
    return s;
}

// A failed decode: one byte, shown as one data line.
void expectFails(const std::vector<uint8_t>& bytes) {
    FakeProcess p;
    std::string text = p.line(0x1000, bytes);
    char db[16];
    std::snprintf(db, sizeof db, "|db 0x%02x|", bytes[0]);
    EXPECT_EQ(IS_Failed, p.inst.GetState()) << describe(bytes) << text;
    EXPECT_EQ(1u, p.inst.GetLength()) << describe(bytes);
    EXPECT_EQ(db, text) << describe(bytes);
}

void expectLine(const std::vector<uint8_t>& bytes, const std::string& text) {
    FakeProcess p;
    EXPECT_EQ(text, p.line(0x1000, bytes)) << describe(bytes);
    EXPECT_EQ(IS_Decoded, p.inst.GetState()) << describe(bytes);
    EXPECT_EQ(bytes.size(), p.inst.GetLength()) << describe(bytes);
}

const char* const segNames[8] = {"es", "cs", "ss", "ds", "fs", "gs", nullptr, nullptr};

}  // namespace

// 8C and 8E with every ModRM.reg value: numbers 6 and 7 name no segment register.
TEST(X86ProcessorForms, SegmentRegisterMoves) {
    for (unsigned reg = 0; reg < 8; ++reg) {
        const auto store = bytesOf({0x8C, 0xC0 | reg << 3}), load = bytesOf({0x8E, 0xC1 | reg << 3});
        const auto storeMem = bytesOf({0x8C, 0x03 | reg << 3});
        if (segNames[reg]) {
            const std::string s = segNames[reg];
            expectLine(store, "|mov|ax," + s);
            expectLine(load, "|mov|" + s + ",cx");
            expectLine(storeMem, "|mov|[ebx]," + s);
        } else {
            expectFails(store);
            expectFails(load);
            expectFails(storeMem);
        }
    }
}

// 0F 20 / 0F 22: CR0, CR2, CR3 and CR4 exist; 0F 21 / 0F 23: DR0 to DR7; 0F 24 / 0F 26: the
// test registers TR3 to TR7 of the 386 and 486.
TEST(X86ProcessorForms, ControlDebugAndTestRegisters) {
    for (unsigned n = 0; n < 8; ++n) {
        const std::string num = std::to_string(n);
        const unsigned modrm = 0xC1 | n << 3;
        if (n == 0 || n == 2 || n == 3 || n == 4) {
            expectLine(bytesOf({0x0F, 0x20, modrm}), "|mov|ecx,cr" + num);
            expectLine(bytesOf({0x0F, 0x22, modrm}), "|mov|cr" + num + ",ecx");
        } else {
            expectFails(bytesOf({0x0F, 0x20, modrm}));
            expectFails(bytesOf({0x0F, 0x22, modrm}));
        }
        expectLine(bytesOf({0x0F, 0x21, modrm}), "|mov|ecx,dr" + num);
        expectLine(bytesOf({0x0F, 0x23, modrm}), "|mov|dr" + num + ",ecx");
        if (n >= 3) {
            expectLine(bytesOf({0x0F, 0x24, modrm}), "|mov|ecx,tr" + num);
            expectLine(bytesOf({0x0F, 0x26, modrm}), "|mov|tr" + num + ",ecx");
        } else {
            expectFails(bytesOf({0x0F, 0x24, modrm}));
            expectFails(bytesOf({0x0F, 0x26, modrm}));
        }
    }
}

// Every pair of segment prefixes: the last one is the memory operand's segment.
TEST(X86ProcessorForms, LastSegmentPrefixWins) {
    const unsigned prefixes[6] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};
    for (unsigned first : prefixes) {
        for (unsigned seg = 0; seg < 6; ++seg) {
            const std::string shown = seg == 3 ? "" : std::string(segNames[seg]) + ":";
            expectLine(bytesOf({first, prefixes[seg], 0x28, 0x2B}), "|sub|" + shown + "[ebx],ch");
            // a stack-based operand too: the last prefix replaces its SS
            expectLine(bytesOf({first, prefixes[seg], 0x8B, 0x45, 0x08}), "|mov|eax," + shown + "[ebp+0x08]");
        }
    }
    expectLine(bytesOf({0x2E, 0x66, 0x64, 0x28, 0x2B}), "|sub|fs:[ebx],ch");
}
