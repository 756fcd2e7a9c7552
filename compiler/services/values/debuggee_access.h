// Bytes of a located item: from the register cache, from debuggee memory or from a copy the
// evaluator holds.
#pragma once

#include <cstdint>

struct ValueLocation;

// Reads count bytes from a location: 0 on success, the memory read's result for debuggee memory,
// 1 for a register the cache does not know or a location of no kind. A register pair gives at most
// the bytes from the offset to its end.
int FetchFromAddress(void* buffer, const ValueLocation* location, std::int32_t count);
// The writing counterpart; register changes reach the kernel when the operation writes the
// cache back. A register pair takes what falls within its 16 bytes.
int PutToAddress(const ValueLocation* location, const void* buffer, std::int32_t count);
