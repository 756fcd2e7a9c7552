/*
 * A word is looked up among the reserved words first, then, while expect_operator is set, among
 * the mnemonics. Both lookups use the text and hash held in Tokens, so refining must directly
 * follow the scan.
 */
#include "token_classification.h"

#include "symbol_tables.h"
#include "token_scanner.h"

namespace CHASM {

bool expect_operator = true;
std::int32_t last_operator = 0;

std::uint8_t refine_instr() {
    const Operator* op = mnemonics.find(Tokens::strval(), Tokens::hash());
    if (!op) return ID;
    last_operator = op->id;
    return INSTR;
}

std::uint8_t refine_ident() {
    const TokenSym* word = reserved_words.find(Tokens::strval(), Tokens::hash());
    if (word && (expect_operator || !word->flag)) return word->token;
    return expect_operator ? refine_instr() : ID;
}

std::uint8_t next_token() {
    if (Tokens::next() == UNREFINED) Tokens::set_token(refine_ident());
    return Tokens::token();
}

std::uint8_t token() { return Tokens::token(); }

}  // namespace CHASM
