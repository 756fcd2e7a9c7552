// Whole instruction statements through the form lists: the bytes of each form, the choice between
// forms, the statements refused and why, the registers marked as written, and what reaches the
// callbacks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assembler_recorder.h"
#include "instruction_matcher.h"
#include "statement_state.h"

namespace {

using asm_recorder::Fixup;
using asm_recorder::recorded;
using FormBytes = std::vector<std::uint8_t>;

constexpr std::int32_t kE2105 = -1, kE2107 = -3, kE2112 = -8, kE2113 = -9, kE2116 = -12, kE2577 = -18;

class AsmInstructionForms : public asm_recorder::AsmFormsTest {
protected:
    FormBytes BytesOf(const std::string& text) {
        recorded = asm_recorder::Log();
        std::int32_t result = Assemble(text);
        EXPECT_EQ(result, 0) << text;
        return recorded.bytes;
    }

    struct BytesCase {
        const char* text;
        FormBytes bytes;
    };

    template <std::size_t N>
    void ExpectBytes(const BytesCase (&cases)[N]) {
        for (const BytesCase& c : cases) EXPECT_EQ(BytesOf(c.text), c.bytes) << c.text;
    }

    struct RefusedCase {
        const char* text;
        std::int32_t result;
    };

    template <std::size_t N>
    void ExpectRefused(const RefusedCase (&cases)[N]) {
        for (const RefusedCase& c : cases) {
            recorded = asm_recorder::Log();
            EXPECT_EQ(Assemble(c.text), c.result) << c.text;
            EXPECT_TRUE(recorded.bytes.empty()) << c.text;
        }
    }

    struct MarksCase {
        const char* text;
        std::int32_t mask;
    };

    template <std::size_t N>
    void ExpectMarks(const MarksCase (&cases)[N]) {
        for (const MarksCase& c : cases) {
            recorded = asm_recorder::Log();
            ASSERT_EQ(Assemble(c.text), 0) << c.text;
            EXPECT_EQ(line_.modified, c.mask) << c.text;
        }
    }
};

// Base, index, scale and displacement: the exchanges that keep RSP out of the index, the zero
// displacement that RBP and R13 need, 32-bit address registers and absolute addresses.
TEST_F(AsmInstructionForms, MemoryOperands) {
    const BytesCase cases[] = {
        {"mov rax,[rsp+8]", {0x48, 0x8B, 0x44, 0x24, 0x08}},
        {"mov eax,[rbp]", {0x8B, 0x45, 0x00}},
        {"mov eax,[r13]", {0x41, 0x8B, 0x45, 0x00}},
        {"mov eax,[r12]", {0x41, 0x8B, 0x04, 0x24}},
        {"mov eax,[rax+rbp]", {0x8B, 0x04, 0x28}},
        {"mov eax,[rbx+rcx*4+10h]", {0x8B, 0x44, 0x8B, 0x10}},
        {"mov eax,[rcx*2]", {0x8B, 0x04, 0x4D, 0x00, 0x00, 0x00, 0x00}},
        // A scaled R12 is an index without a base, as any other register.
        {"mov eax,[r12*4]", {0x42, 0x8B, 0x04, 0xA5, 0x00, 0x00, 0x00, 0x00}},
        {"lea rax,[r12*8+16]", {0x4A, 0x8D, 0x04, 0xE5, 0x10, 0x00, 0x00, 0x00}},
        {"mov eax,[esp]", {0x67, 0x8B, 0x04, 0x24}},
        {"mov rax,fs:[30h]", {0x64, 0x48, 0x8B, 0x04, 0x25, 0x30, 0x00, 0x00, 0x00}},
        {"mov eax,[rsp+rax]", {0x8B, 0x04, 0x04}},
        {"mov eax,[rax+rsp]", {0x8B, 0x04, 0x04}},
        {"mov eax,[r13+r12*8-80h]", {0x43, 0x8B, 0x44, 0xE5, 0x80}},
        {"mov eax,[rbx+1000h]", {0x8B, 0x83, 0x00, 0x10, 0x00, 0x00}},
        {"mov eax,[rbx+7Fh]", {0x8B, 0x43, 0x7F}},
        {"mov eax,[rbx-81h]", {0x8B, 0x83, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"mov r9,[r10+r11]", {0x4F, 0x8B, 0x0C, 0x13}},
        {"mov eax,[rbp+r13]", {0x41, 0x8B, 0x44, 0x2D, 0x00}},
        {"mov eax,[1000h]", {0x8B, 0x05, 0x00, 0x10, 0x00, 0x00}},
        {"mov spl,al", {0x40, 0x88, 0xC4}},
        {"mov al,[rsi]", {0x8A, 0x06}},
        {"mov sil,[rsi]", {0x40, 0x8A, 0x36}},
    };
    ExpectBytes(cases);
}

TEST_F(AsmInstructionForms, ArithmeticChoosesTheShortestListedForm) {
    const BytesCase cases[] = {
        {"ADD RAX,5", {0x48, 0x83, 0xC0, 0x05}},
        {"ADD EAX,1000", {0x05, 0xE8, 0x03, 0x00, 0x00}},
        {"ADD RAX,1000", {0x48, 0x05, 0xE8, 0x03, 0x00, 0x00}},
        {"ADD RBX,1000", {0x48, 0x81, 0xC3, 0xE8, 0x03, 0x00, 0x00}},
        {"ADD RBX,-1", {0x48, 0x83, 0xC3, 0xFF}},
        {"AND RBX,5", {0x48, 0x81, 0xE3, 0x05, 0x00, 0x00, 0x00}},
        {"OR RAX,5", {0x48, 0x81, 0xC8, 0x05, 0x00, 0x00, 0x00}},
        {"ADD AL,BL", {0x00, 0xD8}},
        {"XOR AL,BL", {0x32, 0xC3}},
        {"ADD AX,5", {0x66, 0x05, 0x05, 0x00}},
        {"SUB R10D,R11D", {0x45, 0x29, 0xDA}},
        {"ADC RAX,[RBX]", {0x48, 0x13, 0x03}},
        {"SBB [RBX],CL", {0x18, 0x0B}},
        {"CMP RAX,1000", {0x48, 0x81, 0xF8, 0xE8, 0x03, 0x00, 0x00}},
        {"CMP EAX,-1", {0x83, 0xF8, 0xFF}},
        {"TEST RAX,1", {0x48, 0xA9, 0x01, 0x00, 0x00, 0x00}},
        {"TEST BL,CL", {0x84, 0xCB}},
        {"TEST [RBX],R8", {0x4C, 0x85, 0x03}},
        {"INC [RAX]", {0x48, 0xFF, 0x00}},
        {"NEG R9W", {0x66, 0x41, 0xF7, 0xD9}},
        {"NOT BYTE PTR [RAX]", {0xF6, 0x10}},
        // An undeclared memory operand with an immediate: the first form whose classes fit.
        {"ADD [RAX],5", {0x48, 0x83, 0x00, 0x05}},
        {"MOV [RAX],5", {0xC7, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {"CMP [RAX],5", {0x83, 0x38, 0x05}},
        {"MOV QWORD PTR [RAX],5", {0x48, 0xC7, 0x00, 0x05, 0x00, 0x00, 0x00}},
    };
    ExpectBytes(cases);
}

TEST_F(AsmInstructionForms, MultiplyDivideAndShifts) {
    const BytesCase cases[] = {
        {"DIV RAX,RBX", {0x48, 0xF7, 0xF3}},
        {"MUL EAX,ECX", {0xF7, 0xE1}},
        {"MUL [RAX]", {0xF7, 0x20}},
        {"MUL RAX,[RBX]", {0x48, 0xF7, 0x23}},
        {"IDIV CL", {0xF6, 0xF9}},
        {"IMUL EAX,5", {0x6B, 0xC0, 0x05}},
        {"IMUL RAX,RBX,5", {0x48, 0x69, 0xC3, 0x05, 0x00, 0x00, 0x00}},
        {"IMUL R9,1000", {0x4D, 0x69, 0xC9, 0xE8, 0x03, 0x00, 0x00}},
        {"IMUL ECX,[RBX],-2", {0x6B, 0x0B, 0xFE}},
        {"IMUL RAX,RBX", {0x48, 0x0F, 0xAF, 0xC3}},
        {"IMUL CX,DX", {0x66, 0x0F, 0xAF, 0xCA}},
        {"IMUL QWORD PTR [RAX]", {0x48, 0xF7, 0x28}},
        {"SHL RAX,1", {0x48, 0xD1, 0xE0}},
        {"SHL RAX,CL", {0x48, 0xD3, 0xE0}},
        {"SHL RAX,3", {0x48, 0xC1, 0xE0, 0x03}},
        {"SHL [RAX],1", {0xD1, 0x20}},
        {"SHL [RAX],2", {0x48, 0xC1, 0x20, 0x02}},
        {"SAR R8B,CL", {0x41, 0xD2, 0xF8}},
        {"RCR WORD PTR [RBX],4", {0x66, 0xC1, 0x1B, 0x04}},
        {"SHLD RAX,RBX,4", {0x48, 0x0F, 0xA4, 0xD8, 0x04}},
        {"SHRD [RAX],ECX,CL", {0x0F, 0xAD, 0x08}},
    };
    ExpectBytes(cases);
}

TEST_F(AsmInstructionForms, MovesExchangesAndConditions) {
    const BytesCase cases[] = {
        {"MOV RAX,5", {0x48, 0xB8, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"MOV RAX,0FFFFFFFFh", {0x48, 0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {"MOV EAX,5", {0xB8, 0x05, 0x00, 0x00, 0x00}},
        {"MOV R9D,5", {0x41, 0xB9, 0x05, 0x00, 0x00, 0x00}},
        {"MOV SPL,1", {0x40, 0xB4, 0x01}},
        {"MOV AH,1", {0xB4, 0x01}},
        {"MOV CR8,RAX", {0x44, 0x0F, 0x22, 0xC0}},
        {"MOV RAX,CR8", {0x44, 0x0F, 0x20, 0xC0}},
        {"MOV DR7,R9", {0x41, 0x0F, 0x23, 0xF9}},
        {"MOV DS,AX", {0x66, 0x8E, 0xD8}},
        {"MOV AX,ABS [10h]", {0x66, 0xA1, 0x10, 0, 0, 0, 0, 0, 0, 0}},
        {"MOV AL,ABS [10h]", {0xA0, 0x10, 0, 0, 0, 0, 0, 0, 0}},
        {"MOV ABS [10h],RAX", {0x48, 0xA3, 0x10, 0, 0, 0, 0, 0, 0, 0}},
        {"MOV EAX,ABS [RBX+8]", {0x8B, 0x43, 0x08}},
        {"MOVZX EAX,BL", {0x0F, 0xB6, 0xC3}},
        {"MOVZX R8,WORD PTR [RAX]", {0x4C, 0x0F, 0xB7, 0x00}},
        {"MOVSX RAX,EBX", {0x48, 0x63, 0xC3}},
        {"MOVSXD RAX,DWORD PTR [RCX]", {0x48, 0x63, 0x01}},
        {"LEA RAX,[RBX+RCX]", {0x48, 0x8D, 0x04, 0x19}},
        {"LEA EAX,QWORD PTR [RBX]", {0x8D, 0x03}},
        {"MOVBE EAX,[RBX]", {0x0F, 0x38, 0xF0, 0x03}},
        {"CRC32 RAX,BYTE PTR [RBX]", {0xF2, 0x48, 0x0F, 0x38, 0xF0, 0x03}},
        {"CRC32 EAX,CX", {0x66, 0xF2, 0x0F, 0x38, 0xF1, 0xC1}},
        {"POPCNT R8,RAX", {0xF3, 0x4C, 0x0F, 0xB8, 0xC0}},
        {"LZCNT AX,BX", {0x66, 0xF3, 0x0F, 0xBD, 0xC3}},
        {"XCHG RAX,R8", {0x49, 0x90}},
        {"XCHG EAX,EAX", {0x90}},
        {"XCHG EBX,ECX", {0x87, 0xD9}},
        {"XCHG CX,AX", {0x66, 0x91}},
        {"XADD [RAX],EBX", {0x0F, 0xC1, 0x18}},
        {"CMPXCHG R8B,AL", {0x41, 0x0F, 0xB0, 0xC0}},
        {"CMPXCHG8B QWORD PTR [RAX]", {0x0F, 0xC7, 0x08}},
        {"CMPXCHG16B [RAX]", {0x48, 0x0F, 0xC7, 0x08}},
        {"BSWAP R10", {0x49, 0x0F, 0xCA}},
        {"BSWAP EAX", {0x0F, 0xC8}},
        {"BT EAX,5", {0x0F, 0xBA, 0xE0, 0x05}},
        {"BTS [RAX],3", {0x48, 0x0F, 0xBA, 0x28, 0x03}},
        {"BTR RAX,RCX", {0x48, 0x0F, 0xB3, 0xC8}},
        {"BSF ECX,[RSI]", {0x0F, 0xBC, 0x0E}},
        {"CMOVE RAX,RBX", {0x48, 0x0F, 0x44, 0xC3}},
        {"CMOVNLE CX,DX", {0x66, 0x0F, 0x4F, 0xCA}},
        {"SETC AL", {0x0F, 0x92, 0xC0}},
        {"SETPO R9B", {0x41, 0x0F, 0x9B, 0xC1}},
    };
    ExpectBytes(cases);
}

TEST_F(AsmInstructionForms, StackBranchStringPortAndFixedForms) {
    const BytesCase cases[] = {
        {"PUSH RBX", {0x53}},
        {"PUSH R12", {0x41, 0x54}},
        {"PUSH 5", {0x6A, 0x05}},
        {"PUSH 1000", {0x68, 0xE8, 0x03, 0x00, 0x00}},
        {"PUSH QWORD PTR [RAX]", {0xFF, 0x30}},
        {"PUSH WORD PTR 1000", {0x66, 0x68, 0xE8, 0x03}},
        {"PUSH GS", {0x0F, 0xA8}},
        {"POP R15", {0x41, 0x5F}},
        {"POP [RAX]", {0x8F, 0x00}},
        {"ENTER 16,0", {0xC8, 0x10, 0x00, 0x00}},
        {"JMP RAX", {0xFF, 0xE0}},
        {"JMP QWORD PTR [R8]", {0x41, 0xFF, 0x20}},
        {"CALL R11", {0x41, 0xFF, 0xD3}},
        {"RET", {0xC3}},
        {"RET 8", {0xC2, 0x08, 0x00}},
        {"RETF", {0xCB}},
        {"INT 3", {0xCC}},
        {"INT 21h", {0xCD, 0x21}},
        {"IRETQ", {0x48, 0xCF}},
        {"SYSRET", {0x48, 0x0F, 0x07}},
        {"MOVS QWORD PTR [RDI],QWORD PTR [RSI]", {0x48, 0xA5}},
        {"MOVS BYTE PTR [RDI],FS:[RSI]", {0x64, 0xA4}},
        {"REP STOSB", {0xF3, 0xAA}},
        {"LODS WORD PTR [RSI]", {0x66, 0xAD}},
        {"SCAS [RDI]", {0x48, 0xAF}},
        {"MOVSD", {0xA5}},
        {"CMPSQ", {0x48, 0xA7}},
        {"INS DWORD PTR [RDI],DX", {0x6D}},
        {"OUTS DX,BYTE PTR [RSI]", {0x6E}},
        {"INSW", {0x66, 0x6D}},
        {"XLAT", {0x48, 0xD7}},
        {"XLATB", {0xD7}},
        {"XLAT BYTE PTR [RBX]", {0xD7}},
        {"IN AL,60h", {0xE4, 0x60}},
        {"IN AX,DX", {0x66, 0xED}},
        {"OUT DX,EAX", {0xEF}},
        {"OUT 80h,AL", {0xE6, 0x80}},
        {"POPFQ", {0x48, 0x9D}},
        {"PUSHF", {0x66, 0x9C}},
        {"CQO", {0x48, 0x99}},
        {"PAUSE", {0xF3, 0x90}},
        {"RDTSCP", {0x0F, 0x01, 0xF9}},
        {"CPUID", {0x0F, 0xA2}},
        {"SLDT [R8]", {0x41, 0x0F, 0x00, 0x00}},
        {"LGDT [RAX]", {0x0F, 0x01, 0x10}},
        {"SMSW RAX", {0x48, 0x0F, 0x01, 0xE0}},
        {"LAR EAX,ECX", {0x0F, 0x02, 0xC1}},
        {"LSS RAX,FWORD PTR [RBX]", {0x48, 0x0F, 0xB2, 0x03}},
    };
    ExpectBytes(cases);
}

TEST_F(AsmInstructionForms, VectorForms) {
    const BytesCase cases[] = {
        {"ADDPS XMM1,XMM2", {0x0F, 0x58, 0xCA}},
        {"ADDSD XMM8,XMM1", {0xF2, 0x44, 0x0F, 0x58, 0xC1}},
        {"ADDPD XMM1,[RAX]", {0x66, 0x0F, 0x58, 0x08}},
        {"MOVAPS XMM0,[RAX]", {0x0F, 0x28, 0x00}},
        {"MOVAPS XMM0,DQWORD PTR [RAX]", {0x48, 0x0F, 0x28, 0x00}},
        {"MOVAPS [RAX],XMM9", {0x44, 0x0F, 0x29, 0x08}},
        {"MOVUPD XMM1,XMM2", {0x66, 0x0F, 0x10, 0xCA}},
        {"CMPLTPS XMM1,XMM2", {0x0F, 0xC2, 0xCA, 0x01}},
        {"CMPGTSD XMM1,XMM2", {0xF2, 0x0F, 0xC2, 0xD1, 0x01}},
        {"CMPGTSD XMM9,XMM2", {0xF2, 0x41, 0x0F, 0xC2, 0xD1, 0x01}},
        {"CMPNGESS [RAX],XMM3", {0xF3, 0x0F, 0xC2, 0x18, 0x06}},
        {"CMPORDPD XMM0,[RAX+8]", {0x66, 0x0F, 0xC2, 0x40, 0x08, 0x07}},
        {"PFADD MM0,MM1", {0x0F, 0x0F, 0xC1, 0x9E}},
        {"PFADD MM0,[R8]", {0x41, 0x0F, 0x0F, 0x00, 0x9E}},
        {"PSWAPD MM2,[RAX+10h]", {0x0F, 0x0F, 0x50, 0x10, 0xBB}},
        {"PSLLW XMM1,3", {0x66, 0x0F, 0x71, 0xF1, 0x03}},
        {"PSRAD MM1,3", {0x0F, 0x72, 0xE1, 0x03}},
        {"PSRLDQ XMM2,8", {0x66, 0x0F, 0x73, 0xDA, 0x08}},
        {"PSLLDQ XMM10,1", {0x66, 0x41, 0x0F, 0x73, 0xFA, 0x01}},
        {"PADDB MM0,MM1", {0x0F, 0xFC, 0xC1}},
        {"PADDB XMM0,XMM1", {0x66, 0x0F, 0xFC, 0xC1}},
        {"PSHUFB XMM1,[RAX]", {0x66, 0x0F, 0x38, 0x00, 0x08}},
        {"PALIGNR MM1,MM2,3", {0x0F, 0x3A, 0x0F, 0xCA, 0x03}},
        {"MOVQ XMM0,RAX", {0x66, 0x48, 0x0F, 0x6E, 0xC0}},
        {"MOVQ RAX,XMM0", {0x66, 0x48, 0x0F, 0x7E, 0xC0}},
        {"MOVQ MM0,RAX", {0x48, 0x0F, 0x6E, 0xC0}},
        {"MOVQ MM0,[RAX]", {0x0F, 0x6F, 0x00}},
        {"MOVQ [RAX],MM1", {0x0F, 0x7F, 0x08}},
        {"MOVQ XMM1,[RAX]", {0xF3, 0x0F, 0x7E, 0x08}},
        {"MOVQ [RAX],XMM1", {0x66, 0x0F, 0xD6, 0x08}},
        {"MOVQ XMM1,XMM2", {0xF3, 0x0F, 0x7E, 0xCA}},
        {"MOVQ MM1,MM2", {0x0F, 0x6F, 0xCA}},
        {"MOVD MM0,EAX", {0x0F, 0x6E, 0xC0}},
        {"MOVD R9D,XMM1", {0x66, 0x41, 0x0F, 0x7E, 0xC9}},
        {"CVTSI2SD XMM1,RAX", {0xF2, 0x48, 0x0F, 0x2A, 0xC8}},
        {"CVTSI2SD XMM1,[RAX]", {0xF2, 0x0F, 0x2A, 0x08}},
        {"CVTSI2SS XMM1,QWORD PTR [RAX]", {0xF3, 0x48, 0x0F, 0x2A, 0x08}},
        {"CVTTSD2SI R8,XMM1", {0xF2, 0x4C, 0x0F, 0x2C, 0xC1}},
        {"CVTSD2SI EAX,QWORD PTR [RAX]", {0xF2, 0x0F, 0x2D, 0x00}},
        {"BLENDVPS XMM1,XMM2,XMM0", {0x66, 0x0F, 0x38, 0x14, 0xCA}},
        {"ROUNDSS XMM1,XMM2,4", {0x66, 0x0F, 0x3A, 0x0A, 0xCA, 0x04}},
        {"PMOVZXBQ XMM1,[RAX]", {0x66, 0x0F, 0x38, 0x32, 0x08}},
        {"EXTRQ XMM1,8,4", {0x66, 0x0F, 0x78, 0xC1, 0x08, 0x04}},
        {"INSERTQ XMM1,XMM2", {0xF2, 0x0F, 0x79, 0xCA}},
        {"PEXTRW EAX,MM1,2", {0x0F, 0xC5, 0xC1, 0x02}},
        {"PEXTRW [RAX],XMM1,2", {0x66, 0x0F, 0x3A, 0x15, 0x08, 0x02}},
        {"PINSRW XMM1,[RAX],2", {0x66, 0x0F, 0xC4, 0x08, 0x02}},
        {"PINSRQ XMM1,RAX,1", {0x66, 0x48, 0x0F, 0x3A, 0x22, 0xC8, 0x01}},
        {"PEXTRQ [RAX],XMM1,1", {0x66, 0x48, 0x0F, 0x3A, 0x16, 0x08, 0x01}},
        {"PEXTRD EAX,XMM1,1", {0x66, 0x0F, 0x3A, 0x16, 0xC8, 0x01}},
        {"PCLMULQDQ XMM1,XMM2,11h", {0x66, 0x0F, 0x3A, 0x44, 0xCA, 0x11}},
        {"AESENC XMM1,XMM15", {0x66, 0x41, 0x0F, 0x38, 0xDC, 0xCF}},
        {"FEMMS", {0x0F, 0x0E}},
        {"PREFETCHW [RAX]", {0x0F, 0x0D, 0x08}},
        {"FXSAVE [RAX]", {0x0F, 0xAE, 0x00}},
        {"FXSAVE FXAREA PTR [RAX]", {0x48, 0x0F, 0xAE, 0x00}},
        {"LDMXCSR [R8]", {0x41, 0x0F, 0xAE, 0x10}},
        {"CLFLUSH [RAX]", {0x0F, 0xAE, 0x38}},
        {"PREFETCHT2 [RAX]", {0x0F, 0x18, 0x18}},
        {"SFENCE", {0x0F, 0xAE, 0xF8}},
        {"MOVSD XMM1,XMM2", {0xF2, 0x0F, 0x10, 0xCA}},
        {"MOVSD [RAX],XMM2", {0xF2, 0x0F, 0x11, 0x10}},
        {"CMPSD XMM1,XMM2,3", {0xF2, 0x0F, 0xC2, 0xCA, 0x03}},
        {"CMPSD", {0xA7}},
    };
    ExpectBytes(cases);
}

// The appended predicate counts among the bytes after a RIP-relative displacement.
TEST_F(AsmInstructionForms, AppendedByteFollowsAReference) {
    EXPECT_EQ(BytesOf("CMPEQSS XMM1,v4"), (FormBytes{0xF3, 0x0F, 0xC2, 0x0D, 0x00}));
    EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_SELF, &asm_recorder::var4, -1, 4}}));
}

TEST_F(AsmInstructionForms, X87Forms) {
    const BytesCase cases[] = {
        {"FADD", {0xDE, 0xC1}},
        {"FADD ST,ST(2)", {0xD8, 0xC2}},
        {"FADD ST(2),ST", {0xDC, 0xC2}},
        {"FSUB ST(1),ST", {0xDC, 0xE9}},
        {"FSUB ST,ST(1)", {0xD8, 0xE1}},
        {"FSUBR ST(1),ST", {0xDC, 0xE1}},
        {"FDIVR ST,ST(1)", {0xD8, 0xF9}},
        {"FDIV ST(3),ST", {0xDC, 0xFB}},
        {"FSUBP ST(2),ST", {0xDE, 0xEA}},
        {"FDIVRP", {0xDE, 0xF1}},
        {"FXCH", {0xD9, 0xC9}},
        {"FXCH ST(3)", {0xD9, 0xCB}},
        {"FCOM", {0xD8, 0xD1}},
        {"FCOMP ST(2)", {0xD8, 0xDA}},
        {"FCOMI ST,ST(1)", {0xDB, 0xF1}},
        {"FUCOMIP ST,ST(7)", {0xDF, 0xEF}},
        {"FCMOVNBE ST,ST(1)", {0xDB, 0xD1}},
        {"FLD [RAX]", {0xD9, 0x00}},
        {"FLD QWORD PTR [RAX]", {0x48, 0xDD, 0x00}},
        {"FLD TBYTE PTR [R8]", {0x49, 0xDB, 0x28}},
        {"FLD ST(1)", {0xD9, 0xC1}},
        {"FSTP ST(1)", {0xDD, 0xD9}},
        {"FILD [RAX]", {0xDF, 0x00}},
        {"FILD DWORD PTR [RAX]", {0xDB, 0x00}},
        {"FISTP QWORD PTR [RAX]", {0x48, 0xDF, 0x38}},
        {"FISTTP [R9]", {0x41, 0xDF, 0x09}},
        {"FIADD [RAX]", {0xDA, 0x00}},
        {"FIMUL WORD PTR [RAX]", {0xDE, 0x08}},
        {"FICOM [RAX]", {0xDE, 0x10}},
        {"FSTSW AX", {0x9B, 0xDF, 0xE0}},
        {"FNSTSW", {0xDF, 0xE0}},
        {"FNSTSW [RAX]", {0xDD, 0x38}},
        {"FSTCW [RAX]", {0x9B, 0xD9, 0x38}},
        {"FINIT", {0x9B, 0xDB, 0xE3}},
        {"FNCLEX", {0xDB, 0xE2}},
        {"FLDPI", {0xD9, 0xEB}},
        {"FUCOMPP", {0xDA, 0xE9}},
    };
    ExpectBytes(cases);
}

// The refusals that the form lists make on purpose, each by the mismatch rule: E2107 when the
// first two operands differ in size, E2116 otherwise.
TEST_F(AsmInstructionForms, RefusedVectorAndX87Statements) {
    const RefusedCase cases[] = {
        {"ROUNDSS XMM1,DWORD PTR [RAX],4", kE2107},
        {"ROUNDSD XMM1,QWORD PTR [RAX],4", kE2107},
        {"MOVD RAX,XMM0", kE2107},
        {"MOVD MM0,RAX", kE2116},
        {"MOVNTI [RAX],RAX", kE2107},
        {"MOVNTI DWORD PTR [RAX],RAX", kE2107},
        {"FCOM ST,ST(1)", kE2116},
        {"FCOMI", kE2116},
        {"FUCOMI", kE2116},
        {"INSERTQ XMM1,8,4", kE2107},
        {"PEXTRW [RAX],MM1,2", kE2107},
        {"INSERTQ XMM1,XMM2,8,4", kE2116},
        {"PMOVSXBQ XMM1,DWORD PTR [RAX]", kE2107},
    };
    ExpectRefused(cases);
}

// Only a general-register destination is marked; FSTSW marks RAX, the implicit-length string
// compares RCX.
TEST_F(AsmInstructionForms, VectorAndX87RegistersMarkedAsWritten) {
    const MarksCase cases[] = {
        {"FSTSW AX", 0x01},          {"FNSTSW", 0x01},
        {"FNSTSW [RAX]", 0},         {"MOVD EBX,XMM0", 0x08},
        {"MOVD XMM0,EBX", 0},        {"MOVQ RSI,MM1", 0x40},
        {"PEXTRW EDX,MM1,1", 0x04},  {"PEXTRB [RAX],XMM1,1", 0},
        {"PMOVMSKB ECX,XMM1", 0x02}, {"CVTTSS2SI EDI,XMM1", 0x80},
        {"MOVMSKPD EAX,XMM2", 0x01}, {"PCMPISTRI XMM1,XMM2,0", 0x02},
        {"ADDPS XMM1,XMM2", 0},      {"FLD ST(1)", 0},
    };
    ExpectMarks(cases);
}

// A statement refused: no form fits (E2116, or E2107 when the first two operands differ in size),
// an address the encoding cannot express (E2112, E2105), a stack register beyond ST(7) (E2113).
TEST_F(AsmInstructionForms, RefusedStatements) {
    const RefusedCase cases[] = {
        {"PUSH EAX", kE2116},
        {"TEST EAX,DWORD PTR [RBX]", kE2116},
        {"MOVZX EAX,EBX", kE2116},
        {"CMPXCHG16B DQWORD PTR [RAX]", kE2116},
        {"ADD EAX,RBX", kE2107},
        {"MOV AL,1000", kE2107},
        {"TEST EAX,[RBX]", kE2107},
        {"mov eax,[rax+rsp*2]", kE2112},
        {"mov eax,[rsp*2]", kE2105},
        {"mov eax,[rax*2+rbx*4]", kE2105},
        {"mov ah,sil", kE2112},
        {"mov ah,[r8]", kE2112},
        {"mov eax,[eax+rbx]", kE2107},
        {"FXCH ST(8)", kE2113},
        {"SLDT EAX", kE2116},
        {"JMP v4", kE2116},
        {"NOP 1", kE2116},
        {"RET 1,2", kE2107},
        // 64-bit mode has no 16-bit addressing.
        {"mov eax,[bx+si]", kE2112},
        {"mov eax,[bp]", kE2112},
        {"mov eax,SMALL [10h]", kE2105},
        // The processor sign-extends a 4-byte immediate of a 64-bit operation.
        {"ADD RBX,0FFFFFFFFh", kE2107},
        {"MOV QWORD PTR [RAX],0FFFFFFFFh", kE2107},
        {"AND RAX,80000000h", kE2107},
        {"TEST RAX,0FFFFFFFFh", kE2107},
        {"IMUL RAX,80000000h", kE2107},
        {"IMUL RAX,RBX,80000000h", kE2116},
        {"PUSH 0FFFFFFFFh", kE2116},
        // Both sides at one width, or no form.
        {"CMP EAX,BX", kE2107},
        {"CMP BX,EAX", kE2107},
        {"BT EAX,BX", kE2107},
        {"BTS AX,ECX", kE2107},
        {"BSF EAX,BX", kE2107},
        {"IMUL EAX,RBX", kE2107},
        {"IMUL RAX,EBX,5", kE2107},
        {"CMOVE EAX,RBX", kE2107},
    };
    ExpectRefused(cases);
}

TEST_F(AsmInstructionForms, RegistersMarkedAsWritten) {
    const MarksCase cases[] = {
        {"mov al,1", 0x01},        {"mov ah,1", 0x01},    {"mov bh,cl", 0x08},     {"mov dil,1", 0x80},
        {"mov r8,rax", 0},         {"mov [rax],ebx", 0},  {"mov ebx,[rax]", 0x08}, {"add esi,edi", 0x40},
        {"cmp eax,ebx", 0},        {"test ecx,ecx", 0},   {"bt edx,1", 0},         {"bts edx,1", 0x04},
        {"CPUID", 0x0F},           {"DIV RAX,RBX", 0x05}, {"MUL BL", 0x01},        {"IMUL ECX,EDX", 0x02},
        {"RDTSCP", 0x07},          {"RDTSC", 0x05},       {"MOVSB", 0xC0},         {"LODSQ", 0x41},
        {"REP STOSD", 0x80},       {"OUTSB", 0x40},       {"XCHG EBX,ECX", 0x0A},  {"XADD [RAX],EDX", 0x04},
        {"CMPXCHG EBX,ECX", 0x09}, {"CDQ", 0x04},         {"CBW", 0x01},           {"LOOP lbl", 0x02},
        {"POP RBP", 0x20},         {"PUSH RBP", 0},       {"SETE BL", 0x08},       {"BSWAP ESI", 0x40},
        {"XCHG RAX,RDX", 0x05},    {"MOV RDI,5", 0x80},   {"SHL EBX,CL", 0x08},    {"IN AL,DX", 0x01},
    };
    ExpectMarks(cases);
}

TEST_F(AsmInstructionForms, ReferencesJumpsAndPushesReachTheCallbacks) {
    EXPECT_EQ(BytesOf("mov eax,v4"), (FormBytes{0x8B, 0x05}));
    EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_SELF, &asm_recorder::var4, 0, 4}}));

    EXPECT_EQ(BytesOf("mov dword ptr [v4+8],5"), (FormBytes{0xC7, 0x05, 0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_SELF, &asm_recorder::var4, 4, 4}}));

    EXPECT_EQ(BytesOf("mov dword ptr v4,5"), (FormBytes{0xC7, 0x05, 0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_SELF, &asm_recorder::var4, -4, 4}}));

    recorded = asm_recorder::Log();
    EXPECT_EQ(Assemble("lea rax,[v4+rbx]"), kE2577);

    EXPECT_EQ(BytesOf("JMP @@L"), FormBytes{});
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"lookup", "jump"}));
    EXPECT_EQ(recorded.jumps,
              (std::vector<asm_recorder::Jump>{{static_cast<std::int8_t>(0xEB), &asm_recorder::local_label, 0}}));

    EXPECT_EQ(BytesOf("JNZ lbl"), FormBytes{});
    EXPECT_EQ(recorded.jumps, (std::vector<asm_recorder::Jump>{{0x75, &asm_recorder::label_sym, 0}}));
    EXPECT_EQ(BytesOf("JECXZ lbl"), (FormBytes{0x67}));
    EXPECT_EQ(recorded.jumps,
              (std::vector<asm_recorder::Jump>{{static_cast<std::int8_t>(0xE3), &asm_recorder::label_sym, 0}}));
    EXPECT_EQ(BytesOf("LOOP lbl,ECX"), (FormBytes{0x67}));
    EXPECT_EQ(recorded.jumps,
              (std::vector<asm_recorder::Jump>{{static_cast<std::int8_t>(0xE2), &asm_recorder::label_sym, 0}}));

    EXPECT_EQ(BytesOf("CALL proc"), (FormBytes{0xE8}));
    EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_SELF, &asm_recorder::routine_sym, 0, 4}}));
    EXPECT_EQ(BytesOf("CALL v8"), (FormBytes{0xFF, 0x15}));
    EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_SELF, &asm_recorder::var8, 0, 4}}));

    EXPECT_EQ(BytesOf("PUSH R12"), (FormBytes{0x41, 0x54}));
    EXPECT_EQ(recorded.pushes, (std::vector<std::int32_t>{12}));
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"push", "byte", "byte"}));

    EXPECT_EQ(BytesOf("MOV EAX, ABS [1000h]"), (FormBytes{0xA1, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(BytesOf("MOV EAX, ABS v4"), (FormBytes{0xA1}));
    EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_LONG, &asm_recorder::var4, 0, 8}}));
    EXPECT_EQ(BytesOf("MOVS v8, v8"), (FormBytes{0x48, 0xA5}));
    EXPECT_TRUE(recorded.fixups.empty());
}

}  // namespace
