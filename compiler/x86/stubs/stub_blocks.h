#pragma once
// The block every stub is: opened in the code section at the routine alignment, closed with its
// length recorded as the size of the stub's type.

#include <cstdint>

struct Symbol;

namespace x86 {

// Opens the stub's block (through StartProc when asked); its start offset, or -1 while no unit's
// emission is open.
std::int32_t OpenStub(Symbol* stub, bool asRoutine = false);
// Closes the block; the size goes to the stub's type unless keepSize. Answers the recorded size,
// or the block's length when none is recorded.
std::int32_t CloseStub(Symbol* stub, std::int32_t start, bool keepSize = false);
// [abs32 target] and [PC32 target]: a zero word with its fixup.
void Abs32(Symbol* target);
void Rel32(Symbol* target);

}  // namespace x86
