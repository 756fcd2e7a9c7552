// Snippets of the arithmetic, shift, multiply, divide, extension, conditional-move, exchange and
// bit-test instructions, and of the x87 and vector instructions that the emulator executes, are
// assembled here and by nasm from the same text, and both encodings run in the unicorn emulator
// from the same random registers (general, x87 and XMM), flags and memory: what they leave behind
// must agree.

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "assembler_recorder.h"
#include "instruction_matcher.h"

namespace {

using asm_recorder::recorded;

// Assembles each snippet twice, here and with nasm, and runs both encodings in one x86-64 emulator
// from an identical random start. EmulatorSnippets builds the general instructions as products of
// mnemonics and operands, and EmulatorVectorSnippets lists the x87 and vector ones. The test
// writes all nasm texts into one source file, cuts the flat binary back into snippets and hands
// each pair to Emulator::run. The resulting EmulatorState values are compared as a whole, so the
// bytes may differ as long as the effects agree. Code and data are mapped at these two addresses,
// far enough apart not to overlap.
constexpr std::uint64_t kEmulatorCode = 0x1000000, kEmulatorData = 0x200000;

// The order is part of the contract with the test, which fills EmulatorState::regs by index: 2 is
// RDX, 13 is RSI, 14 is RDI and 15 is RSP. The first kEmulatorGeneral entries receive random
// values, so a register that must hold a valid address belongs behind them.
const int kEmulatorRegisters[] = {UC_X86_REG_RAX, UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_RBX,
                                  UC_X86_REG_RBP, UC_X86_REG_R8,  UC_X86_REG_R9,  UC_X86_REG_R10,
                                  UC_X86_REG_R11, UC_X86_REG_R12, UC_X86_REG_R13, UC_X86_REG_R14,
                                  UC_X86_REG_R15, UC_X86_REG_RSI, UC_X86_REG_RDI, UC_X86_REG_RSP};
constexpr int kEmulatorGeneral = 13;  // RAX to R15 are random; RSI and RDI point into the data page

// Serves both as the start of a run and as its result. The defaulted comparison covers each field,
// so a new one takes part without further code, but run must then fill it. Registers are kept as
// raw bytes, which lets two equal NaN patterns compare equal, as floating-point values would not.
// In a start state fpsw, mxcsr and error have no effect, since run sets its own control and status
// values.
struct EmulatorState {
    std::uint64_t regs[16] = {};
    std::uint64_t flags = 0;
    std::uint8_t xmm[16][16] = {};
    std::uint8_t st[8][10] = {};  // the x87 registers, whose low 8 bytes are the MMX registers
    std::uint16_t fpsw = 0;
    std::uint32_t mxcsr = 0;
    std::vector<std::uint8_t> data;
    // Part of the comparison: when one encoding faults, the other has to stop with the same error.
    int error = UC_ERR_OK;
    bool operator==(const EmulatorState&) const = default;
};

// One engine for every run; each run's code goes to an address of its own, so that no code the
// engine translated before is run again.
class Emulator {
public:
    // A failed uc_open leaves a null handle, which ready() reports; run must not be called then.
    // Unicorn maps whole 4 KB pages, so the addresses and sizes here have to be multiples of
    // 0x1000.
    Emulator() {
        if (uc_open(UC_ARCH_X86, UC_MODE_64, &uc_) != UC_ERR_OK) uc_ = nullptr;
        if (!uc_) return;
        uc_mem_map(uc_, kEmulatorCode, kCodeSize, UC_PROT_ALL);
        uc_mem_map(uc_, kEmulatorData, 0x2000, UC_PROT_ALL);
    }
    ~Emulator() {
        if (uc_) uc_close(uc_);
    }
    // The destructor closes the handle, so a copy would close the same engine twice.
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    bool ready() const { return uc_ != nullptr; }

    // Loads the complete start state, executes the code and reads everything back. Nothing is
    // carried over from the run before, which lets two encodings be compared one after the other
    // on the same engine. The start data must fit into the 0x2000 bytes mapped for it, and the
    // code into its 32-byte slot.
    EmulatorState run(const std::vector<std::uint8_t>& code, const EmulatorState& start) {
        EmulatorState end;
        std::uint64_t at = kEmulatorCode + next_;
        // There are 0x100000 / 32 = 32768 slots before the first one is used again. The test makes
        // eight runs per snippet, so addresses would repeat only beyond 4096 snippets.
        next_ = (next_ + 32) % kCodeSize;
        uc_mem_write(uc_, at, code.data(), code.size());
        uc_mem_write(uc_, kEmulatorData, start.data.data(), start.data.size());
        for (int k = 0; k < 16; ++k) uc_reg_write(uc_, kEmulatorRegisters[k], &start.regs[k]);
        uc_reg_write(uc_, UC_X86_REG_RFLAGS, &start.flags);
        for (int k = 0; k < 16; ++k) uc_reg_write(uc_, UC_X86_REG_XMM0 + k, start.xmm[k]);
        // The x87 stack starts full with its top at register 0 for every run, whatever the run
        // before pushed or popped.
        std::uint16_t fpsw = 0, fpcw = 0x37F, fptag = 0;
        // With the status word zero the stack top is 0, so ST(k) and physical register k coincide
        // when the ten-byte values are written below.
        uc_reg_write(uc_, UC_X86_REG_FPSW, &fpsw);
        uc_reg_write(uc_, UC_X86_REG_FPCW, &fpcw);
        uc_reg_write(uc_, UC_X86_REG_FPTAG, &fptag);
        for (int k = 0; k < 8; ++k) uc_reg_write(uc_, UC_X86_REG_ST0 + k, start.st[k]);
        std::uint32_t mxcsr = 0x1F80;  // every exception masked, rounding to nearest
        uc_reg_write(uc_, UC_X86_REG_MXCSR, &mxcsr);
        // Execution stops on reaching the address behind the last byte, so leftovers in the slot
        // are not executed. The two zeros set no time limit and no instruction limit. The error is
        // stored and not asserted, because a division may fault and both encodings then have to
        // fault alike.
        end.error = uc_emu_start(uc_, at, at + code.size(), 0, 0);
        for (int k = 0; k < 16; ++k) uc_reg_read(uc_, kEmulatorRegisters[k], &end.regs[k]);
        uc_reg_read(uc_, UC_X86_REG_RFLAGS, &end.flags);
        for (int k = 0; k < 16; ++k) uc_reg_read(uc_, UC_X86_REG_XMM0 + k, end.xmm[k]);
        for (int k = 0; k < 8; ++k) uc_reg_read(uc_, UC_X86_REG_ST0 + k, end.st[k]);
        uc_reg_read(uc_, UC_X86_REG_FPSW, &end.fpsw);
        uc_reg_read(uc_, UC_X86_REG_MXCSR, &end.mxcsr);
        // The other RFLAGS bits are dropped before the comparison. Flags that an instruction
        // leaves undefined can stay in, since both encodings run on the same emulator.
        end.flags &= 0x8D5;  // CF, PF, AF, ZF, SF, OF
        // uc_mem_read writes into existing storage, so the vector needs its size first; taking it
        // from the start state also gives both results the same length.
        end.data.resize(start.data.size());
        uc_mem_read(uc_, kEmulatorData, end.data.data(), end.data.size());
        return end;
    }

private:
    // A multiple of 32, so that the slots stay aligned and the last one ends exactly at the end of
    // the mapping.
    static constexpr std::uint64_t kCodeSize = 0x100000;
    uc_engine* uc_ = nullptr;
    // Offset of the next free slot from kEmulatorCode.
    std::uint64_t next_ = 0;
};

// Builds the general snippets as text that both assemblers must accept, apart from the word ptr.
// That word has to be in lower case, because EmulatorNasmText removes no other spelling.
std::vector<std::string> EmulatorSnippets() {
    std::vector<std::string> s;
    const char* const alu[] = {"ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP", "TEST"};
    // Each pair is joined with all nine mnemonics, so a new one must be valid for every one of
    // them. The list mixes widths, registers that need a REX prefix (SPL, R9B, SIL) with AH, which
    // cannot be encoded together with one, and immediates that fit a sign-extended byte (5, -3)
    // with others that do not (1000, -1000). A hexadecimal number that begins with a letter needs
    // the leading 0, or it would read as a name.
    const char* const pairs[] = {"RAX,RBX",
                                 "EAX,EBX",
                                 "AX,BX",
                                 "AL,BL",
                                 "AH,CL",
                                 "SPL,R9B",
                                 "R8,R15",
                                 "R10D,ECX",
                                 "CX,R11W",
                                 "RBX,5",
                                 "EBX,-3",
                                 "RAX,1000",
                                 "RCX,-1000",
                                 "EDX,0FFFFFFFFh",
                                 "R9,7FFFFFFFh",
                                 "AL,0FFh",
                                 "BX,-2",
                                 "SIL,80h",
                                 "dword ptr [rsi+8],eax",
                                 "qword ptr [rdi-8],rax",
                                 "byte ptr [rsi],7",
                                 "qword ptr [rsi],-5",
                                 "word ptr [rdi+2],1234h"};
    for (const char* m : alu)
        for (const char* p : pairs) s.push_back(std::string(m) + " " + p);
    const char* const shifts[] = {"ROL", "ROR", "RCL", "RCR", "SHL", "SAL", "SHR", "SAR"};
    // Covers the count of 1, which has an opcode of its own, an immediate count and CL. CL is
    // random, so it often exceeds the operand width; the processor uses its low 5 bits, or 6 for a
    // 64-bit operand.
    const char* const counts[] = {"RAX,1", "EBX,CL", "DX,3", "R8B,1", "R12,CL", "ESI,31", "qword ptr [rsi],7"};
    for (const char* m : shifts)
        for (const char* c : counts) s.push_back(std::string(m) + " " + c);
    for (const char* m : {"SHLD", "SHRD"})
        for (const char* c : {"RAX,RBX,5", "EDX,ECX,CL", "R9W,R10W,3"}) s.push_back(std::string(m) + " " + c);
    // IMUL appears here in its one-operand form, which writes a double-width product; the forms
    // with a destination register follow below.
    for (const char* m : {"MUL", "IMUL", "DIV", "IDIV", "NEG", "NOT", "INC", "DEC"})
        for (const char* r : {"RBX", "ECX", "R9W", "R10B", "qword ptr [rsi]"}) s.push_back(std::string(m) + " " + r);
    // Two operands, three operands, and a register with just an immediate, which the processor
    // encodes as the three-operand form with the register repeated. The values 5 and 7 fit a
    // signed byte, whereas -200, 300 and -1000 need the wide immediate.
    for (const char* p : {"RAX,RBX", "ECX,EDX", "R8W,R9W", "RAX,RBX,5", "ECX,EDX,-1000", "R11,R12,7FFFFFFFh", "EAX,7",
                          "R13,-200", "BX,CX,300", "rax,qword ptr [rsi]"})
        s.push_back(std::string("IMUL ") + p);
    for (const char* p : {"RAX,BL", "EAX,CX", "R8,R9W", "CX,DL", "EBX,SIL", "RAX,byte ptr [rsi]"}) {
        s.push_back(std::string("MOVZX ") + p);
        s.push_back(std::string("MOVSX ") + p);
    }
    // Widening 32 bits has no MOVZX counterpart, as writing a 32-bit register already clears the
    // upper half, so these two stand outside the loop.
    s.push_back("MOVSX RAX,EBX");
    s.push_back("MOVSXD R9,R10D");
    // Thirty names for the sixteen conditions; B, NAE and C, for example, are one condition. The
    // 32-bit pair matters even when the condition is false, because the upper half of the
    // destination is cleared anyway.
    for (const char* cc :
         {"O",   "NO", "B",  "NAE", "C",  "AE", "NB", "NC", "E",   "Z",  "NE", "NZ", "BE", "NA", "A",
          "NBE", "S",  "NS", "P",   "PE", "NP", "PO", "L",  "NGE", "GE", "NL", "LE", "NG", "G",  "NLE"})
        for (const char* p : {"RAX,RBX", "ECX,R9D", "DX,SI"}) s.push_back(std::string("CMOV") + cc + " " + p);
    for (const char* p :
         {"RAX,RBX", "RAX,R8", "EAX,EAX", "ECX,EAX", "EBX,ECX", "AX,DX", "AL,BH", "R9B,SPL", "qword ptr [rsi],rcx"})
        s.push_back(std::string("XCHG ") + p);
    for (const char* p : {"RAX,RBX", "ECX,EDX", "R8W,R9W", "BL,CL", "qword ptr [rsi],rdx"})
        s.push_back(std::string("XADD ") + p);
    for (const char* m : {"BT", "BTS", "BTR", "BTC"})
        for (const char* p :
             {"RAX,RBX", "ECX,EDX", "R8W,R9W", "RAX,63", "EBX,17", "CX,5", "qword ptr [rsi],3", "dword ptr [rsi],eax"})
            s.push_back(std::string(m) + " " + p);
    return s;
}

// A text given in nasm goes to nasm unchanged, so it must already use nasm's spelling: a size
// without ptr, and st0 or st2 where this assembler reads ST or ST(2).
struct EmulatorSnippet {
    std::string ours;
    std::string nasm;  // empty: the same text without PTR
};

// The x87, MMX, SSE to SSE4.1, SSE4.2 string compares, AES, SSE4a and 3DNow! snippets that the
// emulator executes. nasm needs a size where this assembler takes the first of its list, and
// names the scalar GT compares by the LT compare with the operands exchanged.
std::vector<EmulatorSnippet> EmulatorVectorSnippets() {
    // Memory operands rely on the test placing RSI and RDI at multiples of 16: MOVAPS [rsi] and
    // ADDPD xmm1,[rsi] need that alignment, while MOVUPS [rsi+3] and MOVDQU [rdi+1] are unaligned
    // on purpose. CMPGTSD xmm1,xmm2 is paired with cmpltsd xmm2,xmm1, and since all XMM registers
    // are compared, its mask has to end up in xmm2 with xmm1 unchanged. A new entry must run
    // without a fault, as the test demands this of the entries in this list.
    return {
        {"ADDPS xmm1,xmm2", ""},
        {"ADDSD xmm8,xmm1", ""},
        {"ADDPD xmm1,[rsi]", ""},
        {"MULSS xmm3,dword ptr [rsi+4]", ""},
        {"SUBPD xmm9,xmm15", ""},
        {"DIVSS xmm0,xmm1", ""},
        {"SQRTPD xmm2,[rsi]", ""},
        {"MAXSD xmm1,xmm2", ""},
        {"ANDNPS xmm1,xmm2", ""},
        {"XORPD xmm10,[rdi]", ""},
        {"HADDPS xmm1,xmm2", ""},
        {"UNPCKLPS xmm1,xmm2", ""},
        {"SHUFPS xmm1,xmm2,1Bh", ""},
        {"SHUFPD xmm1,[rsi],1", ""},
        {"PSHUFD xmm1,xmm2,39h", ""},
        {"PSHUFHW xmm1,xmm2,39h", ""},
        {"PSHUFLW xmm1,[rsi],93h", ""},
        {"MOVAPS xmm1,xmm2", ""},
        {"MOVAPS [rsi],xmm3", ""},
        {"MOVUPS xmm4,[rsi+3]", ""},
        {"MOVDQU [rdi+1],xmm12", ""},
        {"MOVSS xmm1,xmm2", ""},
        {"MOVSS xmm1,[rsi]", ""},
        {"MOVSD [rsi],xmm2", ""},
        {"MOVSD xmm1,xmm2", ""},
        {"MOVHLPS xmm1,xmm2", ""},
        {"MOVLPS xmm1,[rsi]", ""},
        {"MOVHPD [rdi],xmm1", ""},
        {"MOVQ xmm1,xmm2", ""},
        {"MOVQ xmm1,[rsi]", ""},
        {"MOVQ [rsi],xmm1", ""},
        {"MOVQ xmm0,rax", ""},
        {"MOVQ rax,xmm0", ""},
        {"MOVQ mm0,rax", ""},
        {"MOVQ mm0,[rsi]", ""},
        {"MOVQ [rsi],mm3", ""},
        {"MOVD xmm1,eax", ""},
        {"MOVD ecx,xmm9", ""},
        {"MOVD [rsi],xmm1", ""},
        {"MOVD mm0,eax", ""},
        {"MOVQ2DQ xmm1,mm2", ""},
        {"MOVDQ2Q mm1,xmm2", ""},
        {"MOVMSKPS eax,xmm1", ""},
        {"PMOVMSKB ecx,xmm2", ""},
        {"CVTSI2SD xmm1,rax", ""},
        {"CVTSI2SD xmm1,[rsi]", "cvtsi2sd xmm1,dword [rsi]"},
        {"CVTSI2SS xmm2,qword ptr [rsi]", ""},
        {"CVTSI2SD xmm3,ecx", ""},
        {"CVTTSD2SI eax,xmm1", ""},
        {"CVTSD2SI rax,xmm1", ""},
        {"CVTSD2SI eax,qword ptr [rsi]", ""},
        {"CVTSS2SD xmm1,xmm2", ""},
        {"CVTPS2PD xmm1,xmm2", ""},
        {"CVTDQ2PS xmm1,[rsi]", ""},
        {"CVTTPS2DQ xmm1,xmm2", ""},
        {"CVTPI2PS xmm1,mm2", ""},
        {"CVTTPS2PI mm1,xmm2", ""},
        {"CMPLTPS xmm1,xmm2", ""},
        {"CMPGTSD xmm1,xmm2", "cmpltsd xmm2,xmm1"},
        {"CMPNGESS [rsi],xmm3", "cmpnless xmm3,[rsi]"},
        {"CMPNLEPD xmm3,[rsi]", ""},
        {"CMPEQSS xmm1,[rsi]", ""},
        {"CMPPD xmm1,xmm2,3", ""},
        {"COMISD xmm1,xmm2", ""},
        {"UCOMISS xmm1,[rsi]", ""},
        {"PADDB mm0,mm1", ""},
        {"PADDW xmm1,xmm2", ""},
        {"PSUBUSB xmm1,[rsi]", ""},
        {"PMULLW xmm1,xmm2", ""},
        {"PMULUDQ mm1,mm2", ""},
        {"PMADDWD xmm1,xmm2", ""},
        {"PSADBW xmm1,xmm2", ""},
        {"PAVGB mm1,[rsi]", ""},
        {"PCMPGTD xmm1,xmm2", ""},
        {"PACKSSWB xmm1,xmm2", ""},
        {"PUNPCKHBW xmm1,xmm2", ""},
        {"PUNPCKLQDQ xmm1,xmm2", ""},
        {"PXOR mm1,mm2", ""},
        {"PSLLW xmm1,3", ""},
        {"PSRAD mm1,3", ""},
        {"PSRLQ xmm1,xmm2", ""},
        {"PSLLDQ xmm1,5", ""},
        {"PSRLDQ xmm2,8", ""},
        {"PINSRW xmm1,eax,3", ""},
        {"PINSRW mm1,[rsi],3", "pinsrw mm1,word [rsi],3"},
        {"PEXTRW eax,xmm1,5", ""},
        {"PEXTRW eax,mm1,2", ""},
        {"PEXTRW [rsi],xmm1,6", "pextrw word [rsi],xmm1,6"},
        {"PSHUFW mm1,mm2,1Bh", ""},
        {"PSHUFB xmm1,xmm2", ""},
        {"PSHUFB mm1,[rsi]", ""},
        {"PALIGNR xmm1,xmm2,5", ""},
        {"PALIGNR mm1,[rsi],3", ""},
        {"PHADDW xmm1,xmm2", ""},
        {"PABSD xmm1,xmm2", ""},
        {"PMADDUBSW xmm1,xmm2", ""},
        {"PMULHRSW mm1,mm2", ""},
        {"PSIGNB xmm1,xmm2", ""},
        {"PMOVZXBW xmm1,xmm2", ""},
        {"PMOVZXBD xmm1,[rsi]", ""},
        {"PMOVZXBQ xmm1,[rsi]", ""},
        {"PMOVSXWD xmm1,xmm2", ""},
        {"PMOVSXDQ xmm9,[rsi]", ""},
        {"BLENDVPS xmm1,xmm2,xmm0", ""},
        {"PBLENDVB xmm1,[rsi],xmm0", ""},
        {"BLENDPD xmm1,xmm2,2", ""},
        {"ROUNDSS xmm1,xmm2,4", ""},
        {"ROUNDPD xmm1,xmm2,1", ""},
        {"DPPS xmm1,xmm2,0F1h", ""},
        {"INSERTPS xmm1,xmm2,4Ch", ""},
        {"PINSRB xmm1,eax,5", ""},
        {"PINSRD xmm1,[rsi],2", ""},
        {"PINSRQ xmm1,rax,1", ""},
        {"PEXTRB eax,xmm1,7", ""},
        {"PEXTRD [rsi],xmm1,1", ""},
        {"PEXTRQ [rsi],xmm1,1", ""},
        {"PEXTRQ rcx,xmm1,0", ""},
        {"EXTRACTPS eax,xmm1,2", ""},
        {"EXTRACTPS [rsi],xmm1,3", ""},
        {"PTEST xmm1,xmm2", ""},
        {"PMULLD xmm1,xmm2", ""},
        {"PMINSD xmm1,[rsi]", ""},
        {"PACKUSDW xmm1,xmm2", ""},
        {"MPSADBW xmm1,xmm2,5", ""},
        {"PHMINPOSUW xmm1,xmm2", ""},
        {"PCMPGTQ xmm1,xmm2", ""},
        {"PCMPISTRI xmm1,xmm2,0Ch", ""},
        {"PCMPESTRM xmm1,[rsi],40h", ""},
        {"AESENC xmm1,xmm2", ""},
        {"AESDECLAST xmm1,[rsi]", ""},
        {"AESIMC xmm1,xmm2", ""},
        {"AESKEYGENASSIST xmm1,xmm2,1", ""},
        {"EXTRQ xmm1,8,4", ""},
        {"EXTRQ xmm1,xmm2", ""},
        {"INSERTQ xmm1,xmm2", ""},
        {"MOVNTSD [rsi],xmm1", ""},
        {"MOVNTSS [rsi],xmm1", ""},
        {"PFADD mm0,mm1", ""},
        {"PFADD mm0,[rsi]", ""},
        {"PFMUL mm1,mm2", ""},
        {"PI2FD mm1,mm2", ""},
        {"PF2ID mm1,[rsi]", ""},
        {"PSWAPD mm1,mm2", ""},
        {"PFCMPGE mm1,mm2", ""},
        {"PAVGUSB mm1,mm2", ""},
        {"STMXCSR [rsi]", ""},
        {"FADD ST,ST(2)", "fadd st0,st2"},
        {"FADD ST(2),ST", "fadd st2,st0"},
        {"FSUB ST(1),ST", "fsub st1,st0"},
        {"FSUB ST,ST(1)", "fsub st0,st1"},
        {"FSUBR ST,ST(3)", "fsubr st0,st3"},
        {"FDIVR ST,ST(1)", "fdivr st0,st1"},
        {"FDIV ST(3),ST", "fdiv st3,st0"},
        {"FDIVP ST(2),ST", "fdivp st2,st0"},
        {"FSUBRP", "fsubrp st1,st0"},
        {"FADD", "faddp st1,st0"},
        {"FXCH ST(3)", "fxch st3"},
        {"FLD [rsi]", "fld dword [rsi]"},
        {"FLD qword ptr [rsi]", ""},
        {"FLD tbyte ptr [rsi]", "fld tword [rsi]"},
        {"FILD [rsi]", "fild word [rsi]"},
        {"FIADD [rsi]", "fiadd dword [rsi]"},
        {"FICOM [rsi]", "ficom word [rsi]"},
        {"FSTP [rdi]", "fstp dword [rdi]"},
        {"FISTTP [rdi]", "fisttp word [rdi]"},
        {"FISTP qword ptr [rdi]", ""},
        {"FCOMI ST,ST(1)", "fcomi st0,st1"},
        {"FCMOVB ST,ST(2)", "fcmovb st0,st2"},
        {"FSTSW AX", "fstsw ax"},
        {"FNSTSW [rdi]", "fnstsw word [rdi]"},
        {"FCHS", ""},
        {"FLDPI", ""},
    };
}

// nasm writes sizes without PTR; the statement text otherwise is the same.
std::string EmulatorNasmText(std::string text) {
    // Erases the blank in front and the three letters, and repeats until none is left: "qword ptr
    // [rsi],7" becomes "qword [rsi],7".
    for (std::size_t at; (at = text.find(" ptr")) != std::string::npos;) text.erase(at, 4);
    return text;
}

using AsmEmulatorAgreement = asm_recorder::AsmFormsTest;

// Works in three stages: assemble all snippets here, let nasm assemble them in a single run, then
// execute the pairs. The vectors snippets, nasm_texts and ours run in parallel, and index k also
// numbers the labels and the 32-byte slots in nasm's output.
TEST_F(AsmEmulatorAgreement, NasmAndThisAssemblerComputeTheSame) {
    if (std::system("command -v nasm >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("nasm");

    std::vector<std::string> snippets = EmulatorSnippets(), nasm_texts;
    // Indexes from here on belong to the vector snippets, which must not fault.
    const std::size_t general_snippets = snippets.size();
    for (const std::string& t : snippets) nasm_texts.push_back(EmulatorNasmText(t));
    for (const EmulatorSnippet& v : EmulatorVectorSnippets()) {
        snippets.push_back(v.ours);
        nasm_texts.push_back(v.nasm.empty() ? EmulatorNasmText(v.ours) : v.nasm);
    }
    std::vector<std::vector<std::uint8_t>> ours;
    for (const std::string& t : snippets) {
        // The recorder appends across statements, so without a new log each entry would also
        // contain the bytes of the snippets before it.
        recorded = asm_recorder::Log();
        // Stopping at the first failure keeps ours in step with snippets.
        ASSERT_EQ(Assemble(t), 0) << t;
        ours.push_back(recorded.bytes);
    }

    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/asm_nasm_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string dir = folder;
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before
        // nasm reads it.
        std::ofstream out(dir + "/snippets.asm");
        // The flat binary format starts out in 16-bit mode.
        out << "bits 64\n";
        for (std::size_t k = 0; k < snippets.size(); ++k)
            out << "align 32, db 0CCh\ns" << k << ": " << nasm_texts[k] << "\ne" << k << ":\n";
        // Pads the last snippet too, so that the length table begins at exactly 32 times the
        // number of snippets.
        out << "align 32, db 0CCh\n";
        // A flat binary carries no symbols, so the lengths are written out as 16-bit words: a
        // three-byte snippet adds 03 00 to the table.
        for (std::size_t k = 0; k < snippets.size(); ++k) out << "dw e" << k << "-s" << k << "\n";
    }
    // Sends the error output into the pipe as well, so that nasm's messages can appear in the
    // failure text.
    std::string command = "nasm -f bin -o " + dir + "/snippets.bin " + dir + "/snippets.asm 2>&1";
    std::string nasm_errors;
    // The output is read to its end before pclose, so nasm cannot block on a full pipe. If popen
    // itself fails, no binary exists and the size check further down stops the test.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) nasm_errors += buffer;
        ASSERT_EQ(pclose(p), 0) << nasm_errors;
    }
    std::ifstream in(dir + "/snippets.bin", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration. The whole image is in memory before the folder is removed.
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::system(("rm -rf " + dir).c_str());
    std::size_t table = 32 * snippets.size();
    // Each snippet accounts for 32 bytes of slot and 2 of length. One that outgrew its slot would
    // push all later ones off their offsets, and this check catches that before the image is
    // indexed.
    ASSERT_EQ(image.size(), table + 2 * snippets.size());

    Emulator emulator;
    ASSERT_TRUE(emulator.ready());
    // A fixed seed makes a failure repeatable. The values come from one sequence, so adding a
    // snippet changes the start states of all that follow it.
    std::mt19937_64 random(20261215);
    int differing_encodings = 0;
    for (std::size_t k = 0; k < snippets.size(); ++k) {
        // Joins the low and high byte of the length; the shift binds tighter than the bitwise or.
        std::size_t length = image[table + 2 * k] | image[table + 2 * k + 1] << 8;
        // Takes just the snippet's own bytes and leaves out the 0CCh padding.
        std::vector<std::uint8_t> theirs(image.begin() + 32 * k, image.begin() + 32 * k + length);
        // Counted and not failed, because one instruction can have several encodings: ADD RAX,RBX
        // may be 48 01 D8 or 48 03 C3.
        if (theirs != ours[k]) ++differing_encodings;
        for (int trial = 0; trial < 4; ++trial) {
            EmulatorState start;
            for (int r = 0; r < kEmulatorGeneral; ++r) start.regs[r] = random();
            // DIV RBX divides RDX:RAX, and with RDX zero the quotient is at most RAX. With the
            // random RDX of the other trials the quotient often does not fit, which exercises the
            // fault. The byte divisions take AX and do not depend on this.
            if (trial == 0) start.regs[2] = 0;        // RDX: a division that does not overflow
            // Both pointers sit well inside the data pages, so small offsets in either direction,
            // such as [rdi-8], remain mapped.
            start.regs[13] = kEmulatorData + 0x800;   // RSI
            start.regs[14] = kEmulatorData + 0x900;   // RDI
            start.regs[15] = kEmulatorData + 0x1F00;  // RSP
            // Varies the same six status flags that run reads back, plus bit 1, which is fixed at
            // one in RFLAGS. The direction and trap flags stay clear.
            start.flags = 0x2 | (random() & 0x8D5);
            for (auto& reg : start.xmm)
                for (std::uint8_t& b : reg) b = static_cast<std::uint8_t>(random());
            for (auto& reg : start.st)
                for (std::uint8_t& b : reg) b = static_cast<std::uint8_t>(random());
            start.data.resize(0x2000);
            // Random contents make a load from a wrong address visible, and as the whole area is
            // compared, a stray store within it as well.
            for (std::uint8_t& b : start.data) b = static_cast<std::uint8_t>(random());
            EmulatorState a = emulator.run(ours[k], start), b = emulator.run(theirs, start);
            // XCHG EAX,EAX is the one-byte no-op here, which keeps the upper half of RAX that
            // nasm's 87 C0 clears.
            if (snippets[k] == "XCHG EAX,EAX") {
                EXPECT_EQ(ours[k], (std::vector<std::uint8_t>{0x90}));
                EXPECT_EQ(a.regs[0], start.regs[0]);
                // Clears the upper half in our result, after the line above has confirmed that it
                // was kept, so that the comparison below still checks everything else:
                // 1122334455667788h becomes 55667788h.
                a.regs[0] &= 0xFFFFFFFF;
            }
            EXPECT_TRUE(a == b) << snippets[k] << " (trial " << trial << ")";
            // Only the divisions of the general snippets may fault; a vector snippet that faults
            // in both encodings would compare nothing.
            if (k >= general_snippets) {
                EXPECT_EQ(a.error, UC_ERR_OK) << snippets[k];
            }
        }
    }
    // The two assemblers choose differently in places (XOR's register pairs, base and index
    // order); most snippets still encode alike.
    EXPECT_LT(differing_encodings, static_cast<int>(snippets.size()) / 2);
}

}  // namespace
