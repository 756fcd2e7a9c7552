#include "code_output.h"

#include "assembler_errors.h"
#include "statement_state.h"

namespace CHASM64 {

void emit_b(std::uint8_t b) {
    if (callBlk && callBlk->byte) callBlk->byte(b);
}

void emit_w(std::uint16_t v) {
    emit_b(static_cast<std::uint8_t>(v));
    emit_b(static_cast<std::uint8_t>(v >> 8));
}

void emit_dw(std::uint32_t v) {
    emit_w(static_cast<std::uint16_t>(v));
    emit_w(static_cast<std::uint16_t>(v >> 16));
}

void emit_qw(std::uint64_t v) {
    emit_dw(static_cast<std::uint32_t>(v));
    emit_dw(static_cast<std::uint32_t>(v >> 32));
}

void emit_value(std::int64_t v, std::int32_t size) {
    if (size == 0) size = current_type;
    std::uint64_t u = static_cast<std::uint64_t>(v);
    switch (size) {
        case 1: emit_b(static_cast<std::uint8_t>(u)); break;
        case 2: emit_w(static_cast<std::uint16_t>(u)); break;
        case 4: emit_dw(static_cast<std::uint32_t>(u)); break;
        case 8: emit_qw(u); break;
        // A form that leaves a constant without a writable size is a fault of the matcher; the
        // statement fails rather than lose the constant.
        default: error(kInvalidOperands);
    }
}

void emit_fixup(std::uint8_t cls, void* symbol, std::int64_t addend, std::int32_t width) {
    if (callBlk && callBlk->fixup) callBlk->fixup(cls, symbol, addend, width);
}

void emit_jump(std::int8_t opcode, void* symbol, std::int32_t addend) {
    if (callBlk && callBlk->jump) callBlk->jump(opcode, symbol, addend);
}

void direct_emit_byte(std::int64_t v) {
    if (v < -128 || v > 255) error(kNumericOverflow);
    emit_b(static_cast<std::uint8_t>(v));
}

void direct_emit_word(std::int64_t v) {
    if (v < -32768 || v > 65535) error(kNumericOverflow);
    emit_w(static_cast<std::uint16_t>(v));
}

namespace {

// DD and DQ of an address constant or a symbol: an absolute reference of the field's width.
bool DataItemReference(const Expr& e, std::int32_t width) {
    if (e.kind() != Expr::K_OFFSET && e.kind() != Expr::K_SYMBOL) return false;
    emit_fixup(FC_LONG, e.symbol(), e.address(), width);
    return true;
}

}  // namespace

void direct_emit_dword(const Expr& e) {
    if (DataItemReference(e, 4)) return;
    if (e.kind() != Expr::K_VALUE) error(kSyntaxError);
    std::int64_t v = e.value();
    if (v < -2147483648LL || v > 4294967295LL) error(kNumericOverflow);
    emit_dw(static_cast<std::uint32_t>(v));
}

void direct_emit_qword(const Expr& e) {
    if (DataItemReference(e, 8)) return;
    if (e.kind() != Expr::K_VALUE) error(kSyntaxError);
    emit_qw(static_cast<std::uint64_t>(e.value()));
}

void direct_emit_string(const char* s) {
    for (; *s; ++s) emit_b(static_cast<std::uint8_t>(*s));
}

void direct_emit_align(std::int64_t n) {
    if (!(g_flags & kAsmAllowAlign)) error(kSyntaxError);
    if (n != 2 && n != 4 && n != 8 && n != 16) error(kInvalidOperands);
    if (callBlk && callBlk->align) callBlk->align(static_cast<std::int32_t>(n));
}

void note_push(std::int32_t n) {
    if (callBlk && callBlk->push) callBlk->push(n);
}

namespace {

void ReportFrameDirective(std::int32_t directive, std::int32_t value) {
    if (callBlk && callBlk->prologue) callBlk->prologue(directive, value);
}

}  // namespace

void push_nonvol(std::int32_t n) { ReportFrameDirective(kProloguePushNonVolatile, n); }
void save_nonvol(std::int32_t n) { ReportFrameDirective(kPrologueSaveXmm, n); }
void alloc_params(std::int32_t n) { ReportFrameDirective(kProloguePassedParams, n); }
void no_frame() { ReportFrameDirective(kPrologueNoFrame, 0); }

}  // namespace CHASM64
