#include <gtest/gtest.h>

#include "mem_disasm.h"

using x64test::line;

struct LineCase {
    const char* bytes;
    const char* text;
};

// The formatter's reference lines, character for character.
TEST(Text, ReferenceLines) {
    const LineCase cases[] = {
        {"48 89 E5", "mov rbp,rsp"},
        {"55", "push rbp"},
        {"41 57", "push r15"},
        {"C3", "ret"},
        {"48 83 EC 28", "sub rsp,0x28"},
        {"48 83 C4 F8", "add rsp,-0x08"},
        {"B8 01 00 00 00", "mov eax,0x00000001"},
        {"48 C7 C0 01 00 00 00", "mov rax,0x0000000000000001"},
        {"0F B6 03", "movzx eax,byte ptr [rbx]"},
        {"F3 A4", "rep movsb"},
        {"48 A5", "movsq"},
        {"98", "cwde"},
        {"66 98", "cbw"},
        {"48 0F C7 0E", "cmpxchg16b dqword ptr [rsi]"},
        {"0F C7 0E", "cmpxchg8b qword ptr [rsi]"},
        {"66 0F 6F C1", "movdqa xmm0,xmm1"},
        {"65 48 8B 04 25 30 00 00 00", "mov rax, gs:[0x0030]"},
        {"D9 D8", "db 0xd9 0xd8"},
        {"48 8B 45 F8", "mov rax,[rbp-0x08]"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(line(c.bytes), c.text) << c.bytes;
}

TEST(Text, ProcessHexPrefix) {
    EXPECT_EQ(line("48 8B 45 F8", "$"), "mov rax,[rbp-$08]");
    EXPECT_EQ(line("D9 D8", "$"), "db $d9 $d8");
}

TEST(Text, SingleMemoryOperandCarriesItsSize) {
    EXPECT_EQ(line("FF 05 10 00 00 00"), "inc dword ptr [rel 0x00000010]");
    EXPECT_EQ(line("48 FF 00"), "inc qword ptr [rax]");
    EXPECT_EQ(line("83 00 01"), "add dword ptr [rax],0x01");
    EXPECT_EQ(line("88 00"), "mov [rax],al");
}

TEST(Text, MemoryForms) {
    EXPECT_EQ(line("48 8B 44 C8 10"), "mov rax,[rax+rcx*8+0x10]");
    EXPECT_EQ(line("8B 80 00 01 00 00"), "mov eax,[rax+0x00000100]");
    EXPECT_EQ(line("26 8B 00"), "mov eax,es:[rax]");
    EXPECT_EQ(line("64 8B 04 25 30 00 00 00"), "mov eax, fs:[0x0030]");
    EXPECT_EQ(line("8B 04 8D 00 10 00 00"), "mov eax,[rcx*4+0x1000]");
    EXPECT_EQ(line("43 8B 44 25 08"), "mov eax,[r13+r12+0x08]");
    EXPECT_EQ(line("8B 44 24 F8"), "mov eax,[rsp-0x08]");
    EXPECT_EQ(line("67 8B 00"), "mov eax,[eax]");
    EXPECT_EQ(line("0F 10 00"), "movups xmm0,dqword ptr [rax]");
    EXPECT_EQ(line("44 0F 28 C8"), "movaps xmm9,xmm0");
    EXPECT_EQ(line("C5 FC 10 00"), "vmovups ymm0,qqword ptr [rax]");
    EXPECT_EQ(line("DB 28"), "fld tbyte ptr [rax]");
    EXPECT_EQ(line("D9 00"), "fld dword ptr [rax]");
}

TEST(Text, RelativeTargetsAndSymbols) {
    using x64test::MemDisasm;
    MemDisasm d;
    d.place(0x401000, x64test::hex("E8 FB 0F 00 00 EB FE"));
    char buf[128];
    d.GetDisassemblyAt(x64::ProcAddr(0x401000), buf, sizeof buf);
    EXPECT_STREQ(buf, "call 0x0000000000402000");
    EXPECT_STREQ(d.GetArgString(0, buf, sizeof buf), "+0x00000ffb");
    d.GetDisassemblyAt(x64::ProcAddr(0x401005), buf, sizeof buf);
    EXPECT_STREQ(buf, "jmp 0x0000000000401005");
    EXPECT_STREQ(d.GetArgString(0, buf, sizeof buf), "-0x02");
    d.name(0x402000, "System.@HandleFinally");
    d.GetDisassemblyAt(x64::ProcAddr(0x401000), buf, sizeof buf);
    EXPECT_STREQ(buf, "call System.@HandleFinally");
    EXPECT_STREQ(d.GetArgString(0, buf, sizeof buf), "System.@HandleFinally");
}

TEST(Text, PrefixMnemonicAndOperandColumns) {
    using x64test::MemDisasm;
    MemDisasm d;
    d.place(0x1000, x64test::hex("F3 48 AB"));
    char p[64], m[64], a[64];
    d.DecodeInstruction(x64::ProcAddr(0x1000));
    EXPECT_STREQ(d.GetPrefix(p, sizeof p), "rep");
    EXPECT_STREQ(d.GetMnemonic(m, sizeof m), "stosq");
    EXPECT_STREQ(d.GetArguments(a, sizeof a), "");
    // texts are cut to the caller's capacity and stay terminated
    d.place(0x2000, x64test::hex("48 B8 88 77 66 55 44 33 22 11"));
    d.DecodeInstruction(x64::ProcAddr(0x2000));
    EXPECT_STREQ(d.GetArguments(a, 8), "rax,0x1");
    EXPECT_STREQ(d.GetMnemonic(m, 3), "mo");
    EXPECT_EQ(line("F2 0F 38 F1 C8"), "crc32 ecx,eax");
    EXPECT_EQ(line("F3 0F B8 C1"), "popcnt eax,ecx");
}

struct MnemonicCase {
    const char* bytes;
    const char* text;
};

// The marker patterns of the mnemonic table.
TEST(Text, MnemonicPatterns) {
    const MnemonicCase cases[] = {
        {"48 98", "cdqe"},
        {"66 99", "cwd"},
        {"99", "cdq"},
        {"E3 00", "jrcxz 0x0000000000401002"},
        {"67 E3 00", "jecxz 0x0000000000401003"},
        {"66 A7", "cmpsw"},
        {"A7", "cmpsd"},
        {"48 AF", "scasq"},
        {"66 AD", "lodsw"},
        {"6D", "insd"},
        {"48 6F", "outsd"},
        {"9C", "pushfq"},
        {"66 9D", "popfw"},
        {"0F 3A 22 C0 01", "pinsrd xmm0,eax,0x01"},
        {"66 48 0F 3A 22 C0 01", "pinsrq xmm0,rax,0x01"},
        {"F2 0F 5A C1", "cvtsd2ss xmm0,xmm1"},
        {"0F 18 08", "prefetcht0 byte ptr [rax]"},
        {"66 0F 3A 15 C0 01", "pextrw eax,xmm0,0x01"},
    };
    for (const MnemonicCase& c : cases) EXPECT_EQ(line(c.bytes), c.text) << c.bytes;
}

TEST(Text, AddressSizeRelativeForm) {
    // 67 with mod 0, r/m 5 is still relative to the next instruction in 64-bit mode
    EXPECT_EQ(line("67 8B 05 10 00 00 00"), "mov eax,[rel 0x00000010]");
    x64test::MemDisasm d;
    d.place(0x1000, x64test::hex("67 8B 05 10 00 00 00"));
    d.DecodeInstruction(x64::ProcAddr(0x1000));
    x64::ProcAddr a;
    int width;
    ASSERT_EQ(d.GetMemoryOperand(a, width), 1);
    EXPECT_EQ(a.off, 0x1017u);
}

TEST(Text, SymbolNamesInMemoryOperands) {
    using x64test::MemDisasm;
    MemDisasm d;
    d.name(0x403000, "Unit1.Counter");
    d.place(0x1000, x64test::hex("8B 80 00 30 40 00"));           // mov eax,[rax+0x403000]
    d.place(0x2000, x64test::hex("8B 04 85 00 30 40 00"));        // mov eax,[rax*4+0x403000]
    d.place(0x3000, x64test::hex("A1 00 30 40 00 00 00 00 00"));  // mov eax,moffs
    char buf[128];
    EXPECT_STREQ(d.GetDisassemblyAt(x64::ProcAddr(0x1000), buf, sizeof buf), "mov eax,[rax+Unit1.Counter]");
    EXPECT_STREQ(d.GetDisassemblyAt(x64::ProcAddr(0x2000), buf, sizeof buf), "mov eax,[rax*4+Unit1.Counter]");
    EXPECT_STREQ(d.GetDisassemblyAt(x64::ProcAddr(0x3000), buf, sizeof buf), "mov eax,[Unit1.Counter]");
}
