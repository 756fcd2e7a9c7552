#include "symbol_lookup.h"

#include <cstdint>

#include "statement_state.h"
#include "token_scanner.h"

namespace CHASM64 {

namespace {

// The name handed to the callbacks points one character before the word, which the callee
// skips; a word written with "&" is handed as it stands, so that the "&" is the skipped one.
const char* CalleeNameOfCurrentWord() {
    const char* word = Tokens::start();
    return *word == '&' ? word : word - 1;
}

// A register coded by a lookup as its number * 256 + a size code (0 byte to 3 qword, 4 oword).
Register RegisterOfLookup(std::int64_t code, RegisterClass cls) {
    int size_code = static_cast<int>(code % 16);
    return Register(static_cast<std::uint8_t>(code / 256), cls, static_cast<std::int16_t>(8 << size_code));
}

}  // namespace

void define_label() {
    if (callBlk && callBlk->label) callBlk->label(Tokens::start() - 1);
}

bool lookup_sym() {
    if (!callBlk || !callBlk->lookup) return false;
    callBlk->lookup(CalleeNameOfCurrentWord(), &lookRec);
    return true;
}

int symbol_lookup(Expr& e) {
    if (!lookup_sym()) return 0;
    const LookupRecord& found = lookRec;
    switch (found.sym) {
        case kLookupConstant: e.set_value(found.value); break;
        case kLookupAbsolute: e.set_address(found.value); break;
        case kLookupFrameSlot:
        case kLookupStackSlot:
            e.set_reg(Register(found.sym == kLookupFrameSlot ? RBP : RSP, 64));
            e.set_address(found.value);
            break;
        case kLookupRegister:
        case kLookupXmmRegister:
            e.set_reg(RegisterOfLookup(found.value, found.sym == kLookupRegister ? RC_GENERAL : RC_XMM));
            e.set_type(1 << (found.value % 16));
            break;
        default:
            // Other negative answers (none given, or not one of ours) leave the operand empty.
            if (found.sym < 0) break;
            e.set_symbol(reinterpret_cast<void*>(static_cast<std::intptr_t>(found.sym)),
                         static_cast<std::uint8_t>(found.sym_flags), found.sym_index);
            if (found.value != 0) e.set_address(found.value);
            break;
    }
    if (found.sym != kLookupRegister && found.sym != kLookupXmmRegister) e.set_type(found.size);
    // A qualifying context (a record variable before ".Field") is kept, with the whole record,
    // for the next lookup of the statement; an absolute address never qualifies one.
    if (!lookRec.context || lookRec.sym == kLookupAbsolute) lookRec.clear();
    return 1;
}

void Expr::lookup_symbol() { symbol_lookup(*this); }

}  // namespace CHASM64
