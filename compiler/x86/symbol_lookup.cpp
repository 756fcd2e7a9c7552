// An identifier becomes an operand through the caller's lookup: the callback fills the lookup
// record and the record's kind decides what the operand is.
#include "assembler_errors.h"
#include "statement_state.h"
#include "token_scanner.h"

namespace CHASM {

namespace {

Expr LookupMemoryAt(std::int32_t address, std::int32_t type) {
    Expr m;
    m.kind = Expr::K_MEM;
    m.address = address;
    m.type = type;
    return m;
}

}  // namespace

void Expr::lookup_symbol() {
    // The name goes out from one character before it: the "&" when one was written, else the
    // spare character in front of the text buffer.
    const char* word = Tokens::strval();
    const char* name = word[0] == '&' ? word : word - 1;
    if (callBlk && callBlk->lookup) callBlk->lookup(&lookRec, name);

    const LookupRecord& rec = lookRec;
    Expr e;
    bool clear = rec.context == 0;
    switch (rec.kind) {
        case kLookupNothing: error(kSyntaxError);  // the caller answered nothing
        case kLookupRegister: {
            Register reg;
            std::int32_t log2 = rec.value & 15;
            reg.num = static_cast<std::uint8_t>((rec.value >> 8) & 7);
            reg.size = static_cast<std::int16_t>(8 << log2);
            reg.cls = RC_GENERAL;
            e.set_register(reg);
            e.type = 1 << log2;
            break;
        }
        case kLookupFrame:
            e = LookupMemoryAt(rec.value, rec.size);
            e.reg.size = 32;
            e.reg.num = R_EBP;
            e.reg.token = 0;
            break;
        case kLookupAbsolute:
            e = LookupMemoryAt(rec.value, rec.size);
            clear = true;
            break;
        case kLookupConstant:
            e.set_const(rec.value);
            e.type = rec.size;
            break;
        case kLookupNone:
            if (rec.value == 0)
                e.type = rec.size;
            else
                e = LookupMemoryAt(rec.value, rec.size);
            break;
        default:
            e.kind = rec.value != 0 ? K_MEM : K_SYMBOL;
            e.symbol = reinterpret_cast<void*>(rec.kind);
            e.address = rec.value;
            e.method_flags = static_cast<std::uint8_t>(rec.method_flags);
            e.method_index = rec.method_index;
            e.type = rec.size;
            break;
    }
    if (clear) lookRec.clear();
    *this = e;
}

}  // namespace CHASM
