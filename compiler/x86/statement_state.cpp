#include "statement_state.h"

#include "token_classification.h"

namespace CHASM {

const AsmCallbacks* callBlk = nullptr;
std::uint32_t g_flags = 0;
LookupRecord lookRec;
Expr ops[3];
std::int32_t opcount = 0;
std::uint8_t r = 0, r2 = 0, i = 0, i2 = 0;
std::uint8_t fixup_class = FC_SELF;
std::int32_t current_operator = 0;

void clear_current() {
    current.clear();
    lookRec.clear();
    opcount = 0;
    for (Expr& e : ops) e = Expr();
    fixup_class = FC_SELF;
    expect_operator = true;
}

bool first_register_is_8bit() {
    for (std::int32_t k = 0; k < opcount; ++k)
        if (ops[k].kind == Expr::K_REG) return ops[k].reg.size == 8;
    return false;
}

}  // namespace CHASM
