/*
 * Assembles one asm statement in two stages that share global state. ASSEMBLE32 resets that state
 * and starts the scanner, then instr picks a grammar rule from the first token. For an
 * instruction, the rule parses the operands into ops and matches a form that fills current. Only
 * when the rule succeeds does emit_instr turn ops and current into callback output. Errors raised
 * while parsing unwind to ASSEMBLE32, which maps them to external numbers.
 */
#include "assemble_statement.h"

#include <initializer_list>

#include "assembler_errors.h"
#include "code_output.h"
#include "data_items.h"
#include "diagnostics.h"
#include "expression_grammar.h"
#include "instruction_table.h"
#include "operand_classes.h"
#include "registers.h"
#include "statement_state.h"
#include "token_classification.h"
#include "token_scanner.h"

namespace CHASM {

namespace {

bool initialized = false;

// r and i: the first register operand; r2 and i2: the next one.
void set_r_and_i() {
    // Clearing all four first means an instruction with fewer register operands does not see
    // numbers from an earlier one. Memory and constant operands are skipped, so the first register
    // may well be the second operand.
    r = r2 = i = i2 = 0;
    int found = 0;
    for (std::int32_t k = 0; k < opcount && found < 2; ++k) {
        if (ops[k].kind != Expr::K_REG) continue;
        if (found++ == 0)
            r = i = ops[k].reg.num;
        else
            r2 = i2 = ops[k].reg.num;
    }
}

// A label: the identifier goes out at once, defined here even when no colon follows.
int StatementLabel() {
    if (callBlk->label) callBlk->label(Tokens::strval() - 1);
    // Without a colon the statement ends as -1, although the label callback has already run.
    if (next_token() != ':') return 0;
    next_token();
    return 1;
}

int StatementData(std::uint8_t directive) {
    expect_operator = false;
    next_token();
    switch (directive) {
        case T_DB: return bytes();
        case T_DW: return words();
        case T_DD: return dwords();
        default: return qwords();
    }
}

// .ALIGN n: a power of two from 2 to 16, where the caller allows it.
int StatementAlign() {
    expect_operator = false;
    if (next_token() != T_ALIGN) return 0;
    if (!(g_flags & 1)) error(kSyntaxError);
    next_token();
    Expr e;
    if (mexpr1(e) <= 0) return 0;
    std::int64_t n = e.constant();
    // The range test must accompany the bit test, since 0 and 1 would pass the latter. For 8, 8 &
    // 7 is 0 and it is accepted; for 12, 12 & 11 is 8 and it is refused.
    if (n < 2 || n > 16 || (n & (n - 1)) != 0) error(kInvalidCombination);
    if (callBlk->align) callBlk->align(static_cast<std::int32_t>(n));
    return 1;
}

// Returns 0 when the token is no prefix, which lets the caller test and fetch in one step.
std::uint8_t StatementPrefixByte(std::uint8_t t) {
    switch (t) {
        case T_LOCK: return 0xF0;
        case T_REP:
        case T_REPE: return 0xF3;
        case T_REPNE: return 0xF2;
        default: return 0;
    }
}

int StatementInstruction() {
    if (std::uint8_t b = StatementPrefixByte(token())) {
        prefix(b);
        next_token();
    }
    // Read again here because a prefix may have moved the scanner on. A prefix with no mnemonic
    // after it fits no rule.
    std::uint8_t t = token();
    // Operator words (AND, OR, SHL, ...) are mnemonics too where one is expected.
    if (t > T_DR7) t = refine_instr();
    if (t != INSTR) return 0;
    current_operator = last_operator;
    expect_operator = false;
    next_token();
    if (operants() < 0) return 0;
    set_r_and_i();
    if (!parse_instruction()) {
        // Sizes are compared only after no form has matched, to choose the error; instructions
        // whose operands rightly differ in size never get here.
        bool sizes_differ = opcount >= 2 && get_op_size(0) != get_op_size(1);
        error(sizes_differ ? kOperandSizeMismatch : kInvalidCombination);
    }
    // A repeated string instruction counts ECX down.
    if (current.prefix == 0xF2 || current.prefix == 0xF3) modifies(M_ECX);
    return 1;
}

// The statement grammar; 1 assembled, 0 no rule fits.
int instr() {
    switch (std::uint8_t t = token()) {
        case ID: return StatementLabel();
        case T_DB:
        case T_DW:
        case T_DD:
        case T_DQ: return StatementData(t);
        case '.': return StatementAlign();
        default: return StatementInstruction();
    }
}

// Hands the instruction out: prefixes, one segment override, then a jump, or the opcode bytes
// and each operand's immediate, displacement or fixup.
void emit_instr() {
    // A zero byte means that the prefix is absent.
    for (std::uint8_t b : {current.wait, current.prefix, current.addr_prefix, current.size_prefix})
        if (b) output_byte(b);
    for (std::int32_t k = 0; k < opcount; ++k) {
        if (ops[k].segment) {
            output_byte(ops[k].segment);
            // The first operand with an override wins, so at most one segment byte goes out.
            break;
        }
    }
    // Jumps are handed over as target and opcode, not as bytes, so the caller decides their final
    // encoding.
    if (fixup_class == FC_BRANCH) {
        if (current.count != 1 || opcount == 0 || !(ops[0].flags & Expr::kRelative))
            InternalError("AS", kAsBranchShape);
        if (callBlk->jump) callBlk->jump(ops[0].address, ops[0].symbol, current.opcode[0]);
        return;
    }
    for (std::uint8_t k = 0; k < current.count; ++k) output_byte(current.opcode[k]);
    // The class comes from the first operand but applies to every fixup of the instruction.
    std::int32_t cls = ops[0].flags & Expr::kRelative ? FC_SELF : FC_LONG;
    for (std::int32_t k = 0; k < opcount; ++k) {
        const Expr& e = ops[k];
        switch (e.kind) {
            case Expr::K_CONST:
                output_little_endian(static_cast<std::uint64_t>(e.value), e.type ? e.type : current_type);
                break;
            case Expr::K_MEM:
                // Without a symbol the displacement is a plain number and is written directly;
                // with one it falls through to the fixup.
                if (!e.symbol) {
                    output_little_endian(static_cast<std::uint32_t>(current.disp), current.disp_size);
                    break;
                }
                [[fallthrough]];
            case Expr::K_SYMBOL:
            case Expr::K_ADDRESS: output_fixup(e, cls); break;
            default: break;
        }
    }
}

}  // namespace

std::int32_t ASSEMBLE32(std::uint32_t flags, AsmStatement* statement, const AsmCallbacks* callbacks) {
    if (!initialized) {
        initialize();
        initialize_tokens();
        initialized = true;
    }
    g_flags = flags;
    callBlk = callbacks;
    clear_current();
    Tokens::init(statement->text, statement->length);
    try {
        next_token();
        if (!instr()) return -1;
    } catch (const Error& e) {
        // The bounds keep the index inside the 15 entries of error_map. kInvalidCombination, 2,
        // maps to 12 and returns -12.
        return e.code >= 1 && e.code < 15 ? -error_map[e.code] : -1;
    }
    // Outside the try block, so nothing is emitted from here for a statement that failed. On
    // failure the text and modified fields of the statement also stay as they were.
    emit_instr();
    statement->text = Tokens::start();
    statement->modified = current.modified;
    return 0;
}

}  // namespace CHASM
