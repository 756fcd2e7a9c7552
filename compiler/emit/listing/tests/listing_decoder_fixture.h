#pragma once
// The tests' decoder behind the code listing: the project's x86 decoder over the code table for
// the instruction's length and mnemonic, with jump targets named by BranchTargetName, the 32-bit
// operand of calls and register loads by FixupName, and everything else in the decoder's text.

#include <cstddef>
#include <cstdint>

std::int32_t ListingTestDecoder(char* text, std::size_t size, std::int32_t offset);
