/*
 * Words leave the scanner as UNREFINED and are looked up in tokens, then, only while
 * expect_operator is set, in operators; the rest become ID. initialize_tables fills both tables
 * beforehand.
 */
#include "token_classification.h"

#include "mnemonic_table.h"
#include "symbol_tables.h"
#include "token_scanner.h"
#include "token_table.h"

namespace CHASM64 {

bool expect_operator = false;
std::int32_t last_operator = 0;
bool initialized = false;

void initialize_tables() {
    if (initialized) return;
    initialize();
    initialize_tokens();
    initialized = true;
}

std::uint8_t next_token() {
    if (Tokens::next() != UNREFINED) return Tokens::token();
    const TokenSym* word = tokens.find(Tokens::strval(), Tokens::hash());
    // A flagged word counts only while a mnemonic is expected; otherwise it ends as ID.
    if (word && (expect_operator || !word->flag)) {
        Tokens::refine_token(word->token);
    } else if (const Operator* op = expect_operator ? operators.find(Tokens::strval(), Tokens::hash()) : nullptr) {
        last_operator = op->id;
        Tokens::refine_token(INSTR);
    } else {
        Tokens::refine_token(ID);
    }
    return Tokens::token();
}

bool expect(std::uint8_t t) {
    if (Tokens::token() == t) return true;
    // The word's text and hash are still in Tokens, so no rescan is needed.
    if (t != INSTR || !is_word_token(Tokens::token())) return false;
    const Operator* op = operators.find(Tokens::strval(), Tokens::hash());
    if (!op) return false;
    last_operator = op->id;
    return true;
}

}  // namespace CHASM64
