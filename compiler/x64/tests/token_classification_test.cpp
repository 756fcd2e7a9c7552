// Statements read as the grammar reads them: words classified by position into mnemonics, prefixes,
// registers, keywords and identifiers, up to the terminator where the compiler's scanner resumes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "token_classification.h"
#include "token_scanner.h"
#include "token_values.h"

namespace {

struct ClassifiedToken {
    std::uint8_t token;
    std::int32_t mnemonic;  // last_operator after an INSTR, else 0
    std::uint64_t number;
};

// Reads a statement as the grammar does: the mnemonic is expected until an INSTR has been taken.
std::vector<ClassifiedToken> ReadAsmStatement(const std::string& text, const char** stop = nullptr) {
    CHASM64::initialize_tables();
    CHASM64::Tokens::init(text.data(), static_cast<unsigned>(text.size()));
    CHASM64::expect_operator = true;
    std::vector<ClassifiedToken> seen;
    for (int guard = 0; guard < 32; ++guard) {
        CHASM64::last_operator = 0;
        std::uint8_t t = CHASM64::next_token();
        seen.push_back({t, CHASM64::last_operator, t == CHASM64::NUM ? CHASM64::Tokens::ullval() : 0});
        if (t == CHASM64::INSTR) CHASM64::expect_operator = false;
        if (t == CHASM64::EOS) break;
    }
    if (stop) *stop = CHASM64::Tokens::start();
    return seen;
}

std::vector<std::uint8_t> ClassifiedTokensOf(const std::vector<ClassifiedToken>& seen) {
    std::vector<std::uint8_t> tokens;
    for (const ClassifiedToken& s : seen) tokens.push_back(s.token);
    return tokens;
}

TEST(AsmTokenClassification, StatementUpToEachTerminator) {
    for (const char* terminator : {";", "{", "(*", "//"}) {
        std::string text = std::string("mov eax, 1") + terminator + " mov ebx, 2";
        const char* stop = nullptr;
        auto seen = ReadAsmStatement(text, &stop);
        EXPECT_EQ(ClassifiedTokensOf(seen),
                  (std::vector<std::uint8_t>{CHASM64::INSTR, CHASM64::T_EAX, ',', CHASM64::NUM, CHASM64::EOS}))
            << terminator;
        EXPECT_EQ(seen[0].mnemonic, 675) << terminator;
        EXPECT_EQ(seen[3].number, 1u) << terminator;
        EXPECT_EQ(stop, text.data() + 10) << terminator;
    }
}

TEST(AsmTokenClassification, MnemonicsAndPrefixesByPosition) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> tokens;
        std::int32_t mnemonic;  // of the first INSTR, 0 when none
    } cases[] = {
        // A mnemonic in an operand is an identifier.
        {"push mov", {CHASM64::INSTR, CHASM64::ID, CHASM64::EOS}, 166},
        {"LOCK add [rax], lock",
         {CHASM64::T_LOCK, CHASM64::INSTR, '[', CHASM64::T_RAX, ']', ',', CHASM64::ID, CHASM64::EOS},
         521},
        {"rep movsb", {CHASM64::T_REP, CHASM64::INSTR, CHASM64::EOS}, 372},
        // No VEX mnemonics: the statement has no mnemonic.
        {"VMOVAPS xmm0, xmm1", {CHASM64::ID, CHASM64::T_XMM0, ',', CHASM64::T_XMM1, CHASM64::EOS}, 0},
        // The six operator keywords scan as keywords even at the start.
        {"AND eax, ebx", {CHASM64::T_AND, CHASM64::T_EAX, ',', CHASM64::T_EBX, CHASM64::EOS}, 0},
        {"@@1: jz @@1", {CHASM64::ID, ':', CHASM64::INSTR, CHASM64::ID, CHASM64::EOS}, 449},
        {"&mov", {CHASM64::ID, CHASM64::EOS}, 0},
        {"end mov", {CHASM64::EOS}, 0},
        {"endx", {CHASM64::ID, CHASM64::EOS}, 0},
        {"&end", {CHASM64::ID, CHASM64::EOS}, 0},
    };
    for (const Case& c : cases) {
        auto seen = ReadAsmStatement(c.text);
        EXPECT_EQ(ClassifiedTokensOf(seen), c.tokens) << c.text;
        std::int32_t mnemonic = 0;
        for (const ClassifiedToken& s : seen)
            if (s.token == CHASM64::INSTR && !mnemonic) mnemonic = s.mnemonic;
        EXPECT_EQ(mnemonic, c.mnemonic) << c.text;
    }
}

// Where the grammar asks for a mnemonic, a keyword that is one counts; its token stays.
TEST(AsmTokenClassification, RequestForAMnemonic) {
    struct Case {
        const char* word;
        std::uint8_t token;
        bool mnemonic;
        std::int32_t id;
    } cases[] = {
        {"AND", CHASM64::T_AND, true, 567}, {"or", CHASM64::T_OR, true, 445},    {"Xor", CHASM64::T_XOR, true, 683},
        {"NOT", CHASM64::T_NOT, true, 673}, {"shl", CHASM64::T_SHL, true, 642},  {"SHR", CHASM64::T_SHR, true, 664},
        {"mov", CHASM64::INSTR, true, 675}, {"RAX", CHASM64::T_RAX, false, 0},   {"PTR", CHASM64::T_PTR, false, 0},
        {"5", CHASM64::NUM, false, 0},      {"'or'", CHASM64::STRING, false, 0}, {"+", '+', false, 0},
        {"foo", CHASM64::ID, false, 0},
    };
    for (const Case& c : cases) {
        auto seen = ReadAsmStatement(c.word);
        ASSERT_EQ(seen.size(), 2u) << c.word;
        // Back on the word itself: the statement is one token long.
        CHASM64::Tokens::init(c.word, static_cast<unsigned>(std::string(c.word).size()));
        CHASM64::expect_operator = true;
        CHASM64::last_operator = 0;
        ASSERT_EQ(CHASM64::next_token(), c.token) << c.word;
        if (c.token != CHASM64::INSTR) CHASM64::last_operator = 0;
        EXPECT_EQ(CHASM64::expect(CHASM64::INSTR), c.mnemonic) << c.word;
        EXPECT_EQ(CHASM64::last_operator, c.id) << c.word;
        EXPECT_EQ(CHASM64::Tokens::token(), c.token) << c.word;
        EXPECT_TRUE(CHASM64::expect(c.token)) << c.word;
    }
}

}  // namespace
