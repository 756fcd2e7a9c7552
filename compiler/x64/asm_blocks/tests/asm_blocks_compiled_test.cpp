// Asm bodies compiled through the library's start: the node each body becomes, the messages for
// bad statements, labels and names, what names in operands stand for, and the blocks written
// into the code with their fixups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_block_fixture.h"
#include "fixups.h"
#include "symbol.h"

namespace {

class AsmBodyTest : public AsmBlockTest {};

// The implementation part starts at line 4 of the unit (CompileUnit).
constexpr int kFirstLine = 4;

TEST_F(AsmBodyTest, AnEmptyBodyIsOneNodeWithoutBlocksAndAsmIsUnsafeCode) {
    ASSERT_NE(CompileUnit("procedure P; asm end;"), nullptr) << MessageLines();
    EXPECT_EQ(Statements("P"), "asm 0");
    EXPECT_EQ(MessageLines(), "");
    ReleaseCompiledUnits();
    host.messages.clear();
    ASSERT_NE(CompileUnit("{$WARN UNSAFE_CODE ON}\nprocedure P; asm end;"), nullptr) << MessageLines();
    EXPECT_EQ(Statements("P"), "asm 0");
    EXPECT_EQ(MessageLines(), std::to_string(kFirstLine + 1) + ": W1047 Unsafe code 'ASM'");
}

// An operand nested deeper than the compiler's bound ends the compile with E2156; a deep one
// within it assembles.
TEST_F(AsmBodyTest, DeeplyNestedOperands) {
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_EQ(CompileUnit("procedure P;\nasm\nmov eax, " + deep + "\nend;"), nullptr);
    std::string messages = MessageLines();
    EXPECT_NE(messages.find("E2156 Expression too complicated"), std::string::npos) << messages.substr(0, 200);
    for (const char* prefix : {"-", "high ", "offset "}) {
        ReleaseCompiledUnits();
        host.messages.clear();
        std::string chain;
        for (int i = 0; i < 50000; ++i) chain += prefix;
        EXPECT_EQ(CompileUnit("var G: Integer;\nprocedure P;\nasm\nmov eax, " + chain + "G\nend;"), nullptr) << prefix;
        EXPECT_NE(MessageLines().find("E2156 Expression too complicated"), std::string::npos) << prefix;
    }
    // Nested just within the bound, on the smallest stack a host gives.
    ReleaseCompiledUnits();
    host.messages.clear();
    const std::string within = std::string(1100, '(') + "1" + std::string(1100, ')');
    ASSERT_NE(CompileUnitOnSmallStack("procedure P;\nasm\nmov eax, " + within + "\nend;"), nullptr) << MessageLines();
    EXPECT_EQ(CodeOf("P"), "B8 01 00 00 00");
}

// A UTF-8 source: the assembler reads the statement in the ANSI code page, and the scanner resumes
// where the assembler stopped, counted in the source's bytes.
TEST_F(AsmBodyTest, StatementsAreReadInTheAnsiCodePage) {
    Source("U",
           "\xEF\xBB\xBFunit U;\ninterface\nimplementation\nprocedure P;\nasm\n"
           "db '\xC3\xA9\xC3\xA9', 'x'; nop // \xC3\xA9\nnop\nend;\nend.\n");
    unit = Compile("U");
    ASSERT_NE(unit, nullptr) << MessageLines();
    EXPECT_EQ(CodeOf("P"), "E9 E9 78 90 90");
    EXPECT_EQ(MessageLines(), "");
}

#ifndef QX_TARGET_X86

std::string Repeat(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

struct BodyCase {
    const char* body;        // the statements of procedure P, from line kFirstLine + 1
    const char* statements;  // the body's node and its blocks
    const char* code;        // the bytes written for it
};

// Blocks keep the order and the lines of what the assembler produced; bytes come in blocks of at
// most 255; the registers written reach the node's flags.
TEST_F(AsmBodyTest, BodiesBecomeBlocksInOrder) {
    const std::string db300 = "db " + Repeat("1,", 299) + "1";
    const BodyCase cases[] = {
        {"nop; nop // two on a line", "asm 0 [1 bytes @5] [1 bytes @5]", "90 90"},
        {"nop { a comment }\nnop (* another *) ; nop", "asm 0 [1 bytes @5] [1 bytes @6] [1 bytes @6]", "90 90 90"},
        {"@@L: dec ecx\njnz @@L", "asm 1000 [label @@L @5] [2 bytes @5] [jump 75 @@L @6]", "FF C9 75 FC"},
        {"mov eax, 1", "asm 400 [5 bytes @5]", "B8 01 00 00 00"},
        {"mov edx, 1", "asm 800 [5 bytes @5]", "BA 01 00 00 00"},
        {"mov ecx, 1\nmov eax, ecx", "asm 1400 [5 bytes @5] [2 bytes @6]", "B9 01 00 00 00 89 C8"},
        {"jmp Q", "asm 0 [1 bytes @5] [ref 0 Q 0 w4 @5]", "E9 00 00 00 00"},
        {"je Q", "asm 0 [2 bytes @5] [ref 0 Q 0 w4 @5]", "0F 84 00 00 00 00"},
        {"nop\n.align 8\nnop", "asm 0 [1 bytes @5] [align 8 @6] [1 bytes @7]", "90 48 8D 80 00 00 00 00 90"},
    };
    for (const BodyCase& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        ASSERT_NE(CompileUnit(std::string("procedure Q; begin end;\nprocedure P;\nasm\n") + c.body + "\nend;"), nullptr)
            << c.body << "\n"
            << MessageLines();
        // Lines: Q at 4, P at 5, ASM at 6: the body from 7.
        std::string expected = c.statements;
        for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at + 1)) {
            if (at + 1 < expected.size() && expected[at + 1] >= '0' && expected[at + 1] <= '9')
                expected[at + 1] = static_cast<char>(expected[at + 1] + 2);
        }
        EXPECT_EQ(Statements("P"), expected) << c.body;
        EXPECT_EQ(CodeOf("P"), c.code) << c.body;
        EXPECT_EQ(MessageLines(), "") << c.body;
    }
    ReleaseCompiledUnits();
    ASSERT_NE(CompileUnit("procedure P;\nasm\n" + db300 + "\nend;"), nullptr) << MessageLines();
    EXPECT_EQ(Statements("P"), "asm 0 [255 bytes @6] [45 bytes @6]");
    EXPECT_EQ(CodeOf("P"), Hex(std::vector<std::uint8_t>(300, 1)));
}

// A jump to a routine is written near, with a PC-relative fixup to it for its field.
TEST_F(AsmBodyTest, JumpsToRoutinesCarryAFixupForTheirField) {
    ASSERT_NE(CompileUnit("procedure Q; begin end;\nprocedure P;\nasm\nnop\nje Q\njmp Q\nend;"), nullptr)
        << MessageLines();
    EXPECT_EQ(CodeOf("P"), "90 0F 84 00 00 00 00 E9 00 00 00 00");
    std::vector<AsmFixupAt> fixups = FixupsOf("P");
    ASSERT_EQ(fixups.size(), 2u);
    std::int32_t start = routines["P"].start;
    EXPECT_EQ(fixups[0].offset - start, 3);
    EXPECT_EQ(fixups[1].offset - start, 8);
    for (const AsmFixupAt& f : fixups) {
        EXPECT_EQ(f.kind, fixRel32);
        ASSERT_NE(f.target, nullptr);
        EXPECT_STREQ(f.target->name, "Q");
    }
}

// 8-byte references keep their width: DQ of a variable and MOV r64 with OFFSET write 8-byte
// fields with absolute 64-bit fixups, DD a 4-byte one.
TEST_F(AsmBodyTest, EightByteReferencesKeepTheirWidth) {
    ASSERT_NE(CompileUnit("var V: Int64;\nprocedure P;\nasm\ndq V\nmov rax, offset V\ndd V\nend;"), nullptr)
        << MessageLines();
    EXPECT_EQ(CodeOf("P"), "00 00 00 00 00 00 00 00 48 B8 00 00 00 00 00 00 00 00 00 00 00 00");
    std::vector<AsmFixupAt> fixups = FixupsOf("P");
    ASSERT_EQ(fixups.size(), 3u);
    std::int32_t start = routines["P"].start;
    const std::pair<std::int32_t, std::uint8_t> expected[] = {{0, fixAbs64}, {10, fixAbs64}, {18, fixAbs32}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fixups[i].offset - start, expected[i].first) << i;
        EXPECT_EQ(fixups[i].kind, expected[i].second) << i;
        EXPECT_STREQ(fixups[i].target->name, "V") << i;
    }
}

// Jumps to the body's labels go through the routine's branch records: each takes its short form
// where the distance fits a byte and keeps the near one otherwise; LOOP and JRCXZ have only the
// short form, and the routine's end reports one whose label is out of its reach (at the body's
// END, line 9 here, where the distances are settled).
TEST_F(AsmBodyTest, JumpsToLabelsTakeTheFormTheirDistanceAllows) {
    auto zeros = [](int n) {
        return std::pair{"db " + Repeat("0,", n - 1) + "0\n",
                         Hex(std::vector<std::uint8_t>(static_cast<std::size_t>(n), 0))};
    };
    const auto [d126, z126] = zeros(126);
    const auto [d127, z127] = zeros(127);
    const auto [d128, z128] = zeros(128);
    const std::string loopOut = "9: E2120 LOOP/JCXZ distance out of range";
    struct JumpCase {
        std::string body, code, messages;
    };
    const JumpCase cases[] = {
        {"jmp @@L\nnop\n@@L: ret", "EB 01 90 C3", ""},
        {"jz @@L\nnop\n@@L: ret", "74 01 90 C3", ""},
        {"@@L: nop\nloop @@L", "90 E2 FD", ""},
        {"jrcxz @@L\nnop\n@@L: ret", "E3 01 90 C3", ""},
        // A jump to the next instruction is no jump at all; one behind code the body wrote after
        // a jump stays, as written.
        {"jmp @@L\n@@L: ret", "C3", ""},
        {"jmp @@L\nnop\njmp @@M\n@@L: ret\n@@M: mov eax, 1\nret", "EB 03 90 EB 01 C3 B8 01 00 00 00 C3", ""},
        // A byte reaches 127 ahead and 128 back of the instruction's end.
        {"jmp @@L\n" + d127 + "@@L: ret", "EB 7F " + z127 + " C3", ""},
        {"jnz @@L\n" + d128 + "@@L: ret", "0F 85 80 00 00 00 " + z128 + " C3", ""},
        {"@@L: " + d126 + "jmp @@L", z126 + " EB 80", ""},
        {"@@L: nop\n" + d126 + "jmp @@L", "90 " + z126 + " E9 7C FF FF FF", ""},
        {"@@L: " + d126 + "loop @@L", z126 + " E2 80", ""},
        {"@@L: nop\n" + d126 + "loop @@L", "", loopOut},
        {"jrcxz @@L\n" + d128 + "@@L: ret", "", loopOut},
    };
    for (const JumpCase& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        CompileUnit("procedure P;\nasm\n" + c.body + "\nend;");
        std::string messages = MessageLines();
        if (c.messages.empty()) {
            EXPECT_EQ(messages, "") << c.body;
            EXPECT_EQ(CodeOf("P"), c.code) << c.body;
        } else {
            EXPECT_EQ(messages, c.messages) << c.body;
        }
    }
}

// An 8-byte address of a label adds the label's place to the whole field: a negative addend
// carries into the upper half.
TEST_F(AsmBodyTest, AnEightByteLabelAddressTakesTheCarry) {
    ASSERT_NE(CompileUnit("procedure P;\nasm\nnop\n@@L: nop\ndq @@L - 1\ndd @@L - 2\nend;"), nullptr) << MessageLines();
    EXPECT_EQ(CodeOf("P"), "90 90 00 00 00 00 00 00 00 00 FF FF FF FF");
    std::vector<AsmFixupAt> fixups = FixupsOf("P");
    ASSERT_EQ(fixups.size(), 2u);
    EXPECT_EQ(fixups[0].kind, fixAbs64);
    EXPECT_EQ(fixups[1].kind, fixAbs32);
    for (const AsmFixupAt& f : fixups) EXPECT_STREQ(f.target->name, "P");
}

struct MessageCase {
    const char* declarations;  // before P, one line
    const char* body;          // P's statements, from line kFirstLine + 3
    const char* messages;      // with their lines
};

// Each fault is reported once, at its statement's line, and the next statement still assembles.
TEST_F(AsmBodyTest, FaultsAreReportedAtTheirLines) {
    const MessageCase cases[] = {
        {"", "jmp @@X\nnop", "7: E2003 Undeclared identifier: '@@X'"},
        {"", "@@X:\nnop\n@@X:", "9: E2073 Label already defined: '@@X'"},
        {"procedure Q; begin end;", "loop Q\nnop", "7: E2120 LOOP/JCXZ distance out of range"},
        {"var V: Int64;", "jmp V\nnop", "7: E2031 Label expected"},
        {"", "mov eax,\nnop", "7: E2105 Inline assembler syntax error"},
        {"",
         "jmp @@End ]\nmov al, ebx\n@@End:", "7: E2105 Inline assembler syntax error\n8: E2107 Operand size mismatch"},
        {"", "mov al, ebx\nnop", "7: E2107 Operand size mismatch"},
        {"", "mov eax,\nmov al, ebx\nnop", "7: E2105 Inline assembler syntax error\n8: E2107 Operand size mismatch"},
        {"", "nop\nfoo bar baz; nop\nnop", "8: E2003 Undeclared identifier: 'foo'"},
        {"var V: Integer;", "nop\nV bar; nop\nnop", "8: E2031 Label expected"},
        {"", "lea rax, @Result\nnop", "7: E2003 Undeclared identifier: '@Result'"},
        {"", "mov eax, Nowhere\nnop", "7: E2003 Undeclared identifier: 'Nowhere'"},
        {"var V: Integer;", "mov eax, [rbx + V]",
         "7: E2577 Assembler instruction requires a 32bit absolute address fixup which is invalid for 64bit"},
        {"", "mov rax, @Params\n.params 4\nmov rax, @Params", "7: E2003 Undeclared identifier: '@Params'"},
        {"const S = [1, 63];", "mov rax, S", "7: E2113 Numeric overflow"},
        {"const T = 'ABCDE';", "mov eax, T", "7: E2114 String constant too long"},
        {"const Half = 1.5;", "mov eax, Half", "7: E2109 Constant expected"},
        {"type C = class F: Integer; property X: Integer read F; end;", "mov eax, C.X",
         "7: E2105 Inline assembler syntax error"},
    };
    for (const MessageCase& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        CompileUnit(std::string(c.declarations) + "\nprocedure P;\nasm\n" + c.body + "\nend;");
        EXPECT_EQ(MessageLines(), c.messages) << c.body;
    }
}

struct NameCase {
    const char* declarations;
    const char* header;  // P's heading after "function P" or "procedure P"
    const char* body;
    const char* code;
};

// Parameters stay in the registers they arrive in; locals are memory; constants are values;
// fields, types and Unit@Name resolve as the compiler resolves them.
TEST_F(AsmBodyTest, NamesInOperands) {
    const NameCase cases[] = {
        {"", "procedure P(A: Int64)", "mov rax, A", "48 89 C8"},
        {"", "procedure P(I: Integer; J: Integer)", "mov eax, J", "89 D0"},
        {"", "procedure P(A: Int64; B: Double)", "movsd xmm0, B", "F2 0F 10 C1"},
        {"", "procedure P(var A: Integer)", "mov rax, A", "48 89 C8"},
        {"const C = AnsiString('AB');", "procedure P", "mov eax, C", "B8 42 41 00 00"},
        {"const C = 'AB';", "procedure P", "mov eax, C", "B8 42 00 41 00"},
        {"const C = 'A';", "procedure P", "mov eax, C", "B8 41 00 00 00"},
        {"const C = 7;", "procedure P", "mov eax, C + 1", "B8 08 00 00 00"},
        {"type R = record A, B: Integer; end;", "procedure P", "mov eax, R.B", "B8 04 00 00 00"},
        {"type R = record A, B: Integer; end;", "procedure P", "mov eax, type R", "B8 08 00 00 00"},
        {"type R = record A, B: Integer; end;", "procedure P(var X: R)", "mov eax, [rcx].R.B", "8B 41 04"},
        {"type R = record A, B: Integer; end;\nvar V: R;", "procedure P", "mov eax, V.B", "8B 05 04 00 00 00"},
        // G's offset is 4 past F's (the tests' TObject holds no fields).
        {"type C = class F, G: Integer; end;", "procedure P", "mov eax, C.G", "B8 04 00 00 00"},
        {"type C = class F, G: Integer; end;", "procedure P(X: C)", "mov eax, [rcx].C.G", "8B 41 04"},
    };
    for (const NameCase& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        ASSERT_NE(CompileUnit(std::string(c.declarations) + "\n" + c.header + ";\nasm\n" + c.body + "\nend;"), nullptr)
            << c.body << "\n"
            << MessageLines();
        EXPECT_EQ(CodeOf("P"), c.code) << c.header << "; " << c.body;
        EXPECT_EQ(MessageLines(), "") << c.body;
    }
}

// The Win64 build has asm bodies only: an asm block among statements is refused.
TEST_F(AsmBodyTest, AsmAmongStatementsIsRefused) {
    EXPECT_EQ(CompileUnit("procedure P;\nbegin\n  asm nop end;\nend;"), nullptr);
    EXPECT_EQ(MessageLines(), "6: E1025 Unsupported language feature: 'ASM'");
}

// Global names: Unit@Name is Unit.Name, @Result is the result of a function.
TEST_F(AsmBodyTest, QualifiedNamesAndTheResult) {
    ASSERT_NE(CompileUnit("var G: Integer;\nprocedure P;\nasm\nmov eax, G\nmov eax, U@G\nmov eax, U.G\nend;"), nullptr)
        << MessageLines();
    EXPECT_EQ(CodeOf("P"), "8B 05 00 00 00 00 8B 05 00 00 00 00 8B 05 00 00 00 00");
    std::vector<AsmFixupAt> fixups = FixupsOf("P");
    ASSERT_EQ(fixups.size(), 3u);
    for (const AsmFixupAt& f : fixups) {
        EXPECT_EQ(f.kind, fixRel32);
        EXPECT_STREQ(f.target->name, "G");
    }
    ReleaseCompiledUnits();
    ASSERT_NE(CompileUnit("function F: Integer;\nasm\nmov eax, @Result\nmov eax, Result\nend;"), nullptr)
        << MessageLines();
    EXPECT_EQ(MessageLines(), "");
    // The result is a local of the frame: 16 bytes of locals, the result at -4: [RBP + 12].
    EXPECT_EQ(CodeOf("F"), "8B 45 0C 8B 45 0C");
}

#endif

#ifdef QX_TARGET_X86

// Locals and parameters are at their own offsets from EBP; the x86 assembler's results become the
// same messages.
TEST_F(AsmBodyTest, TheX86AssemblerReadsTheBody) {
    ASSERT_NE(CompileUnit("procedure P;\nvar X, L: Integer;\nasm\nlea eax, X\nmov eax, L\nend;"), nullptr)
        << MessageLines();
    EXPECT_EQ(CodeOf("P"), "8D 45 FC 8B 45 F8");
    EXPECT_EQ(Statements("P"), "asm 400 [3 bytes @7] [3 bytes @8]");
    // The register convention's first three parameters stay in EAX, EDX and ECX; the rest are pushed
    // left to right, the last at [EBP+8]; the stack conventions push right to left.
    const std::pair<const char*, const char*> params[] = {
        {"procedure P(A, B, C, D, E: Integer);\nasm\nmov eax, B\nmov eax, C\nmov eax, D\nmov eax, E\nend;",
         "89 D0 89 C8 8B 45 0C 8B 45 08"},
        {"procedure P(A, B: Integer); stdcall;\nasm\nmov eax, A\nmov eax, B\nend;", "8B 45 08 8B 45 0C"},
        {"procedure P(var A: Integer; B: Integer); cdecl;\nasm\nmov eax, A\nmov eax, B\nend;", "8B 45 08 8B 45 0C"},
    };
    for (const auto& [source, code] : params) {
        ReleaseCompiledUnits();
        host.messages.clear();
        ASSERT_NE(CompileUnit(source), nullptr) << MessageLines();
        EXPECT_EQ(CodeOf("P"), code) << source;
    }
    ReleaseCompiledUnits();
    host.messages.clear();
    CompileUnit("procedure P;\nasm\nmov al, ebx\nfoo\njmp @@X\nnop\nend;");
    EXPECT_EQ(MessageLines(),
              "6: E2107 Operand size mismatch\n7: E2003 Undeclared identifier: 'foo'\n"
              "8: E2003 Undeclared identifier: '@@X'");
}

// Among ordinary statements an asm block is one statement of the list; a jump to a label of a label
// section ends its node and becomes a goto, the label's definition a label statement.
TEST_F(AsmBodyTest, AsmBlocksAmongStatements) {
    ASSERT_NE(CompileUnit("procedure P;\nvar X, L: Integer;\nbegin\n  X := 1;\n  asm lea eax, X; mov eax, L end;\n"
                          "  L := 2;\nend;"),
              nullptr)
        << MessageLines();
    std::string statements = Statements("P");
    EXPECT_NE(statements.find("\nasm 400 [3 bytes @8] [3 bytes @8]\n"), std::string::npos) << statements;
    EXPECT_EQ(CodeOf("P"), "8D 45 FC 8B 45 F8");
    ReleaseCompiledUnits();
    ASSERT_NE(CompileUnit("procedure P;\nlabel L;\nbegin\n  asm nop; jmp L; nop end;\n  L:\nend;"), nullptr)
        << MessageLines();
    EXPECT_EQ(Statements("P"), "asm 0 [1 bytes @7]\n184 L\nasm 0 [1 bytes @7]\n185 L\n27") << MessageLines();
    ReleaseCompiledUnits();
    ASSERT_NE(
        CompileUnit("procedure P;\nlabel L;\nbegin\n  asm\n    jmp @@A\n    L: nop\n  @@A:\n  end;\n  goto L;\nend;"),
        nullptr)
        << MessageLines();
    EXPECT_EQ(Statements("P"), "asm 0 [jump EB @@A @8]\n185 L\nasm 0 [1 bytes @9] [label @@A @10]\n184 L")
        << MessageLines();
}

#endif

}  // namespace
