#pragma once
// The width of a pointer on the machine the compiler builds code for (not the one it runs on).

#include <cstdint>

#ifdef QX_TARGET_X86
constexpr std::int32_t kTargetPointerBytes = 4;
#else
constexpr std::int32_t kTargetPointerBytes = 8;
#endif
