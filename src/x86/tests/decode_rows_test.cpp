// The decoder's fixed texts and rows: prefixes, markers, size texts, addressing forms,
// symbolic names, transfer targets and memory operands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_assert.h"
#include "fake_process.h"
#include "x86_tables.h"

using namespace x86;
using x86test::FakeProcess;

namespace {

struct TextCase {
    std::vector<uint8_t> bytes;
    unsigned length;
    const char* text;  // prefix|mnemonic|arguments
};

TEST(X86DecodeText, TellingRowsFormatExactly) {
    const TextCase cases[] = {
        {{0x8B, 0x45, 0xF8}, 3, "|mov|eax,ss:[ebp-0x08]"},
        {{0xC6, 0x00, 0x01}, 3, "|mov|byte ptr [eax],0x01"},
        {{0x83, 0xC0, 0xFF}, 3, "|add|eax,-0x01"},
        {{0x66, 0x0F, 0x6F, 0xC1}, 4, "|movdqa|xmm0,xmm1"},
        {{0xF3, 0x90}, 2, "|pause|"},
        {{0xF3, 0xA4}, 2, "rep|movsb|"},
        {{0xF2, 0xAE}, 2, "repnz|scasb|"},
        {{0xF0, 0x01, 0x08}, 3, "lock|add|[eax],ecx"},
        {{0x98}, 1, "|cwde|"},
        {{0x66, 0x98}, 2, "|cbw|"},
        {{0x99}, 1, "|cdq|"},
        {{0x66, 0x99}, 2, "|cwd|"},
        {{0xA5}, 1, "|movsd|"},
        {{0x66, 0xA5}, 2, "|movsw|"},
        {{0x60}, 1, "|pushad|"},
        {{0x66, 0x60}, 2, "|pusha|"},
        {{0x90}, 1, "|nop|"},
        {{0xC3}, 1, "|ret|"},
        {{0xC2, 0x08, 0x00}, 3, "|ret|0x0008"},
        {{0xCC}, 1, "|int|3"},
        {{0xC8, 0x10, 0x00, 0x01}, 4, "|enter|0x0010,0x01"},
        {{0xD1, 0xE0}, 2, "|shl|eax,1"},
        {{0xF7, 0xC1, 0x78, 0x56, 0x34, 0x12}, 6, "|test|ecx,0x12345678"},
        {{0x66, 0xF7, 0xC1, 0x34, 0x12}, 5, "|test|cx,0x1234"},
        {{0xF6, 0xC1, 0x80}, 3, "|test|cl,0x80"},
        {{0xFF, 0x30}, 2, "|push|dword ptr [eax]"},
        {{0x8B, 0x04, 0x48}, 3, "|mov|eax,[eax+ecx*2]"},
        {{0x8B, 0x44, 0x24, 0x04}, 4, "|mov|eax,[esp+0x04]"},
        {{0x8B, 0x04, 0x8D, 0x00, 0x10, 0x40, 0x00}, 7, "|mov|eax,[ecx*4+0x401000]"},
        {{0x8B, 0x44, 0x05, 0xF0}, 4, "|mov|eax,[ebp+eax-0x10]"},
        {{0x8B, 0x04, 0x25, 0x00, 0x10, 0x00, 0x00}, 7, "|mov|eax,[+0x1000]"},
        {{0x8B, 0x44, 0x25, 0x10}, 4, "|mov|eax,[ebp+0x10]"},
        {{0x8B, 0x05, 0x00, 0x10, 0x40, 0x00}, 6, "|mov|eax,[0x00401000]"},
        {{0x8B, 0x80, 0x00, 0x01, 0x00, 0x00}, 6, "|mov|eax,[eax+0x00000100]"},
        {{0x64, 0xA1, 0x00, 0x00, 0x00, 0x00}, 6, "|mov|eax, fs:[0x00000000]"},
        {{0x64, 0x8B, 0x00}, 3, "|mov|eax,fs:[eax]"},
        {{0x3E, 0x8B, 0x45, 0x08}, 4, "|mov|eax,[ebp+0x08]"},
        {{0x64, 0x8B, 0xC0}, 3, "|mov|eax,fs:eax"},
        {{0x67, 0x8B, 0x00}, 3, "|mov|eax,[bx+si]"},
        {{0x67, 0x8B, 0x46, 0x02}, 4, "|mov|eax,ss:[bp+0x02]"},
        {{0x67, 0x8B, 0x06, 0x34, 0x12}, 5, "|mov|eax,[0x1234]"},
        {{0xDD, 0x45, 0x08}, 3, "|fld|qword ptr ss:[ebp+0x08]"},
        {{0xD8, 0xC1}, 2, "|fadd|st(1)"},
        {{0xDC, 0xC1}, 2, "|fadd|st(1)"},
        {{0xD9, 0xE8}, 2, "|fld1|"},
        {{0xDF, 0xE0}, 2, "|fnstsw|ax"},
        {{0x0F, 0x0F, 0xC1, 0xB4}, 4, "|pfmul|mm0,mm1"},
        {{0x0F, 0x01, 0xC8}, 3, "|monitor|"},
        {{0x0F, 0x01, 0xF9}, 3, "|rdtscp|"},
        {{0x0F, 0xAE, 0xF8}, 3, "|sfence|"},
        {{0x0F, 0xAE, 0x38}, 3, "|clflush|byte ptr [eax]"},
        {{0xF3, 0x0F, 0xB8, 0xC1}, 4, "|popcnt|eax,ecx"},
        {{0xF2, 0x0F, 0x38, 0xF1, 0xC1}, 5, "|crc32|eax,ecx"},
        {{0x0F, 0x38, 0x00, 0xC1}, 4, "|pshufb|mm0,mm1"},
        {{0x66, 0x0F, 0x38, 0x00, 0xC1}, 5, "|pshufb|xmm0,xmm1"},
        {{0x66, 0x0F, 0x73, 0xF9, 0x04}, 5, "|pslldq|xmm1,0x04"},
        {{0x0F, 0x71, 0xD1, 0x04}, 4, "|psrlw|mm1,0x04"},
        {{0xF2, 0x0F, 0x10, 0x45, 0x08}, 5, "|movsd|xmm0,qword ptr ss:[ebp+0x08]"},
        {{0x0F, 0x11, 0x08}, 3, "|movups|dqword ptr [eax],xmm1"},
        {{0x0F, 0x20, 0xC0}, 3, "|mov|eax,cr0"},
        {{0x8C, 0xD8}, 2, "|mov|ax,ds"},
        {{0x0F, 0x24, 0xD8}, 3, "|mov|eax,tr3"},
        {{0x0F, 0x26, 0xF9}, 3, "|mov|tr7,ecx"},
        {{0x0F, 0xB6, 0xC1}, 3, "|movzx|eax,cl"},
        {{0x0F, 0x1F, 0x44, 0x00, 0x00}, 5, "|nop|dword ptr [eax+eax+0x00]"},
    };
    for (const TextCase& c : cases) {
        FakeProcess p;
        const std::string got = p.line(0x1000, c.bytes);
        EXPECT_EQ(c.text, got);
        EXPECT_EQ(c.length, p.inst.GetLength()) << c.text;
        EXPECT_EQ(IS_Decoded, p.inst.GetState()) << c.text;
    }
}

TEST(X86DecodeText, InvalidBytesGiveOneByteDbLine) {
    const std::vector<std::vector<uint8_t>> invalid = {
        {0xD6}, {0xF1}, {0x0F, 0x04}, {0x0F, 0xFF}, {0x0F, 0x0F, 0xC1, 0x00}, {0xFE, 0x10}, {0x66, 0xD6}};
    for (const auto& b : invalid) {
        FakeProcess p;
        const std::string got = p.line(0x1000, b);
        EXPECT_EQ(IS_Failed, p.inst.GetState());
        EXPECT_EQ(1u, p.inst.GetLength());
        char expect[32];
        std::snprintf(expect, sizeof expect, "|db 0x%02x|", b[0]);
        EXPECT_EQ(expect, got);
    }
    FakeProcess p;
    EXPECT_EQ(0u, p.inst.Decode(ProcAddr::flat(0x5000)));  // unmapped
    EXPECT_EQ(IS_Unknown, p.inst.GetState());
    EXPECT_EQ("||", p.text());
}

TEST(X86DecodeText, TellingRowAttributes) {
    EXPECT_EQ(0xC0u, kOneByte[0x00].attrs);
    EXPECT_EQ(0x08u, kOneByte[0x04].attrs);
    EXPECT_EQ(0x00010901u, kOneByte[0x70].attrs);
    EXPECT_EQ(0xC8u, kOneByte[0x80].attrs);
    EXPECT_EQ(0x00021114u, kOneByte[0x9A].attrs);
    EXPECT_EQ(0x03u, kOneByte[0xA0].attrs);
    EXPECT_EQ(0x00002210u, kOneByte[0xC2].attrs);
    EXPECT_EQ(0x00002200u, kOneByte[0xC3].attrs);
    EXPECT_EQ(0x00030901u, kOneByte[0xE0].attrs);
    EXPECT_EQ(0x00030901u, kOneByte[0xE2].attrs);
    EXPECT_EQ(0x00021104u, kOneByte[0xE8].attrs);
    EXPECT_EQ(0x00000504u, kOneByte[0xE9].attrs);
    EXPECT_EQ(0x00000514u, kOneByte[0xEA].attrs);
    EXPECT_EQ(0x00000501u, kOneByte[0xEB].attrs);
    EXPECT_EQ(0x00010904u, kTwoByte[0x85].attrs);
    EXPECT_EQ(uint32_t(RK_Prefix), kOneByte[0x26].kind);
    EXPECT_EQ(1u, kOneByte[0x26].args[1]);
    EXPECT_EQ(0x40u, kOneByte[0x66].args[1]);
    EXPECT_EQ(0x80u, kOneByte[0x67].args[1]);
    EXPECT_EQ(0x18u, kOneByte[0xF3].args[1]);
    EXPECT_EQ(uint32_t(RK_Invalid), kOneByte[0xD6].kind);
    EXPECT_EQ(uint32_t(RK_Invalid), kOneByte[0xF1].kind);
    int invalidTwo = 0;
    for (const auto& r : kTwoByte) invalidTwo += r.kind == RK_Invalid;
    EXPECT_EQ(29, invalidTwo);
    // string instructions
    for (uint8_t b : {0x6C, 0x6D, 0x6E, 0x6F, 0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF})
        EXPECT_TRUE(kOneByte[b].attrs & kAttrString) << int(b);
}

TEST(X86DecodeText, RelativeTargetsFullAndShortForms) {
    FakeProcess p;
    EXPECT_EQ("|call|0x00001015", p.line(0x1000, {0xE8, 0x10, 0x00, 0x00, 0x00}));
    char s[64];
    p.inst.GetArgString(0, s, sizeof s);
    EXPECT_STREQ("+0x00000010", s);
    EXPECT_EQ(0x1015u, p.inst.GetXfrAddress().off);
    EXPECT_TRUE(p.inst.IsCallLike());
    EXPECT_FALSE(p.inst.IsConditional());

    EXPECT_EQ("|jnz|0x00000ffe", p.line(0x1000, {0x75, 0xFC}));
    p.inst.GetArgString(0, s, sizeof s);
    EXPECT_STREQ("-0x04", s);
    EXPECT_TRUE(p.inst.IsConditional());

    EXPECT_EQ("|jmp|0x00001006", p.line(0x1000, {0x66, 0xE9, 0x02, 0x00}));  // rel16
    EXPECT_EQ(4u, p.inst.GetLength());
    p.inst.GetArgString(0, s, sizeof s);
    EXPECT_STREQ("+0x0002", s);

    p.name(0x1015, "Unit.Proc");
    EXPECT_EQ("|call|Unit.Proc", p.line(0x1000, {0xE8, 0x10, 0x00, 0x00, 0x00}));
}

TEST(X86DecodeText, FarPointerTargets) {
    FakeProcess p;
    EXPECT_EQ("|jmp|0x001b:00401000", p.line(0x1000, {0xEA, 0x00, 0x10, 0x40, 0x00, 0x1B, 0x00}));
    EXPECT_EQ(7u, p.inst.GetLength());
    ProcAddr t = p.inst.GetXfrAddress();
    EXPECT_EQ(AF_1632, t.frm);
    EXPECT_EQ(0x1Bu, t.seg);
    EXPECT_EQ(0x401000u, t.off);
    EXPECT_EQ("|call|0x0008:1234", p.line(0x1000, {0x66, 0x9A, 0x34, 0x12, 0x08, 0x00}));
    EXPECT_EQ(AF_1616, p.inst.GetXfrAddress().frm);
}

TEST(X86DecodeText, HexPrefixAndSymbolsFromCallbacks) {
    FakeProcess p;
    p.setHexPrefix("$");
    EXPECT_EQ("|mov|eax,ss:[ebp-$08]", p.line(0x1000, {0x8B, 0x45, 0xF8}));
    p.setHexPrefix(nullptr);
    p.name(0x00402000, "GlobalVar");
    EXPECT_EQ("|mov|eax,[GlobalVar]", p.line(0x1000, {0x8B, 0x05, 0x00, 0x20, 0x40, 0x00}));
    EXPECT_EQ("|mov|eax,[GlobalVar]", p.line(0x1000, {0xA1, 0x00, 0x20, 0x40, 0x00}));
    EXPECT_EQ("|mov|eax,[esi+GlobalVar]", p.line(0x1000, {0x8B, 0x86, 0x00, 0x20, 0x40, 0x00}));
    EXPECT_EQ("|mov|eax,[ecx*4+GlobalVar]", p.line(0x1000, {0x8B, 0x04, 0x8D, 0x00, 0x20, 0x40, 0x00}));
}

TEST(X86DecodeText, TextsAreTruncatedAndTerminated) {
    FakeProcess p;
    p.line(0x1000, {0x8B, 0x45, 0xF8});
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    p.inst.GetArguments(buf, 5);
    EXPECT_STREQ("eax,", buf);
    EXPECT_EQ('x', buf[5]);
    p.inst.GetMnemonic(buf, 2);
    EXPECT_STREQ("m", buf);
    p.inst.GetArguments(buf, 0);  // nothing written
    EXPECT_EQ('m', buf[0]);
}

TEST(X86DecodeText, PartBoundaries) {
    FakeProcess p;
    p.line(0x1000, {0x66, 0xC7, 0x44, 0x24, 0x08, 0x34, 0x12});
    EXPECT_EQ(7u, p.inst.GetLength());
    EXPECT_EQ(1, p.inst.PartEnd(OP_Prefixes));
    EXPECT_EQ(4, p.inst.PartEnd(OP_Opcode));
    EXPECT_EQ(5, p.inst.PartEnd(OP_Displacement));
    EXPECT_EQ(7, p.inst.PartEnd(OP_Immediate));
    p.line(0x1000, {0x66, 0x0F, 0x6F, 0xC1});  // 66 taken into the opcode
    EXPECT_EQ(0, p.inst.PartEnd(OP_Prefixes));
    EXPECT_EQ(0x66, p.inst.Opcode()[0]);
    EXPECT_EQ(0, p.inst.Prefixes());
}

int g_asserts = 0;
void countAssert(const char*, const char*, int) { ++g_asserts; }

TEST(X86DecodeText, ArgValueIsNotSupported) {
    setAssertHandler(countAssert);
    g_asserts = 0;
    FakeProcess p;
    p.line(0x1000, {0x8B, 0x45, 0xF8});
    uint32_t v = 7;
    EXPECT_EQ(0u, p.inst.GetArgValue(0, v));
    EXPECT_EQ(1, g_asserts);
    setAssertHandler(nullptr);
}

TEST(X86DecodeText, MemoryOperands) {
    FakeProcess p;
    p.setReg(Reg_EBP, 0x2000);
    p.setReg(Reg_ECX, 3);
    p.setReg(Reg_ESI, 0x100);
    struct Case {
        std::vector<uint8_t> bytes;
        bool found;
        uint32_t addr, size;
    } cases[] = {
        {{0x8B, 0x45, 0xF8}, true, 0x1FF8, 4},
        {{0x66, 0x8B, 0x45, 0xF8}, true, 0x1FF8, 2},
        {{0x8A, 0x04, 0x8E}, true, 0x10C, 1},
        {{0xDD, 0x45, 0x08}, true, 0x2008, 8},
        {{0xDB, 0x6D, 0x00}, true, 0x2000, 10},
        {{0x0F, 0x28, 0x06}, true, 0x100, 16},
        {{0xA1, 0x00, 0x30, 0x40, 0x00}, true, 0x403000, 4},
        {{0xA2, 0x00, 0x30, 0x40, 0x00}, true, 0x403000, 1},
        {{0x89, 0xC8}, false, 0, 0},
        {{0xC3}, false, 0, 0},
    };
    for (const Case& c : cases) {
        p.line(0x1000, c.bytes);
        ProcAddr a;
        uint32_t size = 0;
        EXPECT_EQ(c.found, p.inst.GetMemoryOperand(a, size)) << p.text();
        if (c.found) {
            EXPECT_EQ(c.addr, a.pointer()) << p.text();
            EXPECT_EQ(c.size, size) << p.text();
        }
    }
}

TEST(X86DecodeText, SixteenBitCodeAddress) {
    FakeProcess p;
    // a 16:16 address decodes with 16-bit operands and addressing
    p.map(0x00100010, {0x8B, 0x46, 0x02, 0xB8, 0x34, 0x12});
    p.inst.Decode(ProcAddr(0x0010, 0x0010, AF_1616));
    EXPECT_EQ("|mov|ax,ss:[bp+0x02]", p.text());
    p.inst.Decode(ProcAddr(0x0013, 0x0010, AF_1616));
    EXPECT_EQ("|mov|ax,0x1234", p.text());
    EXPECT_EQ(3u, p.inst.GetLength());
}

}  // namespace
