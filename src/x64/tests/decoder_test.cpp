#include <gtest/gtest.h>

#include "mem_disasm.h"
#include "x64_tables.h"

using namespace x64;
using x64test::hex;
using x64test::MemDisasm;

namespace {

struct Decoded {
    MemDisasm d;
    InstDesc& i;
    explicit Decoded(const char* bytes, uint64_t base = 0x1000) : i(*d.inst) {
        d.place(base, hex(bytes));
        i.Decode(ProcAddr(base));
    }
    std::string text() {
        char buf[256];
        d.GetDisassemblyAt(i.Address(), buf, sizeof buf);
        return buf;
    }
};

}  // namespace

TEST(Decoder, RipRelativeMov) {
    Decoded x("48 8B 05 10 00 00 00");
    EXPECT_EQ(x.i.GetState(), IS_Decoded);
    EXPECT_EQ(x.i.GetLength(), 7);
    EXPECT_EQ(x.i.info.group, OG_MOV);
    EXPECT_EQ(x.i.info.args[0], AK_Gq);
    EXPECT_EQ(x.i.info.args[1], AK_Eq);
    EXPECT_EQ(ModRM_64[0][(x.i.ModRM & 7) + 8 * (x.i.ModRM >> 6)].form, EF_Dsp);
    EXPECT_EQ(x.i.displacement, 0x10);
    EXPECT_EQ(x.text(), "mov rax,[rel 0x00000010]");
}

struct IdentityCase {
    const char* bytes;
    OpGroup group;
    int length;
    int args;
    const char* text;
};

// Identity, length, operand count and line of the decoder's particular cases.
TEST(Decoder, Identities) {
    const IdentityCase cases[] = {
        {"90", OG_NOP, 1, 0, "nop"},
        {"41 90", OG_XCHG, 2, 2, "xchg eax,r8d"},
        {"49 90", OG_XCHG, 2, 2, "xchg rax,r8"},
        {"F3 90", OG_PAUSE, 2, 0, "pause"},
        {"66 0F 6F C1", OG_MOVDQA, 4, 2, "movdqa xmm0,xmm1"},
        {"0F 6F C1", OG_MOVQ, 3, 2, "movq mm0,mm1"},
        {"F2 0F 38 F1 C8", OG_CRC32, 5, 2, "crc32 ecx,eax"},
        {"F2 0F 38 F0 C8", OG_CRC32, 5, 2, "crc32 ecx,al"},
        {"0F 38 F0 08", OG_MOVBE, 4, 2, "movbe ecx,[rax]"},
        {"48 99", OG_CQO, 2, 0, "cqo"},
        {"99", OG_CWD, 1, 0, "cdq"},
        {"66 99", OG_CWD, 2, 0, "cwd"},
        {"48 63 C8", OG_MOVSXD, 3, 2, "movsxd rcx,eax"},
        {"0F 01 C8", OG_MONITOR, 3, 0, "monitor"},
        {"0F 01 C9", OG_MWAIT, 3, 0, "mwait"},
        {"0F 01 F8", OG_SWAPGS, 3, 0, "swapgs"},
        {"0F 01 F9", OG_RDTSCP, 3, 0, "rdtscp"},
        {"C5 F8 77", OG_VZEROUPPER, 3, 0, "vzeroupper"},
        {"C5 FC 77", OG_VZEROALL, 3, 0, "vzeroall"},
        {"0F 0F C1 B4", OG_PFMUL, 4, 2, "pfmul mm0,mm1"},
        {"0F 12 C1", OG_MOVHLPS, 3, 2, "movhlps xmm0,xmm1"},
        {"0F 16 C1", OG_MOVLHPS, 3, 2, "movlhps xmm0,xmm1"},
        {"0F 12 00", OG_MOVLPS, 3, 2, "movlps xmm0,qword ptr [rax]"},
        {"C5 F0 12 C2", OG_VMOVHLPS, 4, 3, "vmovhlps xmm0,xmm1,xmm2"},
        {"C4 E1 F9 6E C0", OG_VMOVQ, 5, 2, "vmovq xmm0,rax"},
        {"C5 F9 6E C0", OG_VMOVD, 4, 2, "vmovd xmm0,eax"},
        {"C5 FC 28 C1", OG_VMOVAPS, 4, 2, "vmovaps ymm0,ymm1"},
        {"66 0F 38 00 C1", OG_PSHUFB, 5, 2, "pshufb xmm0,xmm1"},
        {"0F 38 00 C1", OG_PSHUFB, 4, 2, "pshufb mm0,mm1"},
        {"66 48 0F 6E C0", OG_MOVD, 5, 2, "movq xmm0,rax"},
        {"66 0F 6E C0", OG_MOVD, 4, 2, "movd xmm0,eax"},
        {"F3 48 0F 2D C0", OG_CVTSS2SI, 5, 2, "cvtss2si rax,xmm0"},
        {"66 0F 73 D8 04", OG_PSRLDQ, 5, 2, "psrldq xmm0,0x04"},
        {"0F 71 D0 04", OG_PSRLW, 4, 2, "psrlw mm0,0x04"},
        {"F3 0F B8 C1", OG_POPCNT, 4, 2, "popcnt eax,ecx"},
        {"C8 10 00 02", OG_ENTER, 4, 2, "enter 0x0010,0x02"},
        {"E8 00 00 00 00", OG_CALL, 5, 1, "call 0x0000000000001005"},
        {"DD 1C 24", OG_FSTP, 3, 1, "fstp qword ptr [rsp]"},
        {"D8 C1", OG_FADD, 2, 2, "fadd st(1)"},
        {"D9 E8", OG_FLD1, 2, 0, "fld1"},
        {"DF E0", OG_FNSTSW, 2, 1, "fnstsw ax"},
        {"F7 C1 00 01 00 00", OG_TEST, 6, 2, "test ecx,0x00000100"},
        {"66 F7 C1 00 01", OG_TEST, 5, 2, "test cx,0x0100"},
        {"48 B8 88 77 66 55 44 33 22 11", OG_MOV, 10, 2, "mov rax,0x1122334455667788"},
        {"A1 00 10 00 00 00 00 00 00", OG_MOV, 9, 2, "mov eax,[qword 0x0000000000001000]"},
        {"40 88 E0", OG_MOV, 3, 2, "mov al,spl"},
        {"45 88 C8", OG_MOV, 3, 2, "mov r8b,r9b"},
        {"0F 20 C0", OG_MOV, 3, 2, "mov rax,cr0"},
        {"0F 22 5B", OG_MOV, 3, 2, "mov cr3,rbx"},  // the mod field is ignored: no displacement
    };
    for (const IdentityCase& c : cases) {
        Decoded x(c.bytes);
        EXPECT_EQ(x.i.GetState(), IS_Decoded) << c.bytes;
        EXPECT_EQ(x.i.info.group, c.group) << c.bytes;
        EXPECT_EQ(x.i.GetLength(), c.length) << c.bytes;
        EXPECT_EQ(x.i.GetNumArgs(), c.args) << c.bytes;
        EXPECT_EQ(x.text(), c.text) << c.bytes;
    }
}

TEST(Decoder, MandatoryPrefixesAreConsumed) {
    Decoded pause("F3 90");
    EXPECT_EQ(pause.i.prefixes, 0);
    Decoded movdqa("66 0F 6F C1");
    EXPECT_EQ(movdqa.i.prefixes & PF_OpSize, 0);
    Decoded crc("F2 0F 38 F1 C8");
    EXPECT_EQ(crc.i.info.args[1], AK_Ed);
    EXPECT_EQ(crc.i.prefixes & PF_RepMask, 0);
    Decoded rep("F3 A4");
    EXPECT_EQ(rep.i.prefixes & PF_RepMask, PF_Repz);
    EXPECT_EQ(rep.text(), "rep movsb");
    Decoded lock("F0 48 0F B1 0A");
    EXPECT_EQ(lock.text(), "lock cmpxchg [rdx],rcx");
}

struct FailCase {
    const char* bytes;
    int length;
};

// Undecodable bytes fail with the length counted so far, so a cursor can step over them.
TEST(Decoder, FailuresKeepTheirLength) {
    const FailCase cases[] = {
        {"06", 1},                    // invalid in 64-bit mode
        {"D9 D8", 2},                 // undefined x87 register form
        {"0F FF C0", 3},              // undefined two-byte opcode with its ModRM byte
        {"0F FF 05 01 02 03 04", 7},  // ... and its RIP-relative displacement
        {"0F 0F C1 00", 4},           // 3DNow! suffix not in the table
        {"C5 FB 10 C1", 1},           // VEX with an implied F2 prefix
        {"C4 E2 79 00 C1", 1},        // VEX map 0F 38
        {"C4 E7 79 00 C1", 1},        // VEX with an undefined map
        {"FE 10", 2},                 // undefined group row
        {"C6 C8 01", 3},              // undefined group row: the immediate still counts
        {"48 48 89 C0", 1},           // a second REX byte is not a prefix of the opcode
    };
    for (const FailCase& c : cases) {
        Decoded x(c.bytes);
        EXPECT_EQ(x.i.GetState(), IS_Failed) << c.bytes;
        EXPECT_EQ(x.i.GetLength(), c.length) << c.bytes;
        EXPECT_EQ(x.i.info.group, OG_None) << c.bytes;
        // a failed decode answers nothing
        EXPECT_EQ(x.i.GetNumArgs(), 0) << c.bytes;
        EXPECT_EQ(x.i.IsCallLike(), 0) << c.bytes;
        EXPECT_EQ(x.i.IsConditional(), 0) << c.bytes;
        EXPECT_FALSE(x.i.GetXfrAddress().isValid()) << c.bytes;
    }
}

TEST(Decoder, NothingReadable) {
    MemDisasm d;
    EXPECT_EQ(d.inst->Decode(ProcAddr(0x5000)), 0);
    EXPECT_EQ(d.inst->GetState(), IS_Unknown);
    char buf[16];
    EXPECT_STREQ(d.GetMnemonic(buf, sizeof buf), "");
    EXPECT_STREQ(d.GetArguments(buf, sizeof buf), "");
}

struct XfrCase {
    const char* bytes;
    XfrKind kind;
    int conditional;
    int callLike;
};

TEST(Decoder, TransferKinds) {
    const XfrCase cases[] = {
        {"E3 10", XK_Qd, 1, 0},
        {"E2 10", XK_Qd, 1, 1},
        {"E0 10", XK_Qd, 1, 1},
        {"74 10", XK_Qd, 1, 0},
        {"0F 84 10 00 00 00", XK_Qd, 1, 0},
        {"E8 10 00 00 00", XK_Cd, 0, 1},
        {"E9 10 00 00 00", XK_Jd, 0, 0},
        {"EB 10", XK_Jd, 0, 0},
        {"FF 15 10 00 00 00", XK_Ci, 0, 1},
        {"FF E0", XK_Ji, 0, 0},
        {"FF D0", XK_Ci, 0, 1},
        {"C3", XK_Ri, 0, 0},
        {"C2 08 00", XK_Ri, 0, 0},
        {"CC", XK_Cd, 0, 1},
        {"CD 2E", XK_Cd, 0, 1},
        {"90", XK_None, 0, 0},
    };
    for (const XfrCase& c : cases) {
        Decoded x(c.bytes);
        EXPECT_EQ(x.i.GetXfrKind(), c.kind) << c.bytes;
        EXPECT_EQ(x.i.IsConditional(), c.conditional) << c.bytes;
        EXPECT_EQ(x.i.IsCallLike(), c.callLike) << c.bytes;
    }
}

TEST(Decoder, TransferTargets) {
    // direct: next address + displacement
    EXPECT_EQ(Decoded("E8 FB FF FF FF").i.GetXfrAddress().off, 0x1000u);
    EXPECT_EQ(Decoded("EB FE").i.GetXfrAddress().off, 0x1000u);
    EXPECT_EQ(Decoded("66 E8 10 00").i.GetXfrAddress().off, 0x1014u);
    // call through the 8-byte pointer at a RIP-relative address
    Decoded call("FF 15 10 00 00 00");
    call.d.place(0x1016, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11});
    ProcAddr t = call.i.GetXfrAddress();
    EXPECT_EQ(t.form(), AF_64);
    EXPECT_EQ(t.off, 0x1122334455667788u);
    // through a register, and through memory addressed by registers
    Decoded jmpReg("41 FF E3");
    jmpReg.d.setReg(Reg_R11, 0xABCDEF);
    EXPECT_EQ(jmpReg.i.GetXfrAddress().off, 0xABCDEFu);
    Decoded jmpMem("FF 64 C8 08");  // jmp [rax+rcx*8+8]
    jmpMem.d.setReg(Reg_RAX, 0x2000);
    jmpMem.d.setReg(Reg_RCX, 2);
    jmpMem.d.place(0x2018, {0x00, 0x30, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(jmpMem.i.GetXfrAddress().off, 0x3000u);
    // returns have no target; an unreadable pointer gives none either
    EXPECT_FALSE(Decoded("C3").i.GetXfrAddress().isValid());
    EXPECT_FALSE(Decoded("FF 15 10 00 00 00").i.GetXfrAddress().isValid());
}

TEST(Decoder, MemoryOperand) {
    Decoded inc("FF 05 10 00 00 00");
    ProcAddr a;
    int width = 0;
    ASSERT_EQ(inc.i.GetMemoryOperand(a, width), 1);
    EXPECT_EQ(a.off, 0x1016u);
    EXPECT_EQ(width, 4);
    Decoded mov("48 8B 44 24 F8");  // mov rax,[rsp-8]
    mov.d.setReg(Reg_RSP, 0x8000);
    ASSERT_EQ(mov.i.GetMemoryOperand(a, width), 1);
    EXPECT_EQ(a.off, 0x7FF8u);
    EXPECT_EQ(width, 8);
    Decoded moffs("A2 00 20 00 00 00 00 00 00");
    ASSERT_EQ(moffs.i.GetMemoryOperand(a, width), 1);
    EXPECT_EQ(a.off, 0x2000u);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(Decoded("48 89 C8").i.GetMemoryOperand(a, width), 0);
}
