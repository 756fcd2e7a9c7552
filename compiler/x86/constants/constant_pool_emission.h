#pragma once
// The routine's pooled constants written into the code stream where the pool's label stands,
// each in its type's final form and filled up to its slot, and the pool emptied.

#include <cstdint>

namespace x86 {

// Writes every pooled constant in the order pooled, then empties the pool.
void FlushConst();
// The alignment code of pooled data: the standard pointer's (2, four bytes).
std::uint8_t GetBufferedConstAlignCode();

}  // namespace x86
