// String literals: quoted runs, #n and ^X elements, narrow and wide forms, code pages, limits.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "options.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "source_reader.h"

namespace {

using Codes_ = std::vector<TokenCode>;

// First leaves its result in the global token, which the next Scan overwrites, so tests check it
// before scanning on. The text is kept in stringSource because the scanner goes on reading it
// after First has returned.
class StringTest : public ScannerTest {
protected:
    // Scans the first token of text.
    void First(const std::string& text) {
        stringSource = text;
        Protected([&] {
            OpenString(stringSource.data());
            Scan();
        });
    }
    // Built from pointer and length, so a NUL character inside the literal does not cut it short.
    std::u16string Wide() const { return std::u16string(token.wideText, token.wideLength); }
    // Stays on for the rest of the test: First does not reset the options.
    void AnsiMode() { compOptions.featureFlags |= kFeatureAnsiMode; }
};

struct LiteralCase {
    const char* source;
    const char16_t* wide;
};

TEST_F(StringTest, ElementsMakeOneLiteral) {
    // Without ANSI mode these all come out wide. A caret takes the letter in either case, M being
    // the 13th, so ^M and ^m both give character 13. #$1F600 lies above FFFF and becomes two
    // UTF-16 units.
    for (const LiteralCase& c :
         {LiteralCase{"'It''s'", u"It's"}, LiteralCase{"'a'#13#10'b'", u"a\r\nb"}, LiteralCase{"'a'^M'b'", u"a\rb"},
          LiteralCase{"'a'^m", u"a\r"}, LiteralCase{"#65#$42'c'", u"ABc"}, LiteralCase{"''", u""},
          LiteralCase{"'x'#$20AC", u"x\u20AC"}, LiteralCase{"#$1F600", u"\U0001F600"}}) {
        First(std::string(c.source) + " ;");
        EXPECT_EQ(token.code, tWideString) << c.source;
        EXPECT_EQ(Wide(), c.wide) << c.source;
        // Scanning on to the semicolon shows that the literal ended exactly where its last element
        // does.
        Scan();
        EXPECT_EQ(token.code, tSemicolon) << c.source;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(StringTest, ItsHasFourCharacters) {
    First("'It''s'");
    EXPECT_EQ(token.wideLength, 4);
    // The value is that of the last character, here s; the doubled quote counts as one character.
    EXPECT_EQ(token.value, u's');
    AnsiMode();
    First("'It''s'");
    EXPECT_EQ(token.code, tString);
    EXPECT_EQ(token.length, 4);
    EXPECT_STREQ(token.text, "It's");
}

TEST_F(StringTest, NarrowInAnsiModeUntilAWideCharacter) {
    AnsiMode();
    First("'ab'#200");
    EXPECT_EQ(token.code, tString);
    EXPECT_EQ(token.length, 3);
    EXPECT_EQ(token.value, 200u);
    // 65 would fit a byte, yet the literal turns wide: the four-digit spelling decides, not just
    // the value. The narrow characters already collected are widened along with it. #300 is wide
    // because it exceeds 255.
    First("'ab'#$0041");
    EXPECT_EQ(token.code, tWideString);
    EXPECT_EQ(Wide(), u"abA");
    First("#300'z'");
    EXPECT_EQ(token.code, tWideString);
    EXPECT_EQ(Wide(), u"\u012Cz");
}

TEST_F(StringTest, SingleHighByteStaysNarrow) {
    // ANSI mode is off here, and still a lone #200 is a narrow string holding that byte; only the
    // option bit set below makes it the character U+00C8, which is 200.
    First("#200");
    EXPECT_EQ(token.code, tString);
    EXPECT_EQ(token.value, 200u);
    compOptions.featureFlags |= 0x8000;  // HIGHCHARUNICODE
    First("#200");
    EXPECT_EQ(token.code, tWideString);
    EXPECT_EQ(Wide(), u"\u00C8");
}

TEST_F(StringTest, QuotedRunsConvertBetweenCodePages) {
    // A UTF-8 source with an ANSI-literal page of 1252: é fits the page, あ does not.
    AnsiMode();
    defaultAnsiStrCodePage = 1252;
    // C3 A9 is U+00E9, the single byte E9 in page 1252, so the first literal can stay narrow; the
    // second has no byte there and is kept as U+3042.
    auto tokens = ScanFile("\xEF\xBB\xBF'caf\xC3\xA9' '\xE3\x81\x82'");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].code, tString);
    EXPECT_EQ(tokens[0].text, "caf\xE9");
    EXPECT_EQ(tokens[1].code, tWideString);
    EXPECT_EQ(tokens[1].wide, u"\u3042");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(StringTest, LossyWideningWarns) {
    // Bytes that are not UTF-8 in a UTF-8 source cannot come back unchanged.
    defaultAnsiStrCodePage = 1252;
    // FF cannot occur in UTF-8. The loss is only a warning: the literal is still delivered,
    // followed by the end of the file.
    auto tokens = ScanFile("\xEF\xBB\xBF'a\xFF'");
    ASSERT_EQ(tokens.size(), 2u);
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "W1064 Widening given AnsiString constant lost information");
}

TEST_F(StringTest, ErrorsInLiterals) {
    struct Case {
        std::string source;
        const char* message;
    };
    // Both a line end and the end of the source leave a string unterminated. 10FFFF is the last
    // Unicode code point, so #$110000 is the first value refused.
    for (const Case& c : {Case{"'abc\nx", "E2052 Unterminated string"}, Case{"'abc", "E2052 Unterminated string"},
                          Case{"'a'#", "E2026 Constant expression expected"},
                          Case{"#$110000", "E2038 Illegal character in input file: '?' (#$110000)"}}) {
        messages.messages.clear();
        lastLineNum = 0;  // each case on line 1 again: no duplicate suppression
        First(c.source);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message}) << c.source;
    }
}

TEST_F(StringTest, UnterminatedAtTheEndOfAFileReadsNothingBeyond) {
    auto tokens = ScanFile("x := 'open");
    // The error does not drop the token: the characters read so far still form a literal, so a
    // parser sees a complete assignment.
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tAssign, tWideString, tEndOfFile}));
    EXPECT_EQ(tokens[2].wide, u"open");
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2052 Unterminated string"});
}

TEST_F(StringTest, UnterminatedAtTheEndOfAStringSourceReadsNothingBeyond) {
    // Exactly sized, so that a read past the terminator shows under AddressSanitizer.
    const char text[] = "a\n'open";
    // The size includes the terminating NUL, which is the last byte the scanner may read.
    auto exact = std::make_unique<char[]>(sizeof text);
    std::memcpy(exact.get(), text, sizeof text);
    std::vector<TokenCode> codes;
    Protected([&] {
        OpenString(exact.get());
        for (Scan(); token.code != tEndOfFile; Scan()) codes.push_back(token.code);
    });
    EXPECT_EQ(codes, (Codes_{tIdent, tWideString}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2052 Unterminated string"});
}

TEST_F(StringTest, NulInsideAQuotedRunIsACharacter) {
    // The explicit length 7 keeps the NUL in the source. In a quoted run it must not be taken for
    // the end of the text.
    auto tokens = ScanFile(std::string("'a\0b' c", 7));
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].wide, std::u16string(u"a\0b", 3));
}

TEST_F(StringTest, AtMost255Elements) {
    std::string text;
    for (int i = 0; i < 256; ++i) text += "#65";
    // The 256th element is dropped with one error, but it is still consumed, so the next token is
    // x and not a second literal.
    First(text + " x");
    EXPECT_EQ(token.wideLength, 255);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2056 String literals may have at most 255 elements"});
    Scan();
    EXPECT_EQ(token.code, tIdent);
    messages.messages.clear();
    // Three characters per #65, so this leaves exactly 255 elements, the largest count without an
    // error.
    text.resize(255 * 3);
    First(text);
    EXPECT_EQ(token.wideLength, 255);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(StringTest, CaretAfterACaretToken) {
    stringSource = "^M'x'";
    Protected([&] {
        OpenString(stringSource.data());
        Scan();
        ASSERT_EQ(token.code, tCaret);
        // Scan has already taken the caret as a token of its own. ScanString picks up right behind
        // it and reads the M as the rest of ^M, so the literal starts with character 13.
        ScanString();
    });
    EXPECT_EQ(token.code, tWideString);
    EXPECT_EQ(Wide(), u"\rx");
}

}  // namespace
