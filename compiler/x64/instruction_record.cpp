#include "instruction_record.h"

namespace CHASM64 {

// The opcode bytes are not cleared: opcode_count says how many of them count.
void Instruction::clear() {
    wait_prefix = 0;
    lock_prefix = 0;
    addr_prefix = 0;
    size_prefix = 0;
    modified = 0;
    opcode_count = 0;
    disp.clear();
    disp.value = 0;
}

}  // namespace CHASM64
