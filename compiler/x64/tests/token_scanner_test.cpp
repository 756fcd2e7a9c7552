// The statement scanner on its own: numbers in every radix, strings and their escapes, words, the
// terminators that stop before a comment, and texts that end without one.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "token_scanner.h"

namespace {

using CHASM64::Tokens;

struct ScannerTokenSeen {
    std::uint8_t token;
    std::size_t start;  // offset of the token's first character in the text
    std::uint64_t number;
    std::string text;  // strval for words and strings
    std::int32_t errorcode;
};

// Every token of text up to and including the first EOS.
std::vector<ScannerTokenSeen> ScanAsmText(const std::string& text) {
    Tokens::init(text.data(), static_cast<unsigned>(text.size()));
    std::vector<ScannerTokenSeen> seen;
    for (int guard = 0; guard < 64; ++guard) {
        std::uint8_t t = Tokens::next();
        ScannerTokenSeen s{t, static_cast<std::size_t>(Tokens::start() - text.data()), 0, "", -1};
        if (t == CHASM64::NUM) s.number = Tokens::ullval();
        if (t == CHASM64::STRING || t == CHASM64::UNREFINED) s.text = Tokens::strval();
        if (t == CHASM64::ILLEGAL) s.errorcode = Tokens::errorcode();
        seen.push_back(s);
        if (t == CHASM64::EOS) break;
    }
    return seen;
}

TEST(AsmTokenScanner, NumbersInEveryRadix) {
    struct Case {
        const char* text;
        std::uint64_t value;
    } cases[] = {
        {"1234", 1234},
        {"0FFh", 255},
        {"101B", 5},
        {"101b", 5},
        {"17Q", 15},
        {"17o", 15},
        {"12D", 12},
        {"1B2H", 0x1B2},
        {"12DH", 0x12D},
        {"0BH", 11},
        {"18446744073709551615", 18446744073709551615ull},
        {"0FFFFFFFFFFFFFFFFh", 18446744073709551615ull},
        {"1777777777777777777777Q", 18446744073709551615ull},
        {"$FFFFFFFFFFFFFFFF", 18446744073709551615ull},
        {"$1f", 31},
    };
    for (const Case& c : cases) {
        // The character after the number is not consumed: a comma follows as a token of its own.
        std::string text = std::string(c.text) + ",";
        auto seen = ScanAsmText(text);
        ASSERT_EQ(seen.size(), 3u) << c.text;
        EXPECT_EQ(seen[0].token, CHASM64::NUM) << c.text;
        EXPECT_EQ(seen[0].number, c.value) << c.text;
        EXPECT_EQ(seen[1].token, ',') << c.text;
        EXPECT_EQ(seen[1].start, std::strlen(c.text)) << c.text;
    }
}

TEST(AsmTokenScanner, MalformedAndOverlongNumbersAreIllegal) {
    struct Case {
        const char* text;
        std::int32_t code;
    } cases[] = {
        {"1A", 0},
        {"1E5", 0},
        {"1BB", 0},
        {"12D3", 0},
        {"12B", 0},  // a digit outside base 2
        {"19Q", 0},  // a digit outside base 8
        {"18446744073709551616", 2},
        {"99999999999999999999999", 2},
        {"10000000000000000h", 2},
        {"$10000000000000000", 2},
        {"2000000000000000000000Q", 2},
        {"11111111111111111111111111111111111111111111111111111111111111111B", 2},
        // The value had passed 64 bits before the digit outside the radix.
        {"20000000000000000000009Q", 2},
        // A letter in a decimal number counts before its size.
        {"99999999999999999999999A", 0},
    };
    for (const Case& c : cases) {
        std::string text = std::string(c.text) + " +";
        auto seen = ScanAsmText(text);
        ASSERT_GE(seen.size(), 2u) << c.text;
        EXPECT_EQ(seen[0].token, CHASM64::ILLEGAL) << c.text;
        EXPECT_EQ(seen[0].errorcode, c.code) << c.text;
        // Scanning goes on after the offending number.
        EXPECT_EQ(seen[1].token, '+') << c.text;
    }
}

TEST(AsmTokenScanner, NumberEdgesAgainstWordsAndPunctuation) {
    auto dollar = ScanAsmText("$,");
    ASSERT_EQ(dollar.size(), 3u);
    EXPECT_EQ(dollar[0].token, CHASM64::NUM);
    EXPECT_EQ(dollar[0].number, 0u);
    EXPECT_EQ(dollar[1].token, ',');

    // There is no 0x form.
    auto hex_c = ScanAsmText("0x10 ");
    ASSERT_EQ(hex_c.size(), 3u);
    EXPECT_EQ(hex_c[0].token, CHASM64::NUM);
    EXPECT_EQ(hex_c[0].number, 0u);
    EXPECT_EQ(hex_c[1].token, CHASM64::UNREFINED);
    EXPECT_EQ(hex_c[1].text, "x10");
}

TEST(AsmTokenScanner, StringsAndTheirEscapes) {
    struct Case {
        const char* text;
        std::string value;
    } cases[] = {
        {"'It''s'", "It's"},
        {"'a\"b'", "a\"b"},
        {"''", ""},
        {"\"a\\tb\"", "a\tb"},
        {"\"\\q\"", " "},
        {"\"\\\\\\\"\"", "  "},
        {"\"\\n\\r\\v\\a\"", "\n\r\v\a"},
        {"\"a\rb\tc d\"", "a\rb\tc d"},
        {"\"it's\"", "it's"},
    };
    for (const Case& c : cases) {
        std::string text = std::string(c.text) + ",";
        auto seen = ScanAsmText(text);
        ASSERT_EQ(seen.size(), 3u) << c.text;
        EXPECT_EQ(seen[0].token, CHASM64::STRING) << c.text;
        EXPECT_EQ(seen[0].text, c.value) << c.text;
        EXPECT_EQ(seen[1].start, std::strlen(c.text)) << c.text;
    }

    // \0 puts a zero byte into the text.
    auto zero = ScanAsmText("\"a\\0b\"");
    ASSERT_EQ(zero[0].token, CHASM64::STRING);
    EXPECT_EQ(std::memcmp(Tokens::strval(), "a\0b", 4), 0);
}

TEST(AsmTokenScanner, UnclosedStringsAreIllegal) {
    const char* cases[] = {
        "'abc", "'It''", "'ab\ncd'", "'ab\rcd'", "\"abc", "\"ab\ncd\"", "\"abc\\",
    };
    for (const char* c : cases) {
        auto seen = ScanAsmText(c);
        ASSERT_FALSE(seen.empty()) << c;
        EXPECT_EQ(seen[0].token, CHASM64::ILLEGAL) << c;
        EXPECT_EQ(seen[0].errorcode, 1) << c;
        EXPECT_EQ(seen.back().token, CHASM64::EOS) << c;
    }
}

TEST(AsmTokenScanner, WordsAndTheWordEnd) {
    auto words = ScanAsmText("_a1@b @x &rax Mov");
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words[0].text, "_a1@b");
    EXPECT_EQ(words[1].text, "@x");
    EXPECT_EQ(words[2].text, "&rax");
    EXPECT_EQ(words[3].text, "Mov");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(words[i].token, CHASM64::UNREFINED);
    // The scanner hashes while it copies: M + O + V with bit 5 cleared, whatever their case.
    EXPECT_EQ(Tokens::hash(), 242);

    auto end = ScanAsmText("  End x");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].token, CHASM64::EOS);
    EXPECT_EQ(end[0].start, 2u);

    for (const char* text : {"endx", "&end", "end_"}) {
        auto seen = ScanAsmText(text);
        ASSERT_EQ(seen.size(), 2u) << text;
        EXPECT_EQ(seen[0].token, CHASM64::UNREFINED) << text;
        EXPECT_EQ(seen[0].text, text);
    }
}

TEST(AsmTokenScanner, TerminatorsStopBeforeTheComment) {
    struct Case {
        const char* text;
        std::size_t start;
    } cases[] = {
        {"x ; y", 2}, {"x { y }", 2}, {"x (* y *)", 2}, {"x // y", 2}, {"x;", 1}, {"", 0}, {"x  ", 2}, {"x #", 2},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        auto seen = ScanAsmText(text);
        EXPECT_EQ(seen.back().token, CHASM64::EOS) << c.text;
        EXPECT_EQ(seen.back().start, c.start) << c.text;
        // Once at the end, every further call stays there.
        EXPECT_EQ(Tokens::next(), CHASM64::EOS) << c.text;
        EXPECT_EQ(static_cast<std::size_t>(Tokens::start() - text.data()), c.start) << c.text;
    }

    // A single ( or / is punctuation.
    auto paren = ScanAsmText("( / )");
    ASSERT_EQ(paren.size(), 4u);
    EXPECT_EQ(paren[0].token, '(');
    EXPECT_EQ(paren[1].token, '/');
    EXPECT_EQ(paren[2].token, ')');
}

TEST(AsmTokenScanner, PunctuationAndIllegalCharacters) {
    const std::string punctuation = "!%()*+,-.:<=>?[]^";
    auto seen = ScanAsmText(punctuation + " ");
    ASSERT_EQ(seen.size(), punctuation.size() + 1);
    for (std::size_t i = 0; i < punctuation.size(); ++i) EXPECT_EQ(seen[i].token, punctuation[i]);

    auto others = ScanAsmText("| } ~ ");
    ASSERT_EQ(others.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(others[i].token >= 96 && others[i].token <= 246) << i;
        EXPECT_FALSE(others[i].token <= CHASM64::INSTR) << i;
    }
    EXPECT_NE(others[0].token, others[1].token);
    EXPECT_NE(others[1].token, others[2].token);
    EXPECT_NE(others[0].token, others[2].token);

    for (const char* text : {"# x", "\\ x", "` x", "\x80 x", "\x01 x"}) {
        auto bad = ScanAsmText(text);
        ASSERT_EQ(bad.size(), 3u) << text;
        EXPECT_EQ(bad[0].token, CHASM64::ILLEGAL) << text;
        EXPECT_EQ(bad[0].errorcode, 0) << text;
        EXPECT_EQ(bad[1].token, CHASM64::UNREFINED) << text;
    }
}

// A word or string of the longest length that fits, and one more.
TEST(AsmTokenScanner, LongestWordAndString) {
    std::string word(Tokens::kMaxText, 'w');
    auto fits = ScanAsmText(word);
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_EQ(fits[0].token, CHASM64::UNREFINED);
    EXPECT_EQ(fits[0].text, word);

    auto too_long = ScanAsmText(word + "w+");
    ASSERT_EQ(too_long.size(), 3u);
    EXPECT_EQ(too_long[0].token, CHASM64::ILLEGAL);
    EXPECT_EQ(too_long[0].errorcode, 0);
    EXPECT_EQ(too_long[1].token, '+');

    std::string text(Tokens::kMaxText, 's');
    auto string_fits = ScanAsmText("'" + text + "'");
    EXPECT_EQ(string_fits[0].token, CHASM64::STRING);
    EXPECT_EQ(string_fits[0].text, text);
    for (const char* quote : {"'", "\""}) {
        auto string_too_long = ScanAsmText(quote + text + "s" + quote + "+");
        ASSERT_EQ(string_too_long.size(), 3u) << quote;
        EXPECT_EQ(string_too_long[0].token, CHASM64::ILLEGAL) << quote;
        EXPECT_EQ(string_too_long[0].errorcode, 1) << quote;
        EXPECT_EQ(string_too_long[1].token, '+') << quote;
        EXPECT_LE(std::strlen(Tokens::strval()), static_cast<std::size_t>(Tokens::kMaxText)) << quote;
    }
}

// Texts of 5,000 characters without terminator. In a buffer of exactly that size a read past the
// text is a fault that AddressSanitizer reports (scripts/fuzz-compiler --tests); in a buffer whose
// text goes on with characters that would continue the token, such a read shows as a token that
// runs on past the given length.
TEST(AsmTokenScanner, LongTextsWithoutTerminatorStayInsideTheirLength) {
    struct Case {
        std::string text;
        std::int32_t code;
    } cases[] = {
        {std::string(5000, 'a'), 0},
        {"5" + std::string(4999, '0'), 2},
        {"'" + std::string(4999, 'a'), 1},
        {"\"" + std::string(4999, 'a'), 1},
    };
    for (const Case& c : cases) {
        for (bool padded : {false, true}) {
            std::size_t n = c.text.size();
            std::unique_ptr<char[]> buffer(new char[n + (padded ? 16 : 0)]);
            std::memcpy(buffer.get(), c.text.data(), n);
            if (padded) std::memset(buffer.get() + n, c.text[0] == '5' ? '0' : 'a', 16);
            Tokens::init(buffer.get(), static_cast<unsigned>(n));
            EXPECT_EQ(Tokens::next(), CHASM64::ILLEGAL) << c.text[0] << padded;
            EXPECT_EQ(Tokens::errorcode(), c.code) << c.text[0] << padded;
            EXPECT_EQ(Tokens::start(), buffer.get());
            EXPECT_EQ(Tokens::next(), CHASM64::EOS) << c.text[0] << padded;
            EXPECT_EQ(Tokens::start(), buffer.get() + n) << c.text[0] << padded;
            EXPECT_LE(std::strlen(Tokens::strval()), static_cast<std::size_t>(Tokens::kMaxText));
        }
    }
}

}  // namespace
