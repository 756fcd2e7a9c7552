#include <cstdint>

#include "assembler_callbacks.h"
#include "assembler_errors.h"
#include "instruction_writer.h"
#include "statement_grammar.h"
#include "statement_state.h"
#include "token_classification.h"
#include "token_scanner.h"

namespace CHASM64 {

namespace {

std::int32_t AssembleErrorResult(int n) {
    constexpr int kCount = sizeof error_map / sizeof error_map[0];
    return n >= 1 && n < kCount ? error_map[n] : error_map[kSyntaxError];
}

}  // namespace

std::int32_t ASSEMBLE64(const AsmCallbacks* callbacks, AsmLine* line, std::uint16_t flags) {
    initialize_tables();
    g_flags = flags;
    callBlk = callbacks;
    try {
        clear_current();
        Tokens::init(line->text, line->length > 0 ? static_cast<unsigned>(line->length) : 0u);
        next_token();
        if (instr() <= 0) return -1;
        emit_instr();
        line->text = Tokens::start();
        line->modified = current.modified;
        return 0;
    } catch (const Error& e) {
        return -AssembleErrorResult(e.number);
    }
}

std::int32_t ASSEMBLE(const AsmCallbacks* callbacks, AsmLine* line, std::uint16_t flags) {
    return ASSEMBLE64(callbacks, line, flags);
}

}  // namespace CHASM64
