// Documentation comments: ///, {! } and (*! *), line-end folding and the entry stack.

#include <gtest/gtest.h>

#include <string>

#include "documentation_buffer.h"
#include "options.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "source_reader.h"

namespace {

using Codes_ = std::vector<TokenCode>;

// Scans sources with documentation comments and compares the texts that pile up in the
// documentation buffer. The fixture turns kFeatureDoc on before a scan, and Entries then drains
// the buffer, so a second call sees only what was added since. The last tests drive the buffer
// directly with start, add and stop, to check skipped text and the growth of its storage.
class DocumentationTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        defOptions.featureFlags |= kFeatureDoc;
    }
    // Every pending entry, oldest first.
    std::vector<std::string> Entries() {
        // The buffer hands out its newest entry first, so inserting at the front restores source
        // order.
        std::vector<std::string> entries;
        while (char* s = DocBuffer_TakeString()) entries.insert(entries.begin(), s);
        return entries;
    }
};

TEST_F(DocumentationTest, EachTripleSlashLineIsAnEntry) {
    auto tokens = ScanText("/// one\n/// two\r\n///three\nprocedure P; // plain\n");
    EXPECT_EQ(Codes(tokens), (Codes_{tProcedure, tIdent, tSemicolon, tEndOfFile}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{" one", " two", "three"}));
}

TEST_F(DocumentationTest, BraceCommentFoldsEveryLineEnd) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        auto tokens = ScanFile(std::string("x {! a") + eol + "b } y", "doc.pas");
        EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tIdent, tEndOfFile}));
        // "\r\n" counts as one line end, both for the line number and for the single "\n" in the
        // entry.
        EXPECT_EQ(tokens[1].line, 2);
        EXPECT_EQ(Entries(), (std::vector<std::string>{" a\nb "}));
    }
}

TEST_F(DocumentationTest, ParenthesisFormKeepsALoneStar) {
    auto tokens = ScanText("(*! a * b *) z");
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tEndOfFile}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{" a * b "}));
}

TEST_F(DocumentationTest, SourceCodePageIsConverted) {
    defaultScannerCodePage = 1252;
    // Byte E9 is é in code page 1252 and becomes the two UTF-8 bytes C3 A9.
    ScanFile("{!caf\xE9} x");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"caf\xC3\xA9"}));
}

TEST_F(DocumentationTest, UnclosedDocumentationComment) {
    ScanText("a\n{! never");
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2057 Unexpected end of file in comment started on line 2"});
    // The text gathered up to the end of the file is still kept as an entry.
    EXPECT_EQ(Entries(), (std::vector<std::string>{" never"}));
}

TEST_F(DocumentationTest, NothingWhenOff) {
    defOptions.featureFlags &= ~static_cast<std::uint32_t>(kFeatureDoc);
    auto tokens = ScanText("/// a\n{! b } (*! c *) x");
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tEndOfFile}));
    EXPECT_EQ(DocBuffer_HasString(), 0);
    EXPECT_EQ(DocBuffer_TakeString(), nullptr);
}

TEST_F(DocumentationTest, NothingWhileSkipping) {
    scannerState.skipBits = 1;
    DocBuffer_StartDocumentation();
    DocBuffer_AddSrcStr("x", 1);
    DocBuffer_StopDocumentation();
    scannerState.skipBits = 0;
    EXPECT_EQ(DocBuffer_HasString(), 0);
}

TEST_F(DocumentationTest, BufferGrowsAndIsGivenBackOnReset) {
    EXPECT_EQ(docBuffer->initialSize, 128);
    EXPECT_EQ(docBuffer->growBy, 128);
    EXPECT_EQ(docBuffer->keepLimit, 1024);
    std::string big(3000, 'q');
    DocBuffer_StartDocumentation();
    // A length of -1 takes the text up to its terminator.
    DocBuffer_AddStr(big.c_str(), -1);
    DocBuffer_StopDocumentation();
    DocBuffer_StartDocumentation();
    DocBuffer_AddStr("a\r\nb\rc\n\nd", -1);
    DocBuffer_StopDocumentation();
    EXPECT_GT(docBuffer->capacity, 3000);
    EXPECT_EQ(Entries(), (std::vector<std::string>{big, "a\nb\nc\n\nd"}));
    DocBuffer_Reset();
    // After 3000 characters the capacity is above keepLimit, so the reset goes back to the initial
    // 128 bytes.
    EXPECT_EQ(docBuffer->capacity, 128);
    EXPECT_EQ(docBuffer->entryCount, 0);
}

}  // namespace
