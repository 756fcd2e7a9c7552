// An asm block among the statements: the bytes, jumps, labels and references its assembler
// produced, and the registers it writes counted as the routine's, so that the frame writer saves
// the callee-saved ones.

#include "asm_blocks.h"
#include "codegen_state.h"
#include "control_transfers.h"
#include "register_needs.h"

namespace x86 {

void GenAsm(Node* node, std::uint32_t) {
    EmitAsm(node);
    cg.usedRegs |= NeedFixed(AsmNodeRegisterFlags(node));
}

}  // namespace x86
