#pragma once
// The small pieces of a routine's frame: the return instruction that removes the stack
// parameters, and the load of the global offset table's address into EBX for
// position-independent code.

#include <cstdint>

namespace x86 {

// The return that removes bytes of stack parameters: RET, RET imm16, or, for 64 KiB and more,
// the return address taken off, ESP moved and the address put back.
void GenReturn(std::int32_t bytes);
// EBX becomes the global offset table's address: the run-time helper leaves its caller's address
// in EBX, and the table's distance from there is added.
void GenPicBase();

}  // namespace x86
