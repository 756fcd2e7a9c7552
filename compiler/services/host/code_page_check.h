#pragma once
// The IDE's check of a code-page option value before it passes it to a job.

#include <cstdint>

#include "host_callbacks.h"

// 1 when the text is a valid code-page option value (one code page, or source and Ansi code pages
// joined by ','; each installed or 0), else 0.
extern "C" std::int32_t QX_HOSTCALL CompilerVerifyCodePageOption(const char* text);
