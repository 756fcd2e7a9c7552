// The C++ literals of constant values: integers and characters, the escapes of narrow and wide
// strings in their order of precedence, the bounded literal of a fixed area, the split literal
// of a #define and the code-page conversions that choose a narrow or a wide literal.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "cpp_header_fixture.h"
#include "cpp_literals.h"
#include "hpp_state.h"
#include "memory.h"
#include "real_literals.h"
#include "string_buffers.h"

namespace {

using CppLiteralsTest = CompilerTest;

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. The text is
// copied into a std::string before StrBufFree and before storage goes out of scope, because
// sb.data must not be read after either.
std::string Built(void (*build)(StrBuf*)) {
    char storage[64];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    build(&sb);
    std::string text = sb.data;
    StrBufFree(&sb);
    return text;
}

TEST_F(CppLiteralsTest, IntegersAreDecimalUpToNineAndSixteenHexDigitsAbove) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // From ten on, the magnitude is padded to sixteen hex digits and a minus sign goes in front.
    // INT64_MIN has no positive counterpart in a signed 64-bit type, so it is written as the
    // negated maximum less one, in parentheses to stay one operand in a larger expression.
    const Case cases[] = {
        {0, "0LL"},
        {9, "9LL"},
        {10, "0x000000000000000aLL"},
        {-10, "-0x000000000000000aLL"},
        {-9, "-9LL"},
        {0x123456789ABCDEFLL, "0x0123456789abcdefLL"},
        {INT64_MAX, "0x7fffffffffffffffLL"},
        {INT64_MIN, "(-0x7fffffffffffffffLL-1)"},
    };
    for (const Case& c : cases) {
        char storage[64];
        StrBuf sb;
        // No allocator is given here, so each text has to fit in storage. The longest, that of
        // INT64_MIN, has 25 characters and a terminating zero.
        StrBufInitTemp(&sb, nullptr, storage, sizeof storage);
        hpp::AppendInt64(&sb, c.value);
        EXPECT_STREQ(sb.data, c.text) << c.value;
    }
    EXPECT_EQ(Built([](StrBuf* sb) { hpp::AppendUInt64(sb, 9); }), "9ULL");
    EXPECT_EQ(Built([](StrBuf* sb) { hpp::AppendUInt64(sb, UINT64_MAX); }), "0xffffffffffffffffULL");
}

TEST_F(CppLiteralsTest, CharactersAreHexEscapesExceptZero) {
    EXPECT_EQ(Built([](StrBuf* sb) { hpp::AppendCharConst(sb, 0); }), "'\\0'");
    EXPECT_EQ(Built([](StrBuf* sb) { hpp::AppendCharConst(sb, 'A'); }), "'\\x41'");
    // Just the low eight bits reach the text: 0x1FF becomes 0xFF.
    EXPECT_EQ(Built([](StrBuf* sb) { hpp::AppendCharConst(sb, 0x1FF); }), "'\\xff'");
}

TEST_F(CppLiteralsTest, NarrowEscapesControlLettersQuotesAndUnprintables) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // The strings with a stated length are built that way so that a zero byte counts as content;
    // from a bare pointer, "a\0b" would end after the a. In that case b is a hex digit and needs a
    // new literal, while the z after \x1b is not one and stays in the same literal.
    const std::vector<Case> cases = {
        {"A\tB", "\"A\\tB\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {std::string("\x1b", 1), "\"\\x1b\""},
        {"\a\b\n\v\f\r", "\"\\a\\b\\n\\v\\f\\r\""},
        // A hex digit after a hex escape would join the escape: it begins a literal of its own.
        {std::string("a\0b", 3), "\"a\\x00\"\"b\""},
        {"\x1bz", "\"\\x1bz\""},
        {"\x7f", "\"\\x7f\""},
    };
    for (const Case& c : cases) EXPECT_EQ(NarrowLiteral(c.bytes), c.text);
}

TEST_F(CppLiteralsTest, WideEscapesPairSurrogatesAndWriteTheRestAsUnits) {
    struct Case {
        std::u16string units;
        const char* text;
    };
    const std::vector<Case> cases = {
        {u"A\t\"\\", "L\"A\\t\\\"\\\\\""},
        {u"\U0001F600", "L\"\\U0001f600\""},
        {u"\xD800", "L\"\\ud800\""},
        {std::u16string(1, u'\xD800') + u"x", "L\"\\ud800x\""},
        {std::u16string(1, u'\xDC00'), "L\"\\udc00\""},
        {u"\x00e9\x20ac", "L\"\\u00e9\\u20ac\""},
        {u"\x7f", "L\"\\u007f\""},
    };
    for (const Case& c : cases) EXPECT_EQ(WideLiteral(c.units), c.text);
}

TEST_F(CppLiteralsTest, BoundedLiteralStopsAtAnEscapeThatDoesNotFitButDropsHexEscapes) {
    char tight[4];
    // "ab" fits, the quote's escape does not: the text ends there.
    char* end = hpp::MakeCppStringLiteral(tight, sizeof tight, "ab\"cd", -1);
    EXPECT_STREQ(tight, "ab");
    // The result points at the terminating zero, here just past the two characters written.
    EXPECT_EQ(end, tight + 2);
    // Room for five characters and the zero. After abc the four characters of \x01 would make
    // seven, so they are left out, and z becomes the fourth character.
    char area[6];
    // A hex escape that does not fit is dropped and the next byte still goes in.
    hpp::MakeCppStringLiteral(area, sizeof area, "abc\x01z", -1);
    EXPECT_STREQ(area, "abcz");
    hpp::MakeCppStringLiteral(area, sizeof area, "abcdefgh", -1);
    EXPECT_STREQ(area, "abcde");
    // A length of 2 takes the a and the quote and leaves the b; the -1 of the other calls reads up
    // to the terminating zero.
    hpp::MakeCppStringLiteral(area, sizeof area, "a\"b", 2);
    EXPECT_STREQ(area, "a\\\"");
    char wide[16];
    // The argument is written as two literals because \x01a would be read as a single escape. The
    // result solves the same problem with a pair of quotes inside the text: the outer quotes are
    // not written by this function, so the pair closes the surrounding literal and opens it again.
    hpp::MakeCppStringLiteral(wide, sizeof wide,
                              "\x01"
                              "a",
                              -1);
    EXPECT_STREQ(wide, "\\x01\"\"a");
}

// The printing functions take no stream argument and write to hpp::out.hppF, so the fixture points
// that global at a scratch file and the tests read the file back through Text.
class CppSplitLiteralTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        scratch_ = std::make_unique<ScratchFile>();
        file_ = scratch_->get();
        ASSERT_NE(file_, nullptr);
        hpp::Initialize(nullptr);
        hpp::out.hppF = file_;
    }
    void TearDown() override {
        // The global is cleared before the scratch file goes, so it never points at a stream whose
        // owner is gone; file_ is likewise borrowed from scratch_.
        hpp::out.hppF = nullptr;
        scratch_.reset();
        file_ = nullptr;
        CompilerTest::TearDown();
    }
    std::string Text() { return scratch_->Text(); }
    std::unique_ptr<ScratchFile> scratch_;
    std::FILE* file_ = nullptr;
};

TEST_F(CppSplitLiteralTest, LongNarrowLiteralIsCutInChunksOfFiftySixContinuedByBackslashes) {
    std::string text(200, 'x');
    // The last argument asks for a backslash before each line break, which a #define needs to go
    // on to the next line. 200 is 3 * 56 + 32, so four chunks are written, and the last one gets
    // no backslash.
    hpp::printStringConst(text.data(), -1, true);
    std::string chunk(56, 'x');
    EXPECT_EQ(Text(), "\"" + chunk + "\"\\\n\t\"" + chunk + "\"\\\n\t\"" + chunk + "\"\\\n\t\"" +
                          std::string(200 - 3 * 56, 'x') + "\"");
}

TEST_F(CppSplitLiteralTest, WideChunksHoldFiftyEightAndAnEscapeNeverSplits) {
    std::u16string text(57, u'y');
    text += u"\U0001F600z";
    // The length counts UTF-16 units: 57 letters, two surrogates and the z make 60. With false the
    // lines break without a backslash, and each chunk repeats the L prefix.
    hpp::printWideStringConst("L", text.data(), static_cast<std::int32_t>(text.size()), false);
    // 57 characters, then the pair's escape whole (67 in the chunk), then the next chunk.
    EXPECT_EQ(Text(), "L\"" + std::string(57, 'y') + "\\U0001f600\"\n\tL\"z\"");
}

TEST_F(CppSplitLiteralTest, ChunkLimitShrinksNearTheEndOfALongLine) {
    hpp::out.lineLen = 1000;
    hpp::printStringConst("abcdefghijklmnopqrstuvwxyz0123456789", -1, false);
    // At most 1024 - lineLen characters per chunk while the line is that long.
    std::string written = Text();
    // 1024 - 1000 leaves 24, and the first chunk holds the 23 letters a to w. With its two quotes
    // it is 25 characters long, which is the part compared here.
    EXPECT_EQ(written.substr(0, 25), "\"abcdefghijklmnopqrstuvw\"");
}

TEST_F(CppLiteralsTest, ConversionsAreExactOrRefused) {
    // The converted strings are allocated in this zone and are released together by HZDispose, so
    // no result may be used after that call.
    HZDesc* zone = HZNew();
    std::int32_t n = -1;
    EXPECT_TRUE(hpp::IsAsciiString("plain", -1));
    EXPECT_FALSE(hpp::IsAsciiString("caf\xC3\xA9", -1));
    // U+00E9 has a form in every ANSI page the compiler knows; a CJK character has none in 1252.
    char* ansi = hpp::ConvertToAnsiFromUtf8(zone, "\xC3\xA9", 2, &n);
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(hpp::ConvertToAnsiFromUtf8(zone, "\xE4\xB8\xAD", 3, &n), nullptr);
    // The byte FF cannot occur in UTF-8. Below, C3 announces a second byte that the length of 1
    // cuts off, and that is refused too.
    EXPECT_EQ(hpp::ConvertToAnsiFromUtf8(zone, "\xFF", 1, &n), nullptr);
    char16_t* wide = hpp::ConvertToWideFromUtf8(zone, "\xF0\x9F\x98\x80", 4, &n);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(wide[0], 0xD83D);
    EXPECT_EQ(hpp::ConvertToWideFromUtf8(zone, "\xC3", 1, &n), nullptr);
    // Empty input gives a non-null result of length 0, so a null result can be told apart as a
    // refusal.
    ASSERT_NE(hpp::ConvertToWideFromUtf8(zone, "", 0, &n), nullptr);
    EXPECT_EQ(n, 0);
    HZDispose(zone);

    // The size includes the terminating zero: abc fills all four bytes, while abcd and two
    // characters of two UTF-8 bytes each would need five.
    char small[4];
    EXPECT_TRUE(hpp::UTF16StrToUTF8(u"abc", 3, small, sizeof small));
    EXPECT_STREQ(small, "abc");
    EXPECT_FALSE(hpp::UTF16StrToUTF8(u"abcd", 4, small, sizeof small));
    EXPECT_FALSE(hpp::UTF16StrToUTF8(u"\x00e9\x00e9", 2, small, sizeof small));
}

TEST_F(CppLiteralsTest, RealsHaveSevenDigitsAndTwoExponentDigitsAfterTheScale) {
    struct Case {
        long double value;
        std::int16_t scale;
        const char* text;
    };
    // With scale 1 the value 15000 is written as 1.5, one ten-thousandth of it. The mantissa is
    // rounded, not cut: 1.23456789 gives 1.234568. An exponent such as 300 takes a third digit.
    const Case cases[] = {
        {1.5L, 0, "1.500000E+00"},         {15000.0L, 1, "1.500000E+00"}, {-0.000125L, 0, "-1.250000E-04"},
        {1e300L, 0, "1.000000E+300"},      {1e-5L, 0, "1.000000E-05"},    {0.0L, 0, "0.000000E+00"},
        {123456789.0L, 0, "1.234568E+08"},
    };
    for (const Case& c : cases) {
        unsigned char bytes[16] = {};
        long double v = c.value;
        // An x87 extended value occupies ten bytes. The padding of the long double is not copied,
        // and the rest of bytes stays zero.
        std::memcpy(bytes, &v, 10);
        EXPECT_EQ(hpp::RealLiteralText(bytes, c.scale), c.text);
    }
}

}  // namespace
