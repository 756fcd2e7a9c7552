#include "code_output.h"

#include "statement_state.h"

namespace CHASM {

void output_byte(std::uint8_t b) {
    if (callBlk && callBlk->byte) callBlk->byte(b);
}

void output_little_endian(std::uint64_t v, std::int32_t n) {
    for (std::int32_t k = 0; k < n && k < 8; ++k) output_byte(static_cast<std::uint8_t>(v >> (8 * k)));
}

void output_fixup(const Expr& e, std::int32_t cls) {
    if (callBlk && callBlk->fixup) callBlk->fixup(e.address, e.address < 0 ? -1 : 0, e.symbol, cls);
}

}  // namespace CHASM
