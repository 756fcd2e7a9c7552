#include <gtest/gtest.h>

#include "mem_disasm.h"

using x64test::line;

struct LineCase {
    const char* bytes;
    const char* text;
};

// The formatter's reference lines, character for character.
TEST(Text, ReferenceLines)
{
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
    for (const LineCase& c : cases)
        EXPECT_EQ(line(c.bytes), c.text) << c.bytes;
}

TEST(Text, ProcessHexPrefix)
{
    EXPECT_EQ(line("48 8B 45 F8", "$"), "mov rax,[rbp-$08]");
    EXPECT_EQ(line("D9 D8", "$"), "db $d9 $d8");
}
