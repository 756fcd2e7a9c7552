// Writing the matched instruction through the callbacks: prefixes, the segment override, the
// opcode bytes, then each operand's constant, displacement or symbol reference; a branch goes to
// the jump routine whole.
#pragma once

namespace CHASM64 {

void emit_instr();

}  // namespace CHASM64
