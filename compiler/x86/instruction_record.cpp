#include "instruction_record.h"

#include "diagnostics.h"
#include "assembler_errors.h"
#include "statement_state.h"

namespace CHASM {

Instruction current;

void emit(std::uint8_t b) {
    if (current.count >= sizeof current.opcode) InternalError("AS", kAsOpcodeOverflow);
    current.opcode[current.count++] = b;
}

void prefix(std::uint8_t b) { current.prefix = b; }

void set_override(std::uint8_t b) {
    switch (b) {
        case 0x66: current.size_prefix = b; break;
        case 0x67: current.addr_prefix = b; break;
        case 0x9B: current.wait = b; break;
        default: InternalError("AS", kAsOverrideByte);
    }
}

void mark_register(std::uint8_t num, bool is_8bit) {
    if (is_8bit) num &= ~4u;
    current.modified |= static_cast<std::uint8_t>(1u << (num & 7));
}

void modifies(std::uint8_t mask) {
    if (mask == M_R)
        mark_register(r, first_register_is_8bit());
    else if (mask == M_R2)
        mark_register(r2, false);
    else
        current.modified |= mask;
}

}  // namespace CHASM
