// The x86 code generator as the library starts it: its bit tables are filled by the library's
// start, and each compile job starts it afresh.

#include <gtest/gtest.h>

#include "started_library_fixture.h"

#ifdef QX_TARGET_X86
#include "codegen_state.h"
#endif

namespace {

class CodeGeneratorStartTest : public StartedLibraryTest {};

#ifdef QX_TARGET_X86
TEST_F(CodeGeneratorStartTest, TheLibrarysStartAndEachCompileReadyIt) {
    CompilerDone();
    lowestBit.fill(0);
    bitCount.fill(0);
    CompilerInit0();
    EXPECT_EQ(lowestBit[0], -1);
    EXPECT_EQ(lowestBit[0x28], 3);
    EXPECT_EQ(lowestBit[0x80], 7);
    EXPECT_EQ(bitCount[0xFF], 8);
    EXPECT_EQ(bitCount[0x3F], 6);
    cg.stackAdjust = -8;
    cg.fpuDepth = 2;
    UnitFile("P", "program P;\nbegin\nend.\n");
    EXPECT_EQ(CompileP(), std::vector<std::string>{});
    EXPECT_EQ(cg.stackAdjust, 0);
    EXPECT_EQ(cg.fpuDepth, 0);
}
#endif

}  // namespace
