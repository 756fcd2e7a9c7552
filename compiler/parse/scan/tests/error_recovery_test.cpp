// Error recovery: the E2029 texts, skipping to stop sets and the token names in messages.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "error_recovery.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "source_reader.h"

namespace {

// Checks how the parser reports an unexpected token and skips ahead to one it can continue from.
// Open loads a text and scans its first token, so each recovery call starts with a current token,
// and Protected catches the errors that end the compile. After a call the tests look at the
// message, at the token where skipping stopped and at the returned value.
class RecoveryTest : public ScannerTest {
protected:
    void Open(const std::string& text) {
        stringSource = text;
        Protected([&] {
            OpenString(stringSource.data());
            Scan();
        });
    }
};

TEST_F(RecoveryTest, MissingSemicolon) {
    Open("x := 1\n  foo");
    Protected([] {
        Scan();
        Scan();
        Scan();
        // Three scans lead from x over := and 1 to foo, which is the token the message names and
        // places.
        Expected(tSemicolon);
    });
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2029 ';' expected but identifier 'foo' found"});
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].line, 2);
    // Columns count from 1, so foo behind two blanks starts at 3.
    EXPECT_EQ(messages.messages[0].startCol, 3);
}

struct SetCase {
    // Stop set made of bits that are named in the message: 0x300 is 0x100 for ',' plus 0x200 for
    // ')'.
    std::uint32_t set;
    const char* text;
};

class StopSetTest : public RecoveryTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(StopSetTest, ReportNamesTheSet) {
    Open("begin");
    // cNoSkip reports without moving on, so BEGIN is still the current token afterwards.
    Protected([] { SkipTo(GetParam().set, cNoSkip); });
    std::string expected = "E2029 ";
    expected.append(GetParam().text).append(" expected but 'BEGIN' found");
    EXPECT_EQ(Errors(), std::vector<std::string>{expected});
    EXPECT_EQ(token.code, tBegin);
}

// Each combination here has its own text; one without a text, such as 0x3, is an internal error in
// a later test.
INSTANTIATE_TEST_SUITE_P(
    Sets, StopSetTest,
    ::testing::Values(SetCase{0x1, "Declaration"}, SetCase{0x2, "Expression"}, SetCase{0x4, "Type"},
                      SetCase{0xA, "Statement"}, SetCase{0x10, "Identifier"}, SetCase{0x20, "Number"},
                      SetCase{0x30, "Identifier or number"}, SetCase{0x40, "':'"}, SetCase{0x80, "';'"},
                      SetCase{0x110, "',' or identifier"}, SetCase{0x140, "',' or ':'"}, SetCase{0x180, "',' or ';'"},
                      SetCase{0x300, "',' or ')'"}, SetCase{0x800, "'TO'"}, SetCase{0x2000, "'END'"},
                      SetCase{0xA201, "')', 'END' or 'PROPERTY'"}, SetCase{0x10000, "']'"},
                      SetCase{0x10100, "',' or ']'"}, SetCase{0x10300, "',', ')' or ']'"},
                      SetCase{0x40280, "';', ')' or '='"}, SetCase{0x80100, "',' or '>'"},
                      SetCase{0x80180, "',', ';' or '>'"}, SetCase{0x801C0, "',', ':', ';' or '>'"}));

TEST_F(RecoveryTest, SkipToStopsAtTheSetOrTheEnd) {
    Open("a b + 1 , c");
    int found = -1;
    Protected([&] { found = SkipTo(0x300, 0); });
    // 1 means a token of the set was reached; running into the end of the file gives 0.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(token.code, tComma);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2029 ',' or ')' expected but identifier 'a' found"});
    Protected([&] { found = SkipTo(0x10000, 0); });
    EXPECT_EQ(found, 0);
    EXPECT_EQ(token.code, tEndOfFile);
}

TEST_F(RecoveryTest, SkipToWithoutReportAndWithExtraClasses) {
    Open("x y ; z");
    int found = -1;
    // An empty set reports nothing. The extra class still stops the skipping at ';', but the
    // result is 0 because that token is not in the set.
    Protected([&] { found = SkipTo(0, cSemicolon); });
    EXPECT_EQ(found, 0);
    EXPECT_EQ(token.code, tSemicolon);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(RecoveryTest, UnknownStopSetIsAnInternalError) {
    Open("x");
    EXPECT_EQ(Protected([] { SkipTo(0x3, 0); }), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"F2084 Internal Error: S7582"});
}

TEST_F(RecoveryTest, SkipReturnsTheClassesReached) {
    Open("a b end c");
    std::uint32_t classes = 0;
    Protected([&] { classes = Skip(tBegin, cEnd | cStatStart); });
    EXPECT_EQ(token.code, tEnd);
    // Of the requested classes only those of the token reached are returned, here cEnd without
    // cStatStart.
    EXPECT_EQ(classes, static_cast<std::uint32_t>(cEnd));
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2029 'BEGIN' expected but identifier 'a' found"});
    Protected([&] { classes = Skip(tSemicolon, cComma); });
    // No comma follows, so the end of the file stops the skipping and is returned as cAlwaysStop.
    EXPECT_EQ(classes, static_cast<std::uint32_t>(cAlwaysStop));
}

TEST_F(RecoveryTest, TokenNames) {
    char buffer[kTokStrSize];
    struct Case {
        TokenCode code;
        // Wording for a token that was expected; the next field is the wording for one that was
        // found, which for an identifier includes its text.
        const char* expected;
        const char* current;
    };
    const Case cases[] = {
        {tIdent, "Identifier", "identifier 'x'"},
        {tNumber, "Number", "number"},
        {tNumber64, "'number'", "number"},
        {tReal, "real constant", "real constant"},
        {tString, "string constant", "string constant"},
        {tWideString, "string constant", "string constant"},
        {tEndOfFile, "end of file", "end of file"},
        {tBegin, "'BEGIN'", "'BEGIN'"},
        {tSemicolon, "';'", "';'"},
        {tAssign, "':='", "':='"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(TokStr(c.code, buffer), c.expected);
        // CurTokStr reads the global token, so code and text are set by hand; "x" shows up only in
        // the identifier row.
        token.code = c.code;
        std::strcpy(token.text, "x");
        EXPECT_STREQ(CurTokStr(buffer), c.current);
    }
    EXPECT_EQ(ValidToken(cExprStart, tNil), 1);
    EXPECT_EQ(ValidToken(cExprStart, tEnd), 0);
}

}  // namespace
