// The entry point of the x86 assembler: one statement of an asm block in, its bytes, fixups,
// jumps, labels and alignment out through the caller's callback table.
#pragma once

#include <cstdint>

#include "assembler_interface.h"

namespace CHASM {

// Assembles the statement at statement->text. Returns 0 with statement->text moved to the first
// character not consumed and statement->modified set to the registers written; or minus the
// external error number (-1 for a statement that fits no rule). Whatever the callbacks received
// before an error stays with the caller. Flags bit 0 allows the alignment directive.
std::int32_t ASSEMBLE32(std::uint32_t flags, AsmStatement* statement, const AsmCallbacks* callbacks);

}  // namespace CHASM
