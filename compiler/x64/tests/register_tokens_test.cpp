// The register, keyword and directive words: their token values, the attributes the three maps give
// each register token, and the two small encoding tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "register_maps.h"
#include "registers.h"
#include "symbol_tables.h"
#include "token_classification.h"
#include "token_scanner.h"
#include "token_table.h"
#include "token_values.h"

namespace {

// The token of one word read in an operand (after the statement's mnemonic).
std::uint8_t OperandWordToken(const std::string& word) {
    CHASM64::initialize_tables();
    // The scanner gets a pointer and a length, so word must stay alive until next_token returns.
    // The reference does that even when a caller passes a literal and word is a temporary.
    CHASM64::Tokens::init(word.data(), static_cast<unsigned>(word.size()));
    // Set before the read, because it decides how some words are classified: LOCK gives ID with
    // false and 233 with true. The flag is shared state and keeps its value after the call.
    CHASM64::expect_operator = false;
    return CHASM64::next_token();
}

// The hash is the sum of the character codes with letter case removed: AL is 65 + 76 = 141, and
// both MOV and mov give 77 + 79 + 86 = 242. The ten letters of CMPUNORDSD add up to 767, so a
// result narrowed to one byte inside HashName would fail the last check.
TEST(AsmRegisterTokens, HashOfNames) {
    EXPECT_EQ(CHASM64::HashName("AL"), 141);
    EXPECT_EQ(CHASM64::HashName("MOV") & 0xFF, 242);
    EXPECT_EQ(CHASM64::HashName("mov") & 0xFF, 242);
    EXPECT_EQ(CHASM64::HashName(""), 0);
    // The full sum, before callers take its low byte.
    EXPECT_EQ(CHASM64::HashName("CMPUNORDSD"), 'C' + 'M' + 'P' + 'U' + 'N' + 'O' + 'R' + 'D' + 'S' + 'D');
}

// Matching ignores case, and two spellings may share a value: DQWORD and OWORD are both 214.
TEST(AsmRegisterTokens, WordsGiveTheirTokens) {
    struct Case {
        const char* word;
        std::uint8_t token;
    } cases[] = {
        {"rax", 100},       {"RAX", 100},   {"Rax", 100},   {"r8B", 132}, {"R15", 163}, {"r15D", 162}, {"AH", 97},
        {"SPL", 116},       {"bl", 101},    {"ecx", 109},   {"DX", 113},  {"rdi", 131}, {"CS", 164},   {"ss", 169},
        {"ST", 170},        {"mm7", 178},   {"xmm15", 194}, {"CR0", 195}, {"cr8", 199}, {"DR7", 205},  {"OFFSET", 206},
        {"DQWORD", 214},    {"OWORD", 214}, {"tword", 212}, {"SEG", 220}, {"and", 227}, {"NOT", 228},  {"dq", 232},
        {"VMTOFFSET", 237}, {"abs", 241},   {"RIP", 246},
    };
    for (const Case& c : cases) EXPECT_EQ(OperandWordToken(c.word), c.token) << c.word;

    // Words that look like registers but are none scan as identifiers.
    for (const char* word : {"CR1", "DR4", "R16", "XMM16", "MM8", "R8l", "&rax"})
        EXPECT_EQ(OperandWordToken(word), CHASM64::ID) << word;
}

TEST(AsmRegisterTokens, PrefixWordsAreTokensOnlyInInstructionPosition) {
    struct Case {
        const char* word;
        std::uint8_t token;
    } cases[] = {{"LOCK", 233}, {"REP", 234}, {"REPE", 235}, {"REPZ", 235}, {"REPNE", 236}, {"repnz", 236}};
    for (const Case& c : cases) {
        EXPECT_EQ(OperandWordToken(c.word), CHASM64::ID) << c.word;
        // The first read has consumed the word, so the scanner is put back on its start. The
        // tables were already set up by OperandWordToken.
        CHASM64::Tokens::init(c.word, static_cast<unsigned>(std::string(c.word).size()));
        CHASM64::expect_operator = true;
        EXPECT_EQ(CHASM64::next_token(), c.token) << c.word;
    }
}

TEST(AsmRegisterTokens, TableHoldsEveryWordOnce) {
    CHASM64::initialize_tables();
    int records = 0;
    std::set<std::string> names;
    std::set<int> values;
    // The table is walked bucket by bucket instead of by lookup, so an entry filed in the wrong
    // bucket or entered twice shows up. The bucket index is the low seven bits of the hash: AL has
    // 141, and 141 & 0x7F is 13.
    for (unsigned b = 0; b < 128; ++b) {
        for (const CHASM64::TokenSym* r = CHASM64::tokens.bucket(b); r;
             r = static_cast<const CHASM64::TokenSym*>(r->next)) {
            ++records;
            names.insert(r->name);
            values.insert(r->token);
            EXPECT_EQ(r->hash & 0x7F, b) << r->name;
            // The flag has to be set for exactly the prefix words, 233 to 236, which are the ones
            // that scan as identifiers in an operand.
            EXPECT_EQ(r->flag, r->token >= 233 && r->token <= 236) << r->name;
        }
    }
    // Equal counts of records and distinct names rule out duplicates. There are three values fewer
    // than names because DQWORD/OWORD, REPE/REPZ and REPNE/REPNZ each share one: 154 - 3 = 151.
    EXPECT_EQ(records, CHASM64::kTokenWordCount);
    EXPECT_EQ(records, 154);
    EXPECT_EQ(names.size(), 154u);
    // Every value from T_AL to T_RIP, without gaps.
    EXPECT_EQ(values.size(), 151u);
    // The set is sorted, so these are the smallest and largest values. The range 96 to 246 has 246
    // - 96 + 1 = 151 places, and with 151 distinct values none of them is free.
    EXPECT_EQ(*values.begin(), 96);
    EXPECT_EQ(*values.rbegin(), 246);
    // Names are kept as written: R8b with a small b.
    EXPECT_NE(names.count("R8b"), 0u);
}

TEST(AsmRegisterTokens, GeneralRegisterAttributes) {
    // Tokens run A, B, C, D; register numbers run A, C, D, B.
    struct Row {
        const char* prefix;  // of the 16-bit name
        std::uint8_t first_token;
        std::uint8_t num;
    } rows[] = {{"A", 96, 0}, {"B", 101, 3}, {"C", 106, 1}, {"D", 111, 2}};
    // Each letter owns five consecutive tokens in the order low byte, high byte, 16, 32 and 64
    // bits. For B that is BL 101, BH 102, BX 103, EBX 104 and RBX 105. The high byte takes the
    // number of its register plus 4, so BH is 3 + 4 = 7, the same number as DIL; only the token
    // tells the two apart.
    for (const Row& r : rows) {
        std::string p = r.prefix;
        struct Width {
            std::string name;
            int size;
            std::uint8_t num;
        } widths[] = {{p + "L", 8, r.num},
                      {p + "H", 8, static_cast<std::uint8_t>(r.num + 4)},
                      {p + "X", 16, r.num},
                      {"E" + p + "X", 32, r.num},
                      {"R" + p + "X", 64, r.num}};
        for (int k = 0; k < 5; ++k) {
            std::uint8_t t = OperandWordToken(widths[k].name);
            EXPECT_EQ(t, r.first_token + k) << widths[k].name;
            CHASM64::Register reg = CHASM64::register_of_token(t);
            EXPECT_EQ(reg.num, widths[k].num) << widths[k].name;
            EXPECT_EQ(reg.size, widths[k].size) << widths[k].name;
            EXPECT_EQ(reg.cls, CHASM64::RC_GENERAL) << widths[k].name;
        }
    }
    // Rows are register numbers 4 to 7, and columns are widths from 8 to 64 bits.
    const char* pointer_names[4][4] = {{"SPL", "SP", "ESP", "RSP"},
                                       {"BPL", "BP", "EBP", "RBP"},
                                       {"SIL", "SI", "ESI", "RSI"},
                                       {"DIL", "DI", "EDI", "RDI"}};
    for (int n = 4; n < 16; ++n) {
        for (int k = 0; k < 4; ++k) {
            // For R8 to R15 the suffix is cut from "bwd" with a length of k < 3, that is one
            // character or none. With k = 3 the start equals the string's length, which substr
            // allows, and the name stays a plain R8.
            std::string name =
                n < 8 ? pointer_names[n - 4][k] : "R" + std::to_string(n) + std::string("bwd").substr(k, k < 3);
            // Four tokens per register, in two runs. RDI is 116 + 4 * 3 + 3 = 131 and R15D is 132
            // + 4 * 7 + 2 = 162.
            std::uint8_t expected = n < 8 ? 116 + 4 * (n - 4) + k : 132 + 4 * (n - 8) + k;
            std::uint8_t t = OperandWordToken(name);
            EXPECT_EQ(t, expected) << name;
            CHASM64::Register reg = CHASM64::register_of_token(t);
            EXPECT_EQ(reg.num, n) << name;
            EXPECT_EQ(reg.size, 8 << k) << name;
            EXPECT_EQ(reg.cls, CHASM64::RC_GENERAL) << name;
            EXPECT_EQ(reg.token, t) << name;
        }
    }
}

TEST(AsmRegisterTokens, OtherRegisterAttributes) {
    struct Case {
        const char* name;
        int size;
        CHASM64::RegisterClass cls;
        int num;
    } cases[] = {
        {"ES", 16, CHASM64::RC_SEGMENT, 0},  {"CS", 16, CHASM64::RC_SEGMENT, 1},  {"SS", 16, CHASM64::RC_SEGMENT, 2},
        {"DS", 16, CHASM64::RC_SEGMENT, 3},  {"FS", 16, CHASM64::RC_SEGMENT, 4},  {"GS", 16, CHASM64::RC_SEGMENT, 5},
        {"ST", 80, CHASM64::RC_FPU, 0},      {"MM0", 64, CHASM64::RC_MMX, 0},     {"MM7", 64, CHASM64::RC_MMX, 7},
        {"XMM0", 128, CHASM64::RC_XMM, 0},   {"XMM9", 128, CHASM64::RC_XMM, 9},   {"XMM15", 128, CHASM64::RC_XMM, 15},
        {"CR0", 64, CHASM64::RC_CONTROL, 0}, {"CR2", 64, CHASM64::RC_CONTROL, 2}, {"CR3", 64, CHASM64::RC_CONTROL, 3},
        {"CR4", 64, CHASM64::RC_CONTROL, 4}, {"CR8", 64, CHASM64::RC_CONTROL, 8}, {"DR0", 64, CHASM64::RC_DEBUG, 0},
        {"DR3", 64, CHASM64::RC_DEBUG, 3},   {"DR6", 64, CHASM64::RC_DEBUG, 6},   {"DR7", 64, CHASM64::RC_DEBUG, 7},
    };
    // The numbers have to come from the map, since the token's position does not give them: CR8 is
    // 199, four after CR0 at 195, yet its number is 8.
    for (const Case& c : cases) {
        std::uint8_t t = OperandWordToken(c.name);
        // This must be an ASSERT: the maps are indexed by token - 96, and a word that scanned as
        // something else could index outside them.
        ASSERT_TRUE(CHASM64::is_register_token(t)) << c.name;
        EXPECT_EQ(CHASM64::token_reg_size_map[t - 96], c.size) << c.name;
        EXPECT_EQ(CHASM64::token_reg_class_map[t - 96], c.cls) << c.name;
        EXPECT_EQ(CHASM64::token_reg_num_map[t - 96], c.num) << c.name;
    }
}

TEST(AsmRegisterTokens, EncodingTables) {
    // 16-bit address codes by the number of a 16-bit register: only BX, BP, SI, DI can stand alone.
    const std::int16_t rm16[8] = {-1, -1, -1, 7, -1, 6, 4, 5};
    // The index is the register number and -1 marks a register with no code of its own. BX is
    // number 3, so entry 3 holds 7.
    for (int n = 0; n < 8; ++n) EXPECT_EQ(CHASM64::reg_to_rm16[n], rm16[n]) << n;
    EXPECT_EQ(CHASM64::reg_to_rm16[CHASM64::BX], 7);

    // Override prefixes by segment register number; the number comes from each segment token.
    struct Case {
        const char* name;
        int prefix;
    } cases[] = {{"ES", 0x26}, {"CS", 0x2E}, {"SS", 0x36}, {"DS", 0x3E}, {"FS", 0x64}, {"GS", 0x65}};
    // Three steps lead from name to prefix: CS scans as 164, entry 164 - 96 = 68 of the number map
    // gives 1, and entry 1 here is 0x2E.
    for (const Case& c : cases) {
        std::uint8_t t = OperandWordToken(c.name);
        EXPECT_EQ(CHASM64::r_to_segnum[CHASM64::token_reg_num_map[t - 96]], c.prefix) << c.name;
    }
    EXPECT_EQ(CHASM64::r_to_segnum[6], 0);
}

}  // namespace
