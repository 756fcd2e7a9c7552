// Tokens: reserved words, identifiers, operators, numbers, illegal characters and comments.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>

#include "name_hash.h"
#include "parse_fixture.h"
#include "source_reader.h"
#include "reserved_words.h"
#include "scanner.h"
#include "scanner_code_pages.h"

namespace {

using Codes_ = std::vector<TokenCode>;

// The token classes, written out as lists of tokens.
TEST(TokenClasses, EachClassHoldsItsTokens) {
    struct ClassList {
        std::uint32_t mask;
        std::vector<TokenCode> tokens;
    };
    const ClassList lists[] = {
        {cDeclStart,
         {tAsm, tBegin, tConst, tConstructor, tDestructor, tEnd, tExports, tFinalization, tFunction, tImplementation,
          tInitialization, tLabel, tProcedure, tResourceString, tThreadVar, tType, tVar}},
        {cExprStart,
         {tIdent, tNumber, tNumber64, tReal, tString, tWideString, tInherited, tNil, tNot, tPlus, tMinus, tLParen,
          tLBracket}},
        {cTypeStart,
         {tIdent, tNumber, tNumber64, tArray, tClass, tDispInterface, tFile, tObject, tPacked, tRecord, tSet,
          tStringWord, tLParen, tCaret}},
        {cStatStart, {tAsm, tBegin, tCase, tFor, tGoto, tIf, tInherited, tRaise, tRepeat, tTry, tWhile, tWith}},
        {cIdent, {tIdent}},
        {cNumber, {tNumber, tNumber64}},
        {cColon, {tColon}},
        {cSemicolon, {tSemicolon}},
        {cComma, {tComma}},
        {cRParen, {tRParen}},
        {cOf, {tOf}},
        {cTo, {tTo, tDownto}},
        {cEnd, {tEnd}},
        {cUses, {tUses}},
        {cProperty, {tProperty}},
        {cRBracket, {tRBracket}},
        {cNoSkip, {}},
        {cEqual, {tEqual}},
        {cGreater, {tGreater}},
        {cLParen, {tLParen}},
        {cAlwaysStop, {tTamblorPoint, tEndOfFile}},
    };
    // Collects the masks of all listed classes, so that the last loop can find a bit in classTab
    // that belongs to none of them.
    std::uint32_t all = 0;
    for (const ClassList& l : lists) {
        all |= l.mask;
        for (int code = 0; code < kTokenCount; ++code) {
            // The comparison works both ways: a listed token must have the class and an unlisted
            // one must not. For cNoSkip, whose list is empty, this means that no token may carry
            // it.
            bool listed = std::find(l.tokens.begin(), l.tokens.end(), code) != l.tokens.end();
            EXPECT_EQ((classTab[code] & l.mask) != 0, listed) << "class " << l.mask << " token " << tokStrTab[code];
        }
    }
    for (int code = 0; code < kTokenCount; ++code) EXPECT_EQ(classTab[code] & ~all, 0u) << tokStrTab[code];
    // The loops above compare by name, so renumbered tokens could still pass them. These lines pin
    // some of the numbers themselves.
    EXPECT_EQ(tBegin, 11);
    EXPECT_EQ(tEnd, 22);
    EXPECT_EQ(tIf, 31);
    EXPECT_EQ(tProcedure, 48);
    EXPECT_EQ(tType, 63);
    EXPECT_EQ(tXor, 70);
    EXPECT_EQ(tLParen, 81);
    EXPECT_EQ(tSemicolon, 89);
    EXPECT_EQ(tAt, 92);
    EXPECT_STREQ(tokStrTab[tGreaterEqual], ">=");
}

TEST_F(ScannerTest, ReservedWordsIgnoreCaseAndEscapesMakeNames) {
    auto tokens = ScanText("begin BEGIN Begin &begin &Create &&foo xor XOR_ a");
    ASSERT_EQ(tokens.size(), 10u);
    EXPECT_EQ(Codes(tokens),
              (Codes_{tBegin, tBegin, tBegin, tIdent, tIdent, tIdent, tXor, tIdent, tIdent, tEndOfFile}));
    // An ampersand before a reserved word is dropped and the word becomes a name. Before any other
    // name it stays, as in &Create, and of the two in &&foo one is left.
    EXPECT_EQ(tokens[3].text, "begin");
    EXPECT_EQ(tokens[4].text, "&Create");
    EXPECT_EQ(tokens[5].text, "&foo");
    EXPECT_EQ(tokens[7].text, "XOR_");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ScannerTest, EveryReservedWordIsFoundThroughTheTable) {
    // Relies on the reserved words having consecutive codes from tAnd to tXor; a token of another
    // kind placed between them would be tested as a word.
    for (int code = tAnd; code <= tXor; ++code) {
        std::string lower = tokStrTab[code];
        // Setting bit 0x20 turns a capital letter into its small one ('A' 0x41 becomes 0x61) and
        // leaves small letters alone. It suits words made of letters only.
        for (char& c : lower) c = static_cast<char>(c | 0x20);
        auto tokens = ScanText(lower);
        ASSERT_EQ(tokens.size(), 2u) << lower;
        EXPECT_EQ(tokens[0].code, code) << lower;
        EXPECT_EQ(IsKeyWord(HashName(lower.c_str()), lower.c_str()), code) << lower;
    }
    // A word that is not reserved gives tIdent, not an error value.
    EXPECT_EQ(IsKeyWord(HashName("foo"), "foo"), tIdent);
    EXPECT_EQ(keyWordTok[261], 0);
}

TEST_F(ScannerTest, OperatorsAndPunctuation) {
    // The digraphs (. and .) give the same codes as the square brackets. Note that >= arrives as
    // two tokens, tGreater and tEqual, while <= and <> are one token each.
    auto tokens = ScanText("a>=b (. .) := .. . : ; , ^ @ + - * / = <> < <= > ( ) [ ]");
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent,     tGreater, tEqual,  tIdent,     tLBracket, tRBracket, tAssign,
                                     tDotDot,    tDot,     tColon,  tSemicolon, tComma,    tCaret,    tAt,
                                     tPlus,      tMinus,   tStar,   tSlash,     tEqual,    tNotEqual, tLess,
                                     tLessEqual, tGreater, tLParen, tRParen,    tLBracket, tRBracket, tEndOfFile}));
}

TEST_F(ScannerTest, LongIdentifierKeeps255BytesAndHashesAll) {
    std::string name(300, 'a');
    // The only different letter sits at index 299, beyond the 255 bytes kept. The stored text
    // therefore cannot show it, but the hash must.
    name[299] = 'q';
    auto tokens = ScanText(name + " x");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text, std::string(255, 'a'));
    // ScannedToken holds neither length nor hash, so the first token is scanned again from the
    // text ScanText left in stringSource and read from the global token.
    Protected([&] {
        OpenString(stringSource.data());
        Scan();
    });
    EXPECT_EQ(token.length, 255);
    EXPECT_EQ(token.hash, HashName(name.c_str()));
    EXPECT_NE(token.hash, HashName(std::string(255, 'a').c_str()));
}

// One literal with the token expected for it. int64Value is compared only when code is tNumber64,
// so the 0 in the other rows is not a claim about the scanner. tooLarge asks for exactly one
// error; otherwise there must be none.
struct NumberCase {
    const char* text;
    TokenCode code;
    std::uint32_t value;
    std::uint64_t int64Value;
    bool tooLarge;
};

class NumberTest : public ScannerTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberTest, ValueAndCode) {
    const NumberCase& c = GetParam();
    stringSource = c.text;
    Protected([&] {
        OpenString(stringSource.data());
        Scan();
    });
    EXPECT_EQ(token.code, c.code);
    // For a 64-bit number the 32-bit value is held at its maximum: 4294967296 gives 0xFFFFFFFF
    // here and the full number in int64Value.
    EXPECT_EQ(token.value, c.value);
    if (c.code == tNumber64) {
        EXPECT_EQ(token.int64Value, c.int64Value);
    }
    auto errors = Errors();
    if (c.tooLarge) {
        // A literal past 64 bits is still delivered as a tNumber64 with all bits set.
        // 18446744073709551616 is one more than fits and brings this report.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "E2102 Integer constant too large");
    } else {
        EXPECT_TRUE(errors.empty());
    }
}

// The rows sit on both sides of the 32-bit and 64-bit limits, in decimal and in hexadecimal. Size
// goes by value, not by digits: $000000000001 has twelve digits and is a plain tNumber. A lone $
// reads as 0 without a report.
INSTANTIATE_TEST_SUITE_P(Numbers, NumberTest,
                         ::testing::Values(NumberCase{"0", tNumber, 0, 0, false},
                                           NumberCase{"4294967295", tNumber, 0xFFFFFFFF, 0, false},
                                           NumberCase{"4294967296", tNumber64, 0xFFFFFFFF, 4294967296ull, false},
                                           NumberCase{"18446744073709551615", tNumber64, 0xFFFFFFFF, ~0ull, false},
                                           NumberCase{"18446744073709551616", tNumber64, 0xFFFFFFFF, ~0ull, true},
                                           NumberCase{"$FFFFFFFF", tNumber, 0xFFFFFFFF, 0, false},
                                           NumberCase{"$ffff", tNumber, 0xFFFF, 0, false},
                                           NumberCase{"$000000000001", tNumber, 1, 0, false},
                                           NumberCase{"$100000000", tNumber64, 0xFFFFFFFF, 0x100000000ull, false},
                                           NumberCase{"$FFFFFFFFFFFFFFFF", tNumber64, 0xFFFFFFFF, ~0ull, false},
                                           NumberCase{"$10000000000000000", tNumber64, 0xFFFFFFFF, ~0ull, true},
                                           NumberCase{"$", tNumber, 0, 0, false}));

TEST_F(ScannerTest, DotsAfterDigits) {
    // What follows the dot decides. In 1.e5 the dot is a token and e5 a name, 1..2 is a range, and
    // 2.) ends in the bracket digraph. 1.5, 1E3 and a final 3. are reals.
    auto tokens = ScanText("1.e5 1..2 1.5 1E3 2.) 3.");
    EXPECT_EQ(Codes(tokens), (Codes_{tNumber, tDot, tIdent, tNumber, tDotDot, tNumber, tReal, tReal, tNumber, tRBracket,
                                     tReal, tEndOfFile}));
    EXPECT_EQ(tokens[2].text, "e5");
}

TEST_F(ScannerTest, ExponentWithoutDigits) {
    // The faulty exponent is reported, yet the token stays a real and scanning goes on with x.
    auto tokens = ScanText("1.5e+ x");
    EXPECT_EQ(Codes(tokens), (Codes_{tReal, tIdent, tEndOfFile}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2053 Syntax error in real number"});
}

TEST_F(ScannerTest, IllegalCharactersAndBlanks) {
    // The control character and the tab pass silently as blanks. The exclamation mark is reported
    // once and gives no token, so only the three names remain.
    auto tokens = ScanText(std::string("a \x01\t b\n!\nc"));
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tIdent, tIdent, tEndOfFile}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2038 Illegal character in input file: '!' (#$21)"});
}

TEST_F(ScannerTest, IllegalCharacterTexts) {
    // 65001 is UTF-8, so the multi-byte cases are decoded as one character each.
    SetScannerCodePage(65001);
    struct Case {
        const char* bytes;
        const char* message;
    };
    // A character that fits 16 bits is shown by its code: the bytes E3 81 82 become #$3042.
    // U+1F600 does not fit, so its four bytes are listed instead.
    for (const Case& c :
         {Case{"!", "E2038 Illegal character in input file: '!' (#$21)"},
          Case{"\xC2\xA7", "E2038 Illegal character in input file: '\xC2\xA7' (#$A7)"},
          Case{"\xE3\x81\x82", "E2038 Illegal character in input file: '\xE3\x81\x82' (#$3042)"},
          Case{"\xF0\x9F\x98\x80", "E2038 Illegal character in input file: '\xF0\x9F\x98\x80' ($F0$9F$98$80)"}}) {
        // Earlier messages go first, because the comparison expects exactly one text per case.
        messages.messages.clear();
        lastLineNum = 0;
        Protected([&] { IllegalChar(c.bytes, static_cast<std::int32_t>(std::strlen(c.bytes))); });
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
    }
}

TEST_F(ScannerTest, IllegalCharacterInQuietModeIsAnIdentifier) {
    stringSource = "!";
    Protected([&] {
        OpenString(stringSource.data());
        scannerState.scanMode = kScanQuiet;
        Scan();
    });
    // In the normal mode the same character is reported and skipped; here it becomes a token with
    // its own text.
    EXPECT_EQ(token.code, tIdent);
    EXPECT_STREQ(token.text, "!");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ScannerTest, NonAsciiCharactersInUtf8Source) {
    // U+00E9 in a name, U+3000 as a blank, U+FF11 inside a name but not at its start, U+3042 alone.
    auto tokens = ScanFile(
        "\xEF\xBB\xBF"
        "caf\xC3\xA9\xE3\x80\x80x\xEF\xBC\x91 \xEF\xBC\x91\n\xE3\x81\x82");
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tIdent, tIdent, tEndOfFile}));
    EXPECT_EQ(tokens[0].text, "caf\xC3\xA9");
    EXPECT_EQ(tokens[1].text, "x\xEF\xBC\x91");
    // The lone U+FF11 was reported and left no token, so the third name is already the one on the
    // next line.
    EXPECT_EQ(tokens[2].text, "\xE3\x81\x82");
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2038 Illegal character in input file: '\xEF\xBC\x91' (#$FF11)"});
}

TEST_F(ScannerTest, NonAsciiIdentifierInSingleByteCodePageBecomesUtf8) {
    // This source has no byte order mark, so E9 is taken from the single-byte code page and comes
    // out as the UTF-8 pair C3 A9.
    auto tokens = ScanFile("caf\xE9 na\xEFve");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text, "caf\xC3\xA9");
    EXPECT_EQ(tokens[1].text, "na\xC3\xAFve");
}

TEST_F(ScannerTest, QuietModeSuppressesTheScannerReports) {
    // Malformed reals, strings, numbers, names, comments and character codes, each scanned to the
    // end of file without a message.
    for (const char* text : {"1.5e", "'abc\nx", "18446744073709551616", "& x", "{ open", "#", "#$110000"}) {
        stringSource = text;
        Protected([&] {
            OpenString(stringSource.data());
            scannerState.scanMode = kScanQuiet;
            for (Scan(); token.code != tEndOfFile; Scan()) {}
        });
        EXPECT_TRUE(Errors().empty()) << text;
        // All texts share one fixture, so the scanner is cleaned up before the next source is
        // opened.
        ScannerCleanup();
    }
}

TEST_F(ScannerTest, CommentWhileSkippingLeavesThePreviousCode) {
    stringSource = "x {a} (*b*) y";
    std::vector<TokenCode> codes;
    Protected([&] {
        OpenString(stringSource.data());
        Scan();
        // While skipBits is set, a comment ends a Scan without setting a code. Both recorded codes
        // are thus still the tIdent of x, one for {a} and one for (*b*). Once the bits are
        // cleared, the next Scan reaches y.
        scannerState.skipBits = 1;
        Scan();
        codes.push_back(token.code);
        Scan();
        codes.push_back(token.code);
        scannerState.skipBits = 0;
        Scan();
        codes.push_back(token.code);
    });
    EXPECT_EQ(codes, (Codes_{tIdent, tIdent, tIdent}));
    EXPECT_STREQ(token.text, "y");
}

TEST_F(ScannerTest, LoneAmpersandIsReportedAndPassed) {
    // The ampersand is followed by a blank, so there is no name to form. It is reported and yields
    // no token, and b comes next.
    auto tokens = ScanText("a & b");
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tIdent, tEndOfFile}));
    EXPECT_EQ(tokens[1].text, "b");
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2372 Identifier expected"});
}

TEST_F(ScannerTest, CommentsDoNotNest) {
    // Each comment ends at its own first closing mark: the brace comment ignores (*, the other
    // ignores {, and // runs to the line end, taking d } e with it. The directive {$R+} gives no
    // token either.
    auto tokens = ScanText("a { (* } b (* { *) c // d } e\nf {$R+} g");
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tIdent, tIdent, tIdent, tIdent, tEndOfFile}));
    EXPECT_EQ(tokens[1].text, "b");
    EXPECT_EQ(tokens[2].text, "c");
    EXPECT_EQ(tokens[3].text, "f");
}

TEST_F(ScannerTest, UnclosedCommentNamesItsLine) {
    auto tokens = ScanText("a\nb\nc { never\nclosed\n");
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tIdent, tIdent, tEndOfFile}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2057 Unexpected end of file in comment started on line 3"});
    auto more = ScanText("(* open");
    EXPECT_EQ(Codes(more), (Codes_{tEndOfFile}));
    // Messages add up over both scans in this fixture, so only the last one belongs to the second
    // text.
    EXPECT_EQ(Errors().back(), "E2057 Unexpected end of file in comment started on line 1");
}

TEST_F(ScannerTest, EndOfFileRepeatsAndCountsTheLine) {
    auto tokens = ScanText("a\nb");
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tIdent, tEndOfFile}));
    EXPECT_EQ(scannerState.line, 3);
    Scan();
    EXPECT_EQ(token.code, tEndOfFile);
}

TEST_F(ScannerTest, QualifiedIdentifierAfterDot) {
    stringSource = "Foo.begin";
    Protected([&] {
        OpenString(stringSource.data());
        Scan();
        Scan();
        // The two scans before this consume Foo and the dot. ScanIntlIdent then takes begin as a
        // name, where Scan would give the reserved word, and returns 1.
        EXPECT_EQ(ScanIntlIdent(), 1);
    });
    EXPECT_EQ(token.code, tIdent);
    EXPECT_STREQ(token.text, "begin");
}

TEST_F(ScannerTest, DottedNameStopsAtLineEndsAndComments) {
    stringSource = "a.b\nc";
    std::vector<TokenCode> codes;
    Protected([&] {
        OpenString(stringSource.data());
        // With breakNesting set, the line end acts as the end of the source: the fourth scan gives
        // tEndOfFile and c on the next line is not delivered.
        scannerState.breakNesting = 1;
        for (int i = 0; i < 4; ++i) {
            Scan();
            codes.push_back(token.code);
        }
    });
    EXPECT_EQ(codes, (Codes_{tIdent, tDot, tIdent, tEndOfFile}));
}

}  // namespace
