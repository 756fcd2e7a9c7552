// The header's line writer: indentation after each break, the count of the current line, the
// continuation backslash, the comment rules, the long-line rule and texts of any length.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cpp_header_fixture.h"
#include "hpp_state.h"
#include "hpp_text.h"

namespace {

// Each test writes through the hpp functions into a scratch file and compares everything that file
// then holds. The writer's state, hpp::out, is global and shared by all tests, so SetUp
// initializes it before attaching a new stream, and a test sets level or lineLen only after that.
class HppTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = std::make_unique<ScratchFile>();
        file_ = scratch_->get();
        ASSERT_NE(file_, nullptr);
        hpp::Initialize(nullptr);
        hpp::out.hppF = file_;
    }
    void TearDown() override {
        // The global state lets go of the stream before the scratch file that supplied it is
        // destroyed.
        hpp::out.hppF = nullptr;
        scratch_.reset();
        file_ = nullptr;
    }
    // A fresh stream and writer state.
    void Restart() {
        TearDown();
        SetUp();
    }
    std::string Text() { return scratch_->Text(); }

    std::unique_ptr<ScratchFile> scratch_;
    std::FILE* file_ = nullptr;
};

TEST_F(HppTextTest, EachBreakIsFollowedByTheIndentationAndRestartsTheCount) {
    hpp::out.level = 2;
    // No break is asked for before the text and one after it. Both breaks, the inner and the final
    // one, are followed by two TABs, and each TAB counts as one character of the new line.
    hpp::FormatNL(0, 1, "a\nb");
    EXPECT_EQ(Text(), "a\n\t\tb\n\t\t");
    EXPECT_EQ(hpp::out.lineLen, 2);
}

TEST_F(HppTextTest, TwoBreaksInARowLeaveALineOfIndentationOnly) {
    hpp::out.level = 1;
    hpp::DoNL(2);
    // A count of -1 gives one break without indentation, so the line length ends at 0.
    hpp::DoNL(-1);
    EXPECT_EQ(Text(), "\n\t\n\t\n");
    EXPECT_EQ(hpp::out.lineLen, 0);
}

TEST_F(HppTextTest, WhileContinuingLinesEachBreakEndsWithABackslash) {
    hpp::out.formatContinueLine = 1;
    // The text's own backslash is kept and the writer adds another, so this line ends in two; the
    // break inside the next text gets one.
    hpp::Format("#define X \\\n");
    hpp::Format("a\nb");
    EXPECT_EQ(Text(), "#define X \\\\\na\\\nb");
}

TEST_F(HppTextTest, SeparatorsAreSeventyEightCharactersWide) {
    hpp::Separator(nullptr);
    hpp::Separator("end unit");
    // A title too long for the width is not cut: it gets no dashes, only the space after it.
    hpp::Separator(std::string(80, 't').c_str());
    EXPECT_EQ(Text(), "//--" + std::string(74, '-') + "\n//-- end unit " + std::string(64, '-') + "\n//-- " +
                          std::string(80, 't') + " \n");
}

TEST_F(HppTextTest, ALineIsBrokenWhenTheNextPieceWouldTakeItPast768) {
    struct Case {
        int lineLen;
        bool commentForm;
        std::string written;
    };
    // 752 + 16 is exactly 768 and still fits, while 753 + 16 is 769 and breaks. A plain
    // continuation goes one level deeper than the current one; a comment keeps the level and opens
    // with slashes again.
    const Case cases[] = {
        {752, false, ""},
        {753, false, "\n\t\t"},
        {753, true, "\n\t//    "},
    };
    for (const Case& c : cases) {
        Restart();
        hpp::out.level = 1;
        hpp::out.lineLen = c.lineLen;
        hpp::NewLineIfTooLong(c.commentForm, 16);
        EXPECT_EQ(Text(), c.written) << c.lineLen << " comment " << c.commentForm;
    }
}

TEST_F(HppTextTest, IndentationPastTheLineLimitContinuesOneLevelDeeper) {
    hpp::out.lineLen = 1020;
    hpp::out.level = 5;
    hpp::Indent();
    // Four TABs reach 1024; the line breaks, the next is indented six levels and the fifth follows.
    EXPECT_EQ(Text(), "\t\t\t\t\n\t\t\t\t\t\t\t");
    EXPECT_EQ(hpp::out.lineLen, 7);
    // A fresh line of more levels than the limit is indented, not broken again and again.
    Restart();
    hpp::out.level = 1100;
    hpp::NL();
    EXPECT_EQ(Text(), "\n" + std::string(1100, '\t'));
}

TEST_F(HppTextTest, ATextOfAnyLengthIsWrittenWhole) {
    std::string longText(5000, 'x');
    hpp::Format("%s|%s", longText.c_str(), "end");
    // Format does not break a long line by itself: 5000 + 1 + 3 characters stay on one line.
    EXPECT_EQ(Text(), longText + "|end");
    EXPECT_EQ(hpp::out.lineLen, 5004);
}

TEST_F(HppTextTest, IncludeLinesAndScopes) {
    hpp::Include("System", "hpp", nullptr);
    hpp::Include("U", "hpp", "Pkg2");
    hpp::OpenScope();
    hpp::Format("x;");
    // The level drops before the brace is written, so the brace stands at the outer level, and no
    // break follows it.
    hpp::CloseScope();
    EXPECT_EQ(Text(), "#include <System.hpp>\n#include <U.hpp>\t// (Pkg2)\n\n{\n\tx;\n}");
    EXPECT_EQ(hpp::out.level, 0);
}

TEST_F(HppTextTest, ThePlatformWordOfTheBanner) {
    EXPECT_STREQ(hpp::getPlatformSig(true), "Windows");
#ifdef QX_TARGET_X86
    EXPECT_STREQ(hpp::getPlatformSig(false), "WIN32");
#else
    EXPECT_STREQ(hpp::getPlatformSig(false), "WIN64");
#endif
}

}  // namespace
