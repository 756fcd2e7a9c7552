// The console routines a compiled program imports from kernel32, as both runners of the fake
// 32-bit machine serve them: the whole-program loader of the compiler's tests and the fake
// debuggee's stub kernel32. GetStdHandle answers three handles of its own; WriteFile to the
// standard output appends to the program's output, to the standard error it only counts.
#pragma once

#include <cstdint>
#include <string>

#include "FakeW32Memory.h"

namespace fakew32 {

constexpr uint32_t kFakeStdInput = 0x0000F000, kFakeStdOutput = 0x0000F001, kFakeStdError = 0x0000F002;

// STD_INPUT_HANDLE (-10), STD_OUTPUT_HANDLE (-11), STD_ERROR_HANDLE (-12); INVALID_HANDLE_VALUE
// for anything else.
uint32_t fakeGetStdHandle(int32_t which);

// WriteFile(handle, buffer, count, written, overlapped): the routine's answer (1 written, 0 not),
// the count written stored where written points (when it is not null).
uint32_t fakeWriteFile(FakeW32Memory& memory, uint32_t handle, uint32_t buffer, uint32_t count, uint32_t written,
                       std::string& output);

}  // namespace fakew32
