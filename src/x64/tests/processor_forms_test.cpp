// Encodings the processor defines or rejects in 64-bit mode: system registers named in ModRM.reg,
// several segment prefixes on one instruction, and rows that are invalid in 64-bit mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mem_disasm.h"

using namespace x64;
using x64test::hex;
using x64test::MemDisasm;

namespace {

struct FormDecoded {
    InstState state;
    int length;
    std::string text;
};

FormDecoded decode(const std::string& bytes) {
    MemDisasm d;
    d.place(0x1000, hex(bytes.c_str()));
    char buf[256];
    d.GetDisassemblyAt(ProcAddr(0x1000), buf, sizeof buf);
    return {d.GetState(), d.GetLength(), buf};
}

std::string hexByte(unsigned b) {
    char t[4];
    std::snprintf(t, sizeof t, "%02X", b & 0xFF);
    return t;
}

// The one data line of undecodable bytes.
std::string dbLine(const std::string& bytes) {
    std::string line = "db";
    char t[8];
    for (uint8_t b : hex(bytes.c_str())) {
        std::snprintf(t, sizeof t, " 0x%02x", b);
        line += t;
    }
    return line;
}

void expectFails(const std::string& bytes) {
    FormDecoded r = decode(bytes);
    EXPECT_EQ(r.state, IS_Failed) << bytes << ": " << r.text;
    EXPECT_EQ(r.length, int(hex(bytes.c_str()).size())) << bytes;
    EXPECT_EQ(r.text, dbLine(bytes)) << bytes;
}

void expectLine(const std::string& bytes, const std::string& text) {
    FormDecoded r = decode(bytes);
    EXPECT_EQ(r.state, IS_Decoded) << bytes;
    EXPECT_EQ(r.length, int(hex(bytes.c_str()).size())) << bytes;
    EXPECT_EQ(r.text, text) << bytes;
}

const char* const segNames[8] = {"es", "cs", "ss", "ds", "fs", "gs", nullptr, nullptr};

}  // namespace

// 8C and 8E with every ModRM.reg value, register and memory forms: numbers 6 and 7 name no
// segment register and fail.
TEST(ProcessorForms, SegmentRegisterMoves) {
    for (unsigned reg = 0; reg < 8; ++reg) {
        std::string storeReg = "8C " + hexByte(0xC0 | reg << 3), storeMem = "8C " + hexByte(reg << 3);
        std::string loadReg = "8E " + hexByte(0xC1 | reg << 3), loadMem = "8E " + hexByte(0x03 | reg << 3);
        if (segNames[reg]) {
            std::string s = segNames[reg];
            expectLine(storeReg, "mov eax," + s);
            FormDecoded stored = decode(storeMem);  // its size text is not the point here
            EXPECT_EQ(stored.state, IS_Decoded) << storeMem;
            EXPECT_EQ(stored.length, 2) << storeMem;
            std::string tail = "[rax]," + s;
            EXPECT_TRUE(stored.text.size() > tail.size() &&
                        stored.text.substr(stored.text.size() - tail.size()) == tail)
                << stored.text;
            expectLine(loadReg, "mov " + s + ",cx");
            expectLine(loadMem, "mov " + s + ",[rbx]");
        } else {
            expectFails(storeReg);
            expectFails(storeMem);
            expectFails(loadReg);
            expectFails(loadMem);
        }
    }
    // REX.R does not extend a segment register number.
    expectLine("44 8C D8", "mov eax,ds");
    expectFails("44 8C F0");
}

// 0F 20 / 0F 22 with every control register number, REX.R giving 8 to 15: CR0, CR2, CR3, CR4 and
// CR8 exist.
TEST(ProcessorForms, ControlRegisters) {
    for (unsigned n = 0; n < 16; ++n) {
        std::string rex = n >= 8 ? "44 " : "";
        std::string modrm = hexByte(0xC1 | (n & 7) << 3);
        std::string read = rex + "0F 20 " + modrm, write = rex + "0F 22 " + modrm;
        if (n == 0 || n == 2 || n == 3 || n == 4 || n == 8) {
            std::string cr = "cr" + std::to_string(n);
            expectLine(read, "mov rcx," + cr);
            expectLine(write, "mov " + cr + ",rcx");
        } else {
            expectFails(read);
            expectFails(write);
        }
    }
}

// 0F 21 / 0F 23: DR0 to DR7 exist, DR8 to DR15 (REX.R) do not.
TEST(ProcessorForms, DebugRegisters) {
    for (unsigned n = 0; n < 16; ++n) {
        std::string rex = n >= 8 ? "44 " : "";
        std::string modrm = hexByte(0xC2 | (n & 7) << 3);
        std::string read = rex + "0F 21 " + modrm, write = rex + "0F 23 " + modrm;
        if (n < 8) {
            std::string dr = "dr" + std::to_string(n);
            expectLine(read, "mov rdx," + dr);
            expectLine(write, "mov " + dr + ",rdx");
        } else {
            expectFails(read);
            expectFails(write);
        }
    }
}

// 0F 24 / 0F 26: no test register exists in 64-bit mode.
TEST(ProcessorForms, TestRegisters) {
    for (unsigned n = 0; n < 8; ++n) {
        expectFails("0F 24 " + hexByte(0xC0 | n << 3));
        expectFails("0F 26 " + hexByte(0xC0 | n << 3));
    }
}

// Every pair of segment prefixes: the last one is the instruction's segment.
TEST(ProcessorForms, LastSegmentPrefixWins) {
    const unsigned prefixes[6] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};
    for (unsigned first : prefixes) {
        for (unsigned last : prefixes) {
            std::string pair = hexByte(first) + " " + hexByte(last) + " ";
            int seg = int(last == 0x26   ? 0
                          : last == 0x2E ? 1
                          : last == 0x36 ? 2
                          : last == 0x3E ? 3
                          : last == 0x64 ? 4
                                         : 5);
            // base register: every segment but DS is shown
            std::string shown = seg == 3 ? "" : std::string(segNames[seg]) + ":";
            expectLine(pair + "28 2B", "sub " + shown + "[rbx],ch");
            // SIB without base: FS and GS are shown
            std::string sib = seg >= 4 ? std::string(" ") + segNames[seg] + ":" : "";
            expectLine(pair + "8B 04 25 30 00 00 00", "mov eax," + sib + "[0x0030]");
        }
    }
    // the example, with an operand-size prefix between the two
    expectLine("2E 66 64 28 2B", "sub fs:[rbx],ch");
}

// Rows the processor treats as undefined in 64-bit mode fail as one byte.
TEST(ProcessorForms, InvalidIn64BitMode) {
    for (const char* b : {"CE", "06", "07", "0E", "16", "17", "1E", "1F", "27", "2F", "37",
                          "3F", "60", "61", "62", "82", "9A", "D4", "D5", "D6", "EA"}) {
        FormDecoded r = decode(b);
        EXPECT_EQ(r.state, IS_Failed) << b;
        EXPECT_EQ(r.length, 1) << b;
        EXPECT_EQ(r.text, dbLine(b)) << b;
    }
}
