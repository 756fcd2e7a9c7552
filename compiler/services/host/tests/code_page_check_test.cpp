// The code-page values the IDE may pass on, and those it may not.

#include <gtest/gtest.h>

#include <string>

#include "code_page_check.h"
#include "compiler_fixture.h"

namespace {

class CodePageCheckTest : public CompilerTest {};

TEST_F(CodePageCheckTest, OnlyInstalledCodePagesWrittenAsTheOptionTakesThemAreValid) {
    struct Case {
        std::string text;
        std::int32_t valid;
    } cases[] = {
        {"65001", 1}, {"1252,65001", 1}, {"0", 1},       {"", 0},      {"1252,", 0},
        {"1252 ", 0}, {"99", 0},         {"1252,99", 0}, {"x1252", 0}, {std::string(256, '1'), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CompilerVerifyCodePageOption(c.text.c_str()), c.valid) << c.text;
    EXPECT_EQ(CompilerVerifyCodePageOption(nullptr), 0);
}

}  // namespace
