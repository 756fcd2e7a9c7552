// Instructions decoded into the listing's text: each row's bytes make one whole instruction, so its
// line must be exactly that text and span every byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_reader.h"

namespace {

// kListingDisasmMode is 0x60000; taking out kDisasmMode32, 0x20000, leaves this. Under it 98 must
// read cbw, where the default mode gives cwde.
constexpr std::uint32_t k16 = 0x40000;  // the mode word without the 32-bit bit

// Rows are filled by position, so one that sets fixups or a label must spell out the mode first.
// Fixup keys count from the first byte of the instruction: 1 is the field after a lone opcode
// byte, 2 the field after an opcode and a ModR/M byte.
struct Row {
    std::vector<std::uint8_t> bytes;
    std::string text;
    std::uint32_t mode = kListingDisasmMode;
    std::map<std::int32_t, std::string> fixups = {};
    std::string label = "";
};

void ExpectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        std::string hex;
        // The cast makes each byte print as a number, not a character; it is decimal, so 8B shows
        // as 139 in a failure message.
        for (std::uint8_t b : row.bytes) hex += ::testing::PrintToString(static_cast<int>(b)) + " ";
        TestCode code{row.bytes, row.fixups, row.label};
        // Bytes after the instruction must not be taken into it.
        code.bytes.insert(code.bytes.end(), {0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
        // Each row is served afresh, so a label or fixup left unused by one row cannot leak into
        // the next.
        DecodedLine line = DecodeOne(code, row.mode);
        EXPECT_EQ(line.text, row.text) << hex;
        // Compared with the row's own bytes, without the six bytes of padding: a decoder that
        // takes one byte too many still reads a valid 90, and only this length shows it.
        EXPECT_EQ(line.length, static_cast<std::int32_t>(row.bytes.size())) << hex << row.text;
    }
}

// Operand rows cover the special cases of the ModR/M and SIB bytes. In 8B 44 8B 08 the SIB byte 8B
// splits into scale 2, index 1 and base 3, giving ebx+4*ecx, and the last byte adds 8. SIB 24 has
// index 4, which means no index, so only esp is left. SIB CD under mod 0 has base 5, which means a
// 32-bit displacement in place of a base register. A zero displacement that is encoded stays
// visible, as in [eax+0].
TEST(DecodedRows, IntegerInstructionsAndTheirOperands) {
    // Prefix rows fix how prefixes combine: a second 66 undoes the first, the later of two segment
    // overrides wins, and an override on an instruction with no memory operand prints nothing. A
    // 66 also shortens immediates, so 66 68 takes two bytes where 68 takes four. Near calls print
    // the raw displacement, FB FF FF FF as -5, not a target address. The far call stores its
    // offset before its selector but prints the selector first.
    ExpectRows({
        {{0x55}, "push      ebp"},
        {{0x8B, 0xEC}, "mov       ebp,esp"},
        {{0x83, 0xEC, 0x10}, "sub       esp,16"},
        {{0x83, 0xC0, 0xFF}, "add       eax,-1"},
        {{0x8B, 0x45, 0xF8}, "mov       eax,dword ptr [ebp-8]"},
        {{0x8B, 0x44, 0x8B, 0x08}, "mov       eax,dword ptr [ebx+4*ecx+8]"},
        {{0x8B, 0x04, 0x24}, "mov       eax,dword ptr [esp]"},
        {{0x8B, 0x04, 0x0C}, "mov       eax,dword ptr [esp+ecx]"},
        {{0x8B, 0x04, 0xCD, 0x10, 0, 0, 0}, "mov       eax,dword ptr [16+8*ecx]"},
        {{0x8B, 0x40, 0x00}, "mov       eax,dword ptr [eax+0]"},
        {{0x8B, 0x80, 0x00, 0x00, 0x00, 0x80}, "mov       eax,dword ptr [eax-2147483648]"},
        {{0x0F, 0xB6, 0x03}, "movzx     eax,byte ptr [ebx]"},
        {{0x0F, 0xBF, 0xC1}, "movsx     eax,cx"},
        {{0x64, 0x8B, 0x05, 0, 0, 0, 0}, "mov       eax,dword ptr fs:[0]"},
        {{0x2E, 0x64, 0x8B, 0x00}, "mov       eax,dword ptr fs:[eax]"},
        {{0x26, 0x90}, "nop"},
        {{0x66, 0x89, 0x08}, "mov       word ptr [eax],cx"},
        {{0x66, 0x66, 0x89, 0x08}, "mov       dword ptr [eax],ecx"},
        {{0x88, 0x08}, "mov       byte ptr [eax],cl"},
        {{0xA5}, "movsd"},
        {{0x66, 0xA5}, "movsw"},
        {{0x60}, "pusha "},
        {{0x9C}, "pushf "},
        {{0x06}, "push      es"},
        {{0x0F, 0xA1}, "pop       fs"},
        {{0xF3, 0xA5}, "rep   movsd"},
        {{0xF2, 0xAE}, "repnz scasb"},
        {{0xF0, 0x0F, 0xC1, 0x08}, "lock  xadd      dword ptr [eax],ecx"},
        {{0x98}, "cwde"},
        {{0x99}, "cdq"},
        {{0x66, 0x98}, "cbw"},
        {{0x98}, "cbw", k16},
        {{0x99}, "cwd", k16},
        {{0x0F, 0x20, 0xC0}, "mov       eax,cr0"},
        {{0x0F, 0x22, 0xD8}, "mov       cr3,eax"},
        {{0x0F, 0x21, 0xC1}, "mov       ecx,dr0"},
        {{0x0F, 0x24, 0xC0}, "mov       eax,tr0"},
        {{0x0F, 0x26, 0xC0}, "mov       tr0,eax"},
        {{0x67, 0x8B, 0x80, 0xFC, 0xFF}, "mov       eax,dword ptr [bx+si-4]"},
        {{0x67, 0x8B, 0x06, 0x34, 0x12}, "mov       eax,dword ptr [4660]"},
        {{0x8B, 0x46, 0x02}, "mov       ax,word ptr [bp+2]", k16},
        {{0x0F, 0xB2, 0x20}, "lss       esp,fword ptr [eax]"},
        {{0x66, 0xC4, 0x18}, "les       bx,dword ptr [eax]"},
        {{0x0F, 0xB0, 0x08}, "cmpxchg   byte ptr [eax],cl"},
        {{0x0F, 0xB1, 0x08}, "cmpxchg   dword ptr [eax],ecx"},
        {{0x0F, 0xBA, 0xE0, 0x05}, "bt        eax,5"},
        {{0x0F, 0xA4, 0xC8, 0x03}, "shld      eax,ecx,3"},
        {{0x0F, 0xAD, 0xC8}, "shrd      eax,ecx,cl"},
        {{0xFF, 0x15, 0x00, 0x10, 0x00, 0x00}, "call      dword ptr [4096]"},
        {{0xFF, 0x1D, 0x00, 0x10, 0x00, 0x00}, "call  far fword ptr [4096]"},
        {{0xFF, 0xE8}, "jmp far   eax"},
        {{0xC1, 0xE0, 0x04}, "shl       eax,4"},
        {{0xD1, 0xF8}, "sar       eax,1"},
        {{0xD3, 0xE8}, "shr       eax,cl"},
        {{0xF6, 0xC1, 0x80}, "test      cl,-128"},
        {{0xF7, 0xD8}, "neg       eax"},
        {{0xFE, 0x00}, "inc       byte ptr [eax]"},
        {{0xC7, 0x00, 0x01, 0x00, 0x00, 0x00}, "mov       dword ptr [eax],1"},
        {{0x66, 0xC7, 0x00, 0x01, 0x00}, "mov       word ptr [eax],1"},
        {{0xB8, 0x78, 0x56, 0x34, 0x12}, "mov       eax,305419896"},
        {{0xB1, 0xFF}, "mov       cl,-1"},
        {{0x3D, 0xFF, 0xFF, 0xFF, 0xFF}, "cmp       eax,-1"},
        {{0x69, 0xC0, 0xE8, 0x03, 0x00, 0x00}, "imul      eax,eax,1000"},
        {{0x6B, 0xC0, 0x0A}, "imul      eax,eax,10"},
        {{0x6A, 0xFE}, "push      -2"},
        {{0x68, 0x05, 0x00, 0x00, 0x00}, "push      5"},
        {{0x66, 0x68, 0x05, 0x00}, "push      5"},
        {{0x8C, 0xD8}, "mov       ax,ds"},
        {{0x8E, 0x18}, "mov       ds,word ptr [eax]"},
        {{0xA1, 0x00, 0x20, 0x00, 0x00}, "mov       eax,dword ptr [8192]"},
        {{0x64, 0xA2, 0x10, 0x00, 0x00, 0x00}, "mov       byte ptr fs:[16],al"},
        {{0x93}, "xchg      ebx,eax"},
        {{0xE8, 0xFB, 0xFF, 0xFF, 0xFF}, "call      -5"},
        {{0x0F, 0x84, 0x10, 0x00, 0x00, 0x00}, "je        16"},
        {{0x9A, 0x78, 0x56, 0x34, 0x12, 0x08, 0x00}, "call      8:305419896"},
        {{0xC8, 0x10, 0x00, 0x01}, "enter     16,1"},
        {{0xC2, 0x08, 0x00}, "ret       8"},
        {{0xC3}, "ret "},
        {{0xC9}, "leave "},
        {{0xCC}, "int       3"},
        {{0xCD, 0x21}, "int       33"},
        {{0xE4, 0x60}, "in        al,96"},
        {{0xE7, 0x60}, "out       96,ax"},
        {{0xED}, "in        ax,dx"},
        {{0x0F, 0xC8}, "bswap     eax"},
        {{0x0F, 0x94, 0xC0}, "sete      al"},
        {{0x0F, 0xAF, 0xC1}, "imul      eax,ecx"},
        {{0x0F, 0x01, 0x10}, "lgdt      dword ptr [eax]"},
        {{0x0F, 0xC7, 0x08}, "cmpxchg8b dword ptr [eax]"},
        {{0x0F, 0xAE, 0xF8}, "sfence    "},
        {{0x0F, 0x18, 0x00}, "prefetchnta dword ptr [eax]"},
        {{0x0F, 0x0D, 0x08}, "prefetchw dword ptr [eax]"},
        {{0xF3, 0x0F, 0xB8, 0xC1}, "popcnt    eax,ecx"},
    });
}

// The 2 in "$+2" is the length of a short branch, since its signed distance counts from the
// following instruction: EB FA is $+2-6, four bytes before the jump itself. The sign is printed
// even for zero. With a pending label the name comes first and the distance moves behind a space,
// a tab and "#"; with none, LabelServed answers null and the distance stands alone.
TEST(DecodedRows, BranchesNameTheirLabelOrTheirDistance) {
    ExpectRows({
        {{0x75, 0x0A}, "jne       _L5 \t# $+2+10", kListingDisasmMode, {}, "_L5"},
        {{0x75, 0x0A}, "jne       $+2+10"},
        {{0xEB, 0xFA}, "jmp       $+2-6"},
        {{0xE2, 0x00}, "loop      $+2+0"},
        {{0xE3, 0x80}, "jcxz      $+2-128"},
    });
}

// The value stored in a field is the addend to its name: 08 00 00 00 under Foo gives Foo+8, FC FF
// FF FF under Run gives Run-4, and zero leaves the bare name. Immediates take "offset " before the
// name, while addresses and call targets do not. The byte form of push must ignore a name even
// when a fixup starts at its field. In the last row the field at 2 holds 0x3000, so NameServed
// answers "00003000h", which must be recognised as no name and printed as 12288.
TEST(DecodedRows, FixupsNameTheirFieldWithTheAddend) {
    ExpectRows({
        {{0x68, 0x08, 0x00, 0x00, 0x00}, "push      offset Foo+8", kListingDisasmMode, {{1, "Foo"}}},
        {{0x68, 0x00, 0x00, 0x00, 0x00}, "push      offset Foo", kListingDisasmMode, {{1, "Foo"}}},
        {{0xA1, 0x04, 0x00, 0x00, 0x00}, "mov       eax,dword ptr [Bar+4]", kListingDisasmMode, {{1, "Bar"}}},
        {{0x8B, 0x80, 0xFC, 0xFF, 0xFF, 0xFF}, "mov       eax,dword ptr [eax+Tab-4]", kListingDisasmMode, {{2, "Tab"}}},
        {{0xC7, 0x00, 0x00, 0x00, 0x00, 0x00},
         "mov       dword ptr [eax],offset Vmt",
         kListingDisasmMode,
         {{2, "Vmt"}}},
        {{0xB0, 0x02}, "mov       al,offset Low+2", kListingDisasmMode, {{1, "Low"}}},
        {{0xE8, 0xFC, 0xFF, 0xFF, 0xFF}, "call      Run-4", kListingDisasmMode, {{1, "Run"}}},
        {{0x6A, 0x05}, "push      5", kListingDisasmMode, {{1, "Unasked"}}},
        // Where no fixup starts the listing answers the value's hexadecimal text: no name.
        {{0x8B, 0x0D, 0x00, 0x30, 0x00, 0x00}, "mov       ecx,dword ptr [12288]", kListingDisasmMode, {{0, "Other"}}},
    });
}

// A ModR/M byte below C0 selects a memory form, where the opcode and reg field together decide the
// operand size; from C0 up the whole byte selects a register form. D8 C1 therefore has st as
// destination and DC C2 has st(2). The text is compared exactly, so the wider gap after names such
// as fiadd and faddp is part of the expectation.
TEST(DecodedRows, X87FormsAndBlockSizes) {
    ExpectRows({
        {{0xD9, 0xE8}, "fld1"},
        {{0xDD, 0x45, 0xF8}, "fld       qword ptr [ebp-8]"},
        {{0xD9, 0x00}, "fld       dword ptr [eax]"},
        {{0xDB, 0x38}, "fstp      tbyte ptr [eax]"},
        {{0xDF, 0x20}, "fbld      tbyte ptr [eax]"},
        {{0xDF, 0x28}, "fild      qword ptr [eax]"},
        {{0xDE, 0x00}, "fiadd      word ptr [eax]"},
        {{0xDA, 0x08}, "fimul      dword ptr [eax]"},
        {{0xD9, 0x30}, "fstenv    0E-byte ptr [eax]"},
        {{0xDD, 0x30}, "fsave     5E-byte ptr [eax]"},
        {{0xD9, 0x38}, "fstcw     word ptr [eax]"},
        {{0xDF, 0xE0}, "fnstsw ax"},
        {{0xD8, 0xC1}, "fadd      st,st(1)"},
        {{0xD8, 0xD9}, "fcomp     st(1)"},
        {{0xDC, 0xC2}, "fadd      st(2),st"},
        {{0xDE, 0xC1}, "faddp      st(1),st"},
        {{0xDE, 0xD9}, "fcompp     "},
        {{0xDE, 0xD8}, "esc"},
        {{0xDD, 0xD8}, "fstp      st(0)"},
        {{0xD9, 0xC9}, "fxch      st(1)"},
        {{0xD9, 0xFF}, "fcos"},
        {{0xDA, 0xE9}, "fucompp"},
        {{0xDB, 0xE3}, "finit"},
    });
}

// A 3DNow! instruction keeps its selecting byte last, after ModR/M and any address bytes, yet its
// name is printed first: in 0F 0F C1 B4 the operands come from C1 and the name from B4. The shifts
// by an immediate choose their name by the reg field: D1 after 0F 71 has reg 2 and rm 1, hence
// psrlw mm1. E3 after 0F 73 has reg 4, which has no name there, but its immediate must still be
// consumed. 0F 12 is movhlps with a register source and movlps with a memory one.
TEST(DecodedRows, MmxSseAnd3dNowRegisters) {
    ExpectRows({
        {{0x0F, 0x0F, 0xC1, 0xB4}, "pfmul       mm0,mm1"},
        {{0x0F, 0x0F, 0x00, 0xB7}, "pmulhrw     mm0,dword ptr [eax]"},
        {{0x0F, 0x0F, 0xC1, 0x00}, "???         mm0,mm1"},
        {{0x0F, 0x6F, 0xC1}, "movq      mm0,mm1"},
        {{0x0F, 0x7E, 0xC8}, "movd      eax,mm1"},
        {{0x0F, 0xFE, 0x00}, "paddd     mm0,dword ptr [eax]"},
        {{0x66, 0x0F, 0xFE, 0xC1}, "paddd     ,"},
        {{0x0F, 0x70, 0xC1, 0x1B}, "pshufw    mm0,mm1,27"},
        {{0x0F, 0x71, 0xD1, 0x02}, "psrlw     mm1,2"},
        {{0x0F, 0x72, 0xE2, 0x03}, "psrad     mm2,3"},
        {{0x0F, 0x73, 0xF3, 0x04}, "psllq     mm3,4"},
        {{0x0F, 0x73, 0xE3, 0x04}, "???"},
        {{0x0F, 0x58, 0xC1}, "addps     xmm0,xmm1"},
        {{0x0F, 0x29, 0x08}, "movaps    dword ptr [eax],xmm1"},
        {{0x0F, 0x12, 0xC1}, "movhlps   xmm0,xmm1"},
        {{0x0F, 0x12, 0x00}, "movlps    xmm0,dword ptr [eax]"},
        {{0x0F, 0x16, 0xC1}, "movlhps   xmm0,xmm1"},
        {{0x0F, 0xC6, 0xC1, 0x44}, "shufps    xmm0,xmm1,68"},
        {{0x0F, 0x2A, 0xC1}, "cvtpi2ps  xmm0,mm1"},
        {{0x0F, 0x2D, 0xC1}, "cvtps2pi  mm0,xmm1"},
        {{0x0F, 0x50, 0xC1}, "movmskps  eax,xmm1"},
        {{0x0F, 0xD7, 0xC1}, "pmovmskb  eax,mm1"},
        {{0x0F, 0xC5, 0xC1, 0x02}, "pextrw    eax,mm1,2"},
        {{0x0F, 0xC4, 0xC1, 0x02}, "pinsrw    mm0,ecx,2"},
    });
}

// Length matters even without a name, because the next instruction is decoded from the position
// returned. F3 0F 10 44 24 08 must take all six bytes: ModR/M 44 calls for a SIB byte and an 8-bit
// displacement. 0F AE with reg 7 is sfence in register form only, so 3C 24 gives no name but still
// consumes its SIB byte. Some undefined group members, such as FF 38, keep their operand text
// after the question marks.
TEST(DecodedRows, UndefinedBytesTakeTheirOwnLengthAndNoMore) {
    ExpectRows({
        {{0xD6}, "DB        D6"},
        {{0xF1}, "DB        F1"},
        {{0x0F, 0x31}, "???"},
        {{0x0F, 0x0B}, "???"},
        // The undefined rows of the prefixed maps keep their ModR/M, address and immediate bytes.
        {{0xF2, 0x0F, 0x58, 0xC1}, "???"},
        {{0xF3, 0x0F, 0x10, 0x44, 0x24, 0x08}, "???"},
        {{0xF2, 0x0F, 0x70, 0xC1, 0x01}, "???"},
        {{0x0F, 0x44, 0xC1}, "???"},
        {{0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00}, "???"},
        {{0x0F, 0x38, 0x00, 0xC1}, "???"},
        {{0x0F, 0x3A, 0x0F, 0xC1, 0x08}, "???"},
        {{0x0F, 0x18, 0x20}, "???"},
        {{0x0F, 0xAE, 0x3C, 0x24}, "???"},
        {{0x0F, 0x0D, 0x10}, "???"},
        {{0xFF, 0x38}, "???       dword ptr [eax]"},
        {{0x0F, 0xBA, 0x00, 0x01}, "???       dword ptr [eax],1"},
    });
}

TEST(DecodedRows, ALongRunOfPrefixesStopsAtTheBuffersEnd) {
    TestCode code;
    // No padding follows the final 90, so a read beyond the instruction would be recorded as
    // stray.
    code.bytes.assign(400, 0xF0);
    code.bytes.push_back(0x90);
    ServeCode(code);
    // DecodeServed would supply 1024 bytes; the small buffer is passed directly to make the cut
    // easy to check.
    char text[32];
    DisasmPos next = DecodeInstructionLine(text, sizeof text, DisasmPos{kListingDisasmMode, 0}, TestReader());
    // The position must pass all 400 prefixes and the 90, although the text was full long before.
    EXPECT_EQ(next.offset, 401);
    // Each prefix writes six characters and 31 fit before the NUL: five whole ones make 30, and
    // one letter of the sixth remains.
    EXPECT_EQ(std::string(text), std::string("lock  lock  lock  lock  lock  l"));
    EXPECT_FALSE(ReadOutsideCode());
}

}  // namespace
