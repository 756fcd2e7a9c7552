// Everything the assembler writes leaves through the statement's callback table: code and data
// bytes, references to symbols, jumps, alignment and the frame directives. Without a table these
// write nothing.
#pragma once

#include <cstdint>

#include "operand_values.h"

namespace CHASM64 {

void emit_b(std::uint8_t b);
void emit_w(std::uint16_t v);
void emit_dw(std::uint32_t v);
void emit_qw(std::uint64_t v);
// v in size bytes (1, 2, 4 or 8), least significant first; size 0 means current_type.
void emit_value(std::int64_t v, std::int32_t size);
void emit_fixup(std::uint8_t cls, void* symbol, std::int64_t addend, std::int32_t width);
void emit_jump(std::int8_t opcode, void* symbol, std::int32_t addend);

// The data directives DB, DW, DD and DQ, and .ALIGN.
void direct_emit_byte(std::int64_t v);
void direct_emit_word(std::int64_t v);
void direct_emit_dword(const Expr& e);
void direct_emit_qword(const Expr& e);
void direct_emit_string(const char* s);
void direct_emit_align(std::int64_t n);

// The matcher's report of a PUSH of general register n, and the frame directives.
void note_push(std::int32_t n);
void push_nonvol(std::int32_t n);
void save_nonvol(std::int32_t n);
void alloc_params(std::int32_t n);
void no_frame();

}  // namespace CHASM64
