// Whole statements through the entry point: the bytes of the forms whose choice the form order
// fixes, what leaves through each callback and in which order, statement boundaries, the
// external error numbers with the partial output that stays, and the modified-register mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assembler_interface.h"
#include "assembler_test_support.h"

namespace {

using x86asm_test::assemble;
using x86asm_test::Assembled;
using x86asm_test::AssemblerTest;
using x86asm_test::recorded;

class X86Statement : public AssemblerTest {};

struct BytesCase {
    const char* text;
    std::vector<std::uint8_t> bytes;
};

TEST_F(X86Statement, FormOrderChoosesTheEncoding) {
    const BytesCase cases[] = {
        {"MOV EAX, EBX", {0x89, 0xD8}},
        {"XOR AL, BL", {0x32, 0xC3}},
        {"ADD AL, BL", {0x00, 0xD8}},
        {"ADD EAX, 5", {0x83, 0xC0, 0x05}},
        {"ADD EAX, 200", {0x05, 0xC8, 0x00, 0x00, 0x00}},
        {"ADD EAX, 500", {0x05, 0xF4, 0x01, 0x00, 0x00}},
        {"ADD AL, 200", {0x04, 0xC8}},
        {"ADD AX, 5", {0x66, 0x05, 0x05, 0x00}},
        {"ADD DWORD PTR [EBX], -1", {0x83, 0x03, 0xFF}},
        {"SHL EAX, 1", {0xD1, 0xE0}},
        {"SHL EAX, CL", {0xD3, 0xE0}},
        {"SHL EAX, 4", {0xC1, 0xE0, 0x04}},
        {"INT 3", {0xCC}},
        {"INT 21H", {0xCD, 0x21}},
        {"XCHG EAX, ECX", {0x91}},
        {"XCHG ECX, EAX", {0x91}},
        {"XCHG ECX, EDX", {0x87, 0xCA}},
        {"IDIV EAX, ECX", {0xF7, 0xF9}},
        {"IDIV ECX", {0xF7, 0xF9}},
        {"BT [EAX], CX", {0x66, 0x0F, 0xA3, 0x08}},
        {"CMP WORD PTR [EBX], AX", {0x66, 0x39, 0x03}},
        {"MOV [EAX], 5", {0xC7, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {"MOV ECX, 5", {0xB9, 0x05, 0x00, 0x00, 0x00}},
        {"MOV AH, 5", {0xB4, 0x05}},
        {"MOV AL, [EAX+8]", {0x8A, 0x40, 0x08}},
        {"CVTSI2SD XMM0, [EAX]", {0xF2, 0x0F, 0x2A, 0x00}},
        {"INC [EAX]", {0xFF, 0x00}},
        {"NEG [EAX]", {0xF7, 0x18}},
        {"FIST [EAX]", {0xDF, 0x10}},
        {"FICOM [EAX]", {0xDE, 0x10}},
        {"INC ECX", {0x41}},
        {"DEC CX", {0x66, 0x49}},
        {"PUSH 5", {0x6A, 0x05}},
        {"PUSH 500", {0x68, 0xF4, 0x01, 0x00, 0x00}},
        {"PUSH WORD PTR 5", {0x66, 0x68, 0x05, 0x00}},
        {"PUSH [EAX]", {0xFF, 0x30}},
        {"SETE [EAX]", {0x0F, 0x94, 0x00}},
        {"FLD [EAX]", {0xD9, 0x00}},
        {"FILD [EAX]", {0xDF, 0x00}},
        {"FIADD [EAX]", {0xDA, 0x00}},
        {"FADD ST(1), ST", {0xDC, 0xC1}},
        {"FADD ST, ST(2)", {0xD8, 0xC2}},
        {"FSTSW AX", {0x9B, 0xDF, 0xE0}},
        {"FNSTSW AX", {0xDF, 0xE0}},
        {"FINIT", {0x9B, 0xDB, 0xE3}},
        {"IRET", {0x66, 0xCF}},
        {"IRETD", {0xCF}},
        {"LFENCE", {0x0F, 0xAE, 0xE8}},
        {"UD1", {0x0F, 0xB9}},
        {"PAUSE", {0xF3, 0x90}},
        {"REP MOVSB", {0xF3, 0xA4}},
        {"LOCK ADD [EAX], EBX", {0xF0, 0x01, 0x18}},
        {"MOV AX, ES:[EDI]", {0x66, 0x26, 0x8B, 0x07}},
        {"MOVSD", {0xA5}},
        {"CMPSD", {0xA7}},
        {"and eax, 1", {0x83, 0xE0, 0x01}},
        {"Not ecx", {0xF7, 0xD1}},
        {"PFADD MM0, [EAX+8]", {0x0F, 0x0F, 0x40, 0x08, 0x9E}},
        {"CMPLTPS XMM1, XMM2", {0x0F, 0xC2, 0xCA, 0x01}},
        {"CMPGESD XMM1, XMM2", {0xF2, 0x0F, 0xC2, 0xD1, 0x02}},
        {"CMPLESD XMM2, XMM1", {0xF2, 0x0F, 0xC2, 0xD1, 0x02}},
        {"BLENDVPS XMM1, XMM2, XMM0", {0x66, 0x0F, 0x38, 0x14, 0xCA}},
        {"EXTRQ XMM1, 4, 8", {0x66, 0x0F, 0x78, 0xC1, 0x04, 0x08}},
        {"ROUNDSD XMM0, QWORD PTR [EAX], 1", {0x66, 0x0F, 0x3A, 0x0B, 0x00, 0x01}},
        {"MOVQ XMM0, [EAX]", {0xF3, 0x0F, 0x7E, 0x00}},
        {"MOVQ [EAX], XMM0", {0x66, 0x0F, 0xD6, 0x00}},
        {"MOVD EAX, XMM1", {0x66, 0x0F, 0x7E, 0xC8}},
        {"PSRLQ MM1, 4", {0x0F, 0x73, 0xD1, 0x04}},
        {"PMADDWD MM1, MM2", {0x0F, 0xF5, 0xCA}},
        {"PHADDSW XMM1, XMM2", {0x66, 0x0F, 0x38, 0x03, 0xCA}},
        {"CRC32 EAX, CX", {0x66, 0xF2, 0x0F, 0x38, 0xF1, 0xC1}},
        {"MOVAPS ES:[EAX], XMM1", {0x26, 0x0F, 0x29, 0x08}},
        {"MOVDQU ES:[EAX], XMM1", {0x26, 0xF3, 0x0F, 0x7F, 0x08}},
    };
    for (const BytesCase& c : cases) {
        recorded = {};
        Assembled a = assemble(c.text);
        EXPECT_EQ(a.result, 0) << c.text;
        EXPECT_EQ(recorded.bytes, c.bytes) << c.text;
        EXPECT_TRUE(recorded.fixups.empty() && recorded.jumps.empty()) << c.text;
    }
}

TEST_F(X86Statement, SymbolsLeaveAsFixupsAndJumps) {
    void* var4 = &x86asm_test::var4;
    void* lbl = &x86asm_test::label_sym;
    struct Case {
        const char* text;
        std::vector<std::string> events;
        void* symbol;
        std::int32_t cls;
    } cases[] = {
        {"JMP lbl", {"jump EB"}, lbl, -1},
        {"JE lbl", {"jump 74"}, lbl, -1},
        {"JCXZ lbl", {"byte 67", "jump E3"}, lbl, -1},
        {"LOOP lbl, CX", {"byte 67", "jump E2"}, lbl, -1},
        {"LOOP lbl, ECX", {"jump E2"}, lbl, -1},
        {"CALL proc", {"byte E8", "fixup"}, &x86asm_test::routine, CHASM::FC_SELF},
        {"CALL var4", {"byte FF", "byte 15", "fixup"}, var4, CHASM::FC_LONG},
        {"MOV EAX, var4", {"byte A1", "fixup"}, var4, CHASM::FC_LONG},
        {"MOV EAX, [var4]", {"byte 8B", "byte 05", "fixup"}, var4, CHASM::FC_LONG},
        {"MOV var4, 7",
         {"byte C7", "byte 05", "fixup", "byte 07", "byte 00", "byte 00", "byte 00"},
         var4,
         CHASM::FC_LONG},
        {"PUSH OFFSET var4", {"byte 68", "fixup"}, var4, CHASM::FC_LONG},
        {"PFADD MM0, var8", {"byte 0F", "byte 0F", "byte 05", "fixup", "byte 9E"}, &x86asm_test::var8, CHASM::FC_LONG},
    };
    for (const Case& c : cases) {
        recorded = {};
        EXPECT_EQ(assemble(c.text).result, 0) << c.text;
        EXPECT_EQ(recorded.events, c.events) << c.text;
        if (c.cls < 0) {
            ASSERT_EQ(recorded.jumps.size(), 1u) << c.text;
            EXPECT_EQ(recorded.jumps[0].symbol, c.symbol) << c.text;
        } else {
            ASSERT_EQ(recorded.fixups.size(), 1u) << c.text;
            EXPECT_EQ(recorded.fixups[0], (x86asm_test::Fixup{0, 0, c.symbol, c.cls})) << c.text;
        }
    }
}

TEST_F(X86Statement, JumpCarriesTheTargetOffset) {
    EXPECT_EQ(assemble("JNZ lbl+4").result, 0);
    ASSERT_EQ(recorded.jumps.size(), 1u);
    EXPECT_EQ(recorded.jumps[0], (x86asm_test::Jump{4, &x86asm_test::label_sym, 0x75}));
    EXPECT_TRUE(recorded.bytes.empty());
}

TEST_F(X86Statement, LabelEndsItsStatement) {
    Assembled a = assemble("L1: NOP");
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(recorded.labels, std::vector<std::string>{"?L1"});
    EXPECT_TRUE(recorded.bytes.empty());
    EXPECT_EQ(a.rest, "NOP");
    EXPECT_EQ(assemble(a.rest).result, 0);
    EXPECT_EQ(recorded.bytes, std::vector<std::uint8_t>{0x90});

    recorded = {};
    a = assemble("@@done:");
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(recorded.labels, std::vector<std::string>{"?@@done"});
    EXPECT_EQ(a.rest, "");

    recorded = {};
    a = assemble("NOP ; NOP");
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.rest, "; NOP");
}

TEST_F(X86Statement, DirectivesEmitAsTheyParse) {
    EXPECT_EQ(assemble(".ALIGN 8").result, 0);
    EXPECT_EQ(recorded.alignments, std::vector<std::int32_t>{8});
    EXPECT_EQ(recorded.events, std::vector<std::string>{"align"});
    recorded = {};
    EXPECT_EQ(assemble("DW 1, -2").result, 0);
    EXPECT_EQ(recorded.bytes, (std::vector<std::uint8_t>{1, 0, 0xFE, 0xFF}));
}

TEST_F(X86Statement, RejectionsReturnTheExternalNumberAndKeepPartialOutput) {
    struct Case {
        const char* text;
        std::uint32_t flags;
        std::int32_t result;
        std::vector<std::string> events;  // what left before the rejection
    } cases[] = {
        {"FOO EAX", 1, -1, {"label"}},
        {"NOP EAX", 1, -12, {}},
        {"MOV AL, EBX", 1, -3, {}},
        {"MOV EAX, [ESP*2]", 1, -1, {}},
        {"MOV EAX, [EAX+ESP*2]", 1, -8, {}},
        {".ALIGN 3", 1, -12, {}},
        {".ALIGN 32", 1, -12, {}},
        {".ALIGN 8", 0, -1, {}},
        {"DB 1, 2, 300", 1, -9, {"byte 01", "byte 02"}},
        {"FLD TWORD PTR [EBX]", 1, -12, {}},
        {"MOV EAX, TWORD PTR [EBX]", 1, -1, {}},
        {"BLENDVPS XMM1, XMM2", 1, -12, {}},
        {"INSERTQ XMM1, XMM2, 4, 8", 1, -12, {}},
        {"ROUNDSD XMM0, DQWORD PTR [EAX], 1", 1, -12, {}},
        {"LOCK", 1, -1, {}},
        {"MOV EAX, [EBX", 1, -1, {}},
        {"MOV EAX, 1/0", 1, -14, {}},
        {"TEST EAX, [EBX]", 1, -3, {}},
        // A register is never widened to the other side's width (the processor has no such form).
        {"CMP EAX, BX", 1, -3, {}},
        {"CMP BX, EAX", 1, -3, {}},
        {"CMP EAX, WORD PTR [EBX]", 1, -3, {}},
        {"BT EAX, CX", 1, -3, {}},
        {"BTS AX, ECX", 1, -3, {}},
        {"BT DWORD PTR [EAX], CX", 1, -3, {}},
        {"BSF EAX, BX", 1, -3, {}},
        {"BSR BX, DWORD PTR [EAX]", 1, -3, {}},
    };
    for (const Case& c : cases) {
        recorded = {};
        EXPECT_EQ(assemble(c.text, c.flags).result, c.result) << c.text;
        EXPECT_EQ(recorded.events, c.events) << c.text;
    }
}

TEST_F(X86Statement, ModifiedMaskNamesTheWrittenRegisters) {
    struct Case {
        const char* text;
        std::uint32_t mask;
    } cases[] = {
        {"MOVD EAX, XMM1", 0x01},
        {"MOVD [EAX], XMM1", 0x00},
        {"MOV ECX, 5", 0x02},
        {"MOV BH, 1", 0x08},
        {"MOV [EBX], ECX", 0x00},
        {"ADD EDX, [EBX]", 0x04},
        {"XCHG ECX, EDX", 0x06},
        {"XCHG EAX, EDI", 0x81},
        {"CMP EAX, EBX", 0x00},
        {"MUL ECX", 0x05},
        {"SETE AH", 0x01},
        {"POP ESI", 0x40},
        {"POPAD", 0xEF},
        {"CPUID", 0x0F},
        {"REP MOVSB", 0xC2},
        {"REPNE SCASB", 0xC2},
        {"LODSB", 0x41},
        {"LOOP lbl", 0x02},
        {"PEXTRW EDX, XMM1, 3", 0x04},
        {"CVTTSD2SI EBP, XMM0", 0x20},
        {"CMPXCHG [EAX], EBX", 0x09},
    };
    for (const Case& c : cases) {
        recorded = {};
        Assembled a = assemble(c.text);
        EXPECT_EQ(a.result, 0) << c.text;
        EXPECT_EQ(a.modified, c.mask) << c.text;
    }
}

}  // namespace
