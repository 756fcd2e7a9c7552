// Reads and writes of an exact length over run-time file descriptors (the kernel-server pipes).
#pragma once

#include <cstdint>

namespace w64 {

// Reads until n bytes have arrived; fewer only at end of file; -1 on an error.
int64_t readn(int32_t fd, void* buffer, int64_t n);
// Writes all n bytes; -1 on an error.
int64_t writen(int32_t fd, const void* data, int64_t n);

}  // namespace w64
