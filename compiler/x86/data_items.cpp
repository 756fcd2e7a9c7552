#include "data_items.h"

#include <cstdint>

#include "assembler_errors.h"
#include "code_output.h"
#include "expression_grammar.h"
#include "statement_state.h"
#include "token_classification.h"
#include "token_scanner.h"

namespace CHASM {

namespace {

// Parses one item; -1 when none is there.
int DataItem(Expr& e) {
    e = Expr();
    return mexpr1(e) > 0 ? 1 : -1;
}

// A constant between low and high; code 11 for another kind, code 14 out of range.
std::int64_t DataRanged(const Expr& e, std::int64_t low, std::int64_t high) {
    std::int64_t v = e.constant();
    if (v < low || v > high) error(kNumericOverflow);
    return v;
}

bool DataIsAddress(const Expr& e) { return e.kind == Expr::K_ADDRESS || e.kind == Expr::K_SYMBOL; }

// Runs item on each comma-separated item.
int DataList(int (*item)()) {
    for (;;) {
        if (item() < 0) return -1;
        if (token() != ',') return 1;
        next_token();
    }
}

int DataByteItem() {
    if (token() == STRING) {
        // A string is its characters, one byte each, when it is the whole item.
        const char* s = Tokens::strval();
        std::int32_t n = Tokens::strlen();
        for (std::int32_t k = 0; k < n; ++k) output_byte(static_cast<std::uint8_t>(s[k]));
        next_token();
        return 1;
    }
    Expr e;
    if (DataItem(e) < 0) return -1;
    output_byte(static_cast<std::uint8_t>(DataRanged(e, -128, 255)));
    return 1;
}

int DataWordItem() {
    Expr e;
    if (DataItem(e) < 0) return -1;
    output_little_endian(static_cast<std::uint64_t>(DataRanged(e, -32768, 65535)), 2);
    return 1;
}

int DataDwordItem() {
    Expr e;
    if (DataItem(e) < 0) return -1;
    if (DataIsAddress(e)) {
        output_fixup(e, FC_LONG);
    } else if (e.kind == Expr::K_CONST) {
        output_little_endian(static_cast<std::uint64_t>(DataRanged(e, INT32_MIN, UINT32_MAX)), 4);
    } else {
        error(kSyntaxError);
    }
    return 1;
}

int DataQwordItem() {
    Expr e;
    if (DataItem(e) < 0) return -1;
    if (DataIsAddress(e)) {
        // The address fills the low half; the high half is zero, so every item is 8 bytes.
        output_fixup(e, FC_LONG);
        output_little_endian(0, 4);
    } else if (e.kind == Expr::K_CONST) {
        output_little_endian(static_cast<std::uint64_t>(e.value), 8);
    } else {
        error(kSyntaxError);
    }
    return 1;
}

}  // namespace

int bytes() { return DataList(DataByteItem); }
int words() { return DataList(DataWordItem); }
int dwords() { return DataList(DataDwordItem); }
int qwords() { return DataList(DataQwordItem); }

}  // namespace CHASM
