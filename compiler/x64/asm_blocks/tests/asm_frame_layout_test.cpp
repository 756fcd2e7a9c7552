// The frame an x64 asm body declares with .PUSHNV, .SAVENV, .PARAMS and .NOFRAME fixes where its
// locals and stack parameters are: from RBP with a frame, from RSP without one.

#include <gtest/gtest.h>

#include <string>

#include "asm_block_fixture.h"

namespace {

class AsmFrameLayoutTest : public AsmBlockTest {};

#ifndef QX_TARGET_X86

struct LayoutCase {
    const char* heading;  // after "procedure P"
    const char* locals;   // a var section or nothing
    const char* body;
    const char* code;
};

TEST_F(AsmFrameLayoutTest, LocalsAndStackParametersFollowTheDeclaredFrame) {
    const LayoutCase cases[] = {
        // 2 pushed (16) + 16 of locals + a parameter area of 4 slots (32): 64; L at -8 is [RBP+40].
        {"", "var L, M: Int64;", ".pushnv rbx\n.pushnv rsi\n.params 2\nmov rax, L", "48 8B 45 28"},
        {"", "var L, M: Int64;", ".pushnv rbx\n.pushnv rsi\n.params 2\nmov rax, M", "48 8B 45 20"},
        // The fifth parameter's offset is 48; with no frame and nothing else the frame is -8.
        {"(A, B, C, D, E: Int64)", "", ".noframe\nmov rax, E", "48 8B 44 24 28"},
        // With a frame and nothing pushed RBP points at its own saved value: E is at 48.
        {"(A, B, C, D, E: Int64)", "", "mov rax, E", "48 8B 45 30"},
        // A register that need not be saved is not counted.
        {"(A, B, C, D, E: Int64)", "", ".pushnv rax\n.noframe\nmov rax, E", "48 8B 44 24 28"},
        // Saved XMM registers: 8 pushed, rounded to 16, plus 16 per register; then the locals.
        {"", "var L: Int64;", ".pushnv rbx\n.savenv xmm6\nmov rax, L", "48 8B 45 08"},
        // .PARAMS counts at least four slots; @PARAMS is the outgoing area at RSP.
        {"", "", ".params 1\nmov rax, @Params", "48 8B 04 24"},
        {"", "", ".params 6\nmov rax, @Params + 40", "48 8B 44 24 28"},
    };
    for (const LayoutCase& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        ASSERT_NE(
            CompileUnit(std::string("procedure P") + c.heading + ";\n" + c.locals + "\nasm\n" + c.body + "\nend;"),
            nullptr)
            << c.body << "\n"
            << MessageLines();
        EXPECT_EQ(CodeOf("P"), c.code) << c.heading << " " << c.body;
        EXPECT_EQ(MessageLines(), "") << c.body;
    }
}

// Reported where the layout is first needed: the first reference to a local or parameter.
TEST_F(AsmFrameLayoutTest, NoFrameAfterSavedRegistersIsRefused) {
    const char* const bodies[] = {
        ".pushnv rbx\n.noframe\nmov rax, E",
        ".savenv xmm7\n.noframe\nmov rax, E",
        ".params 5\n.noframe\nmov rax, E",
        ".noframe\n.pushnv rbx\nmov rax, E",
    };
    for (const char* body : bodies) {
        ReleaseCompiledUnits();
        host.messages.clear();
        CompileUnit(std::string("procedure P(A, B, C, D, E: Int64);\nasm\n") + body + "\nend;");
        EXPECT_EQ(MessageLines(), "8: E2105 Inline assembler syntax error") << body;
    }
}

#endif

}  // namespace
