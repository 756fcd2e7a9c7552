// The statement scanner: numbers in every radix with their errors, both string forms, the places
// where a statement ends, the classification of words, and that no text is read past its length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assembler_test_support.h"
#include "symbol_tables.h"
#include "token_classification.h"
#include "token_scanner.h"

namespace {

using CHASM::Tokens;
using x86asm_test::start_statement;

struct NumberCase {
    const char* text;
    std::uint8_t token;
    std::uint64_t value;  // NUM: the value; ILLEGAL: the error kind
    int consumed;         // characters the token covers
};

// B and D are hex digits as well as suffixes, and what follows decides: 10B is binary 2, 1B2H is
// hex 434, but 1B2 has a digit after its B and no H, so it is rejected. 102B is read as binary and
// fails on the 2. The decimal ending in 615 is the largest 64-bit value; one more overflows.
TEST(X86TokenScanner, NumbersByRadixAndTheirErrors) {
    const NumberCase cases[] = {
        {"10", CHASM::NUM, 10, 2},
        {"0FFh", CHASM::NUM, 255, 4},
        {"1B2H", CHASM::NUM, 434, 4},
        {"10B", CHASM::NUM, 2, 3},
        {"10D", CHASM::NUM, 10, 3},
        {"10H", CHASM::NUM, 16, 3},
        {"10O", CHASM::NUM, 8, 3},
        {"10q", CHASM::NUM, 8, 3},
        {"0DBH", CHASM::NUM, 0xDB, 4},
        {"$1f", CHASM::NUM, 31, 3},
        {"$", CHASM::NUM, 0, 1},
        {"10X", CHASM::NUM, 10, 2},  // the X starts the next token
        {"18446744073709551615", CHASM::NUM, UINT64_MAX, 20},
        {"0FFFFFFFFFFFFFFFFH", CHASM::NUM, UINT64_MAX, 18},
        {"12AB", CHASM::ILLEGAL, Tokens::kBadCharacter, 4},
        {"102B", CHASM::ILLEGAL, Tokens::kBadCharacter, 4},
        {"19Q", CHASM::ILLEGAL, Tokens::kBadCharacter, 3},
        {"1B2", CHASM::ILLEGAL, Tokens::kBadCharacter, 3},
        {"10BD", CHASM::ILLEGAL, Tokens::kBadCharacter, 4},
        {"18446744073709551616", CHASM::ILLEGAL, Tokens::kOverflow, 20},
        {"10000000000000000H", CHASM::ILLEGAL, Tokens::kOverflow, 18},
        {"$10000000000000000", CHASM::ILLEGAL, Tokens::kOverflow, 18},
        {"2000000000000000000000Q", CHASM::ILLEGAL, Tokens::kOverflow, 23},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        Tokens::init(text.data(), static_cast<std::int32_t>(text.size()));
        ASSERT_EQ(Tokens::next(), c.token);
        // An ILLEGAL token gives its reason through errorcode; ullval is then no result, since a
        // failed conversion may have stopped halfway or never begun.
        EXPECT_EQ(c.token == CHASM::NUM ? Tokens::ullval() : static_cast<std::uint64_t>(Tokens::errorcode()), c.value);
        // A rejected number is consumed whole, suffix included, so an error never leaves its tail
        // to be read as another token.
        EXPECT_EQ(Tokens::end() - text.data(), c.consumed);
    }
}

struct StringCase {
    const char* name;
    std::string text;
    std::uint8_t token;
    std::string value;  // STRING: the characters; ILLEGAL: unused
};

// A carriage return ends a single-quoted string with an error but is ordinary text in a
// double-quoted one; a line feed breaks both. An escape that is not known yields a space, so a\qb
// becomes "a b".
TEST(X86TokenScanner, StringsWithDoubledQuotesAndEscapes) {
    const StringCase cases[] = {
        {"doubled quote", "'It''s'", CHASM::STRING, "It's"},
        {"unknown escape", "\"a\\qb\"", CHASM::STRING, "a b"},
        {"escapes", "\"\\0\\a\\n\\r\\t\\v\"", CHASM::STRING, std::string("\0\a\n\r\t\v", 6)},
        {"single quote inside double", "\"it's\"", CHASM::STRING, "it's"},
        {"carriage return in double", "\"a\rb\"", CHASM::STRING, "a\rb"},
        {"unclosed", "'abc", CHASM::ILLEGAL, ""},
        {"line feed in single", "'ab\ncd'", CHASM::ILLEGAL, ""},
        {"carriage return in single", "'ab\rcd'", CHASM::ILLEGAL, ""},
        {"line feed in double", "\"ab\ncd\"", CHASM::ILLEGAL, ""},
        {"backslash at the end", "\"ab\\", CHASM::ILLEGAL, ""},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tokens::init(c.text.data(), static_cast<std::int32_t>(c.text.size()));
        ASSERT_EQ(Tokens::next(), c.token);
        // The length has to come from strlen(), because the text of the escapes case starts with a
        // zero byte, where a C string would end.
        if (c.token == CHASM::STRING)
            EXPECT_EQ(std::string(Tokens::strval(), static_cast<std::size_t>(Tokens::strlen())), c.value);
        else
            EXPECT_EQ(Tokens::errorcode(), Tokens::kBadString);
    }
}

TEST(X86TokenScanner, WordsAndStringsLongerThanTheBufferAreRejected) {
    // The buffer keeps one place for the terminating zero, so kBufferSize - 1 characters is the
    // longest word that is accepted.
    std::string fits(Tokens::kBufferSize - 1, 'a');
    Tokens::init(fits.data(), static_cast<std::int32_t>(fits.size()));
    EXPECT_EQ(Tokens::next(), CHASM::UNREFINED);
    EXPECT_EQ(std::strlen(Tokens::strval()), fits.size());

    std::string word(Tokens::kBufferSize, 'a');
    Tokens::init(word.data(), static_cast<std::int32_t>(word.size()));
    EXPECT_EQ(Tokens::next(), CHASM::ILLEGAL);
    EXPECT_EQ(Tokens::errorcode(), Tokens::kWordTooLong);

    // When the buffer is full, further characters are dropped but scanning goes on to the closing
    // quote. The error therefore spans the literal and its contents are not taken for tokens.
    std::string text = "'" + std::string(Tokens::kBufferSize, 'x') + "',1";
    Tokens::init(text.data(), static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(Tokens::next(), CHASM::ILLEGAL);
    EXPECT_EQ(Tokens::errorcode(), Tokens::kBadString);
    EXPECT_EQ(Tokens::next(), ',');  // the whole string was consumed
}

struct EndCase {
    const char* text;
    int tokens_before;  // tokens read before the end
    int end_offset;     // where the statement ends
};

// The end offset is the first character of the terminator, not the one after it: "mov eax, ebx
// end" gives four tokens, the comma among them, and ends at 13, where "end" starts. A lone ( or /
// is a token, and "endx" is a word because only exactly three letters match. A # ends the
// statement only as its last character.
TEST(X86TokenScanner, StatementEndsWhereACommentOrEndBegins) {
    const EndCase cases[] = {
        {"mov eax, ebx end", 4, 13},
        {"nop; x", 1, 3},
        {"nop { x }", 1, 4},
        {"nop (* x *)", 1, 4},
        {"nop // x", 1, 4},
        {"nop End", 1, 4},
        {"nop\n", 1, 3},
        {"nop #", 1, 4},
        {"", 0, 0},
        {"a(b", 3, 3},
        {"a/b", 3, 3},
        {"endx", 1, 4},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        Tokens::init(text.data(), static_cast<std::int32_t>(text.size()));
        for (int k = 0; k < c.tokens_before; ++k) ASSERT_NE(Tokens::next(), CHASM::EOS) << k;
        EXPECT_EQ(Tokens::next(), CHASM::EOS);
        EXPECT_EQ(Tokens::start() - text.data(), c.end_offset);
        // The terminator is not consumed, so a caller may ask again without running into the text
        // behind it.
        EXPECT_EQ(Tokens::next(), CHASM::EOS);  // and stays there
        EXPECT_EQ(Tokens::start() - text.data(), c.end_offset);
    }
}

TEST(X86TokenScanner, LineFeedsCountLinesAndIllegalCharactersAreReported) {
    std::string text = " \n\t\r\n x # y";
    Tokens::init(text.data(), static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(Tokens::next(), CHASM::UNREFINED);
    // The count starts at 1 and the two line feeds raise it to 3; the carriage return adds
    // nothing.
    EXPECT_EQ(Tokens::line(), 3);
    // More text follows the #, so it is an error of one character and the scan resumes at y.
    EXPECT_EQ(Tokens::next(), CHASM::ILLEGAL);
    EXPECT_EQ(Tokens::errorcode(), Tokens::kBadCharacter);
    EXPECT_EQ(Tokens::next(), CHASM::UNREFINED);
}

struct WordCase {
    const char* text;
    bool at_instruction;
    std::uint8_t token;
};

// A flagged word such as lock is reserved only while the mnemonic is expected, whereas eax is a
// register in either position. The & stays part of the stored word, so &EAX misses the register
// and becomes an identifier. FFh starts with a letter and is therefore scanned as a word, not a
// number.
TEST(X86TokenScanner, WordsAreClassifiedByPosition) {
    const WordCase cases[] = {
        {"lock", false, CHASM::ID},          {"lock", true, CHASM::T_LOCK},   {"rep", true, CHASM::T_REP},
        {"Repz", true, CHASM::T_REPE},       {"repnz", true, CHASM::T_REPNE}, {"rep", false, CHASM::ID},
        {"eax", false, CHASM::T_EAX},        {"EAX", true, CHASM::T_EAX},     {"&EAX", false, CHASM::ID},
        {"FFh", false, CHASM::ID},           {"and", false, CHASM::T_AND},    {"oword", false, CHASM::T_DQWORD},
        {"xmm7", false, CHASM::T_XMM0 + 7},  {"dr6", false, CHASM::T_DR6},    {"@@x_1", false, CHASM::ID},
        {"nosuchmnemonic", true, CHASM::ID},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.text);
        start_statement(c.text, c.at_instruction);
        EXPECT_EQ(CHASM::token(), c.token);
    }
}

TEST(X86TokenScanner, HashIgnoresCaseAndStopsAtASpace) {
    EXPECT_EQ(CHASM::HashName("Mov"), CHASM::HashName("MOV"));
    EXPECT_EQ(CHASM::HashName("ab cd"), CHASM::HashName("AB"));
    // The hash is the sum of the upper-case codes kept to one byte: 69 + 65 + 88 = 222.
    EXPECT_EQ(CHASM::HashName("EAX"), static_cast<std::uint8_t>('E' + 'A' + 'X'));
    CHASM::initialize_tokens();
    const CHASM::TokenSym* word = CHASM::reserved_words.find("dQwOrD", CHASM::HashName("dQwOrD"));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->token, CHASM::T_DQWORD);
    // A reserved word with one more letter must miss.
    EXPECT_EQ(CHASM::reserved_words.find("DQWORDS", CHASM::HashName("DQWORDS")), nullptr);
}

// The tokens of text[0, length), taken from a copy followed by tail: if the scanner read past the
// length, the tail would change what it saw.
std::vector<std::int64_t> ScannedWithTail(const std::string& text, std::size_t length, const char* tail) {
    std::string buffer = text.substr(0, length) + tail;
    Tokens::init(buffer.data(), static_cast<std::int32_t>(length));
    std::vector<std::int64_t> seen;
    // Each token before the end takes at least one character, so at most length tokens come before
    // EOS. The loop runs out only when the scanner stops advancing.
    for (std::size_t guard = 0; guard <= length + 1; ++guard) {
        std::uint8_t t = Tokens::next();
        // Positions are stored as offsets because each call scans its own copy, and pointers would
        // differ between runs.
        std::int64_t start = Tokens::start() - buffer.data();
        EXPECT_GE(start, 0);
        EXPECT_LE(start, static_cast<std::int64_t>(length));
        seen.push_back(t);
        seen.push_back(start);
        if (t == CHASM::EOS) return seen;
        EXPECT_LE(Tokens::end() - buffer.data(), static_cast<std::int64_t>(length));
        // Only the detail that belongs to the token is recorded, as the other fields may still
        // hold values of an earlier one.
        if (t == CHASM::NUM) seen.push_back(static_cast<std::int64_t>(Tokens::ullval()));
        if (t == CHASM::ILLEGAL) seen.push_back(Tokens::errorcode());
        if (t == CHASM::UNREFINED || t == CHASM::STRING) seen.push_back(Tokens::strlen());
    }
    ADD_FAILURE() << "no end of statement within " << length << " characters";
    return seen;
}

// Every prefix is tried, so the text is also cut inside its tokens. The first tail would lengthen
// a number, word or string: 1B cut from 1B2H is binary 1, but reading on into 7FFH would make it
// hex. The second would turn a final ( into the start of a comment.
void ExpectNoReadPastLength(const std::string& text) {
    for (std::size_t length = 0; length <= text.size(); ++length) {
        std::vector<std::int64_t> a = ScannedWithTail(text, length, "");
        EXPECT_EQ(a, ScannedWithTail(text, length, "7FFH'\"ABC")) << "length " << length;
        EXPECT_EQ(a, ScannedWithTail(text, length, "*/ \n;")) << "length " << length;
    }
}

TEST(X86TokenScanner, NeverReadsPastTheLength) {
    const char* texts[] = {
        "mov eax, ebx end",
        "'It''s'",
        "\"a\\qb\"",
        "0FFh, 1B2H, 10B, 10D, 10O, 10Q",
        "12AB 102B 19Q",
        "$FF $",
        "(* x",
        "// x",
        "lock rep &EAX @x",
        "[EBX+ESI*4+8]",
        "DB 'ABCDE', -129",
        "\"\\",
    };
    for (const char* t : texts) ExpectNoReadPastLength(t);

    // The fixed seed lets a failing round be repeated with the same standard library.
    std::mt19937 random(147);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 400; ++round) {
        // Lengths run from 0 to 23, so empty text is covered too.
        std::string text(static_cast<std::size_t>(round % 24), ' ');
        for (char& c : text) c = static_cast<char>(byte(random));
        // Exactly as long as the text, so an address checker sees any read past it.
        std::vector<char> exact(text.begin(), text.end());
        // data() of an empty vector may be null; that works because next() reports the end at
        // length 0 before it reads a character.
        Tokens::init(exact.data(), static_cast<std::int32_t>(exact.size()));
        for (std::size_t guard = 0; Tokens::next() != CHASM::EOS; ++guard) ASSERT_LE(guard, exact.size());
        ExpectNoReadPastLength(text);
    }
}

}  // namespace
