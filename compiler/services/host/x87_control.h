#pragma once
// The x87 unit around a job: the caller's control word kept, a freshly initialised unit (64-bit
// precision, every exception masked, rounding to nearest) for the job, the caller's word back.

#include <cstdint>

std::uint16_t SaveAndResetX87();
void RestoreX87(std::uint16_t controlWord);
std::uint16_t CurrentX87ControlWord();
void SetX87ControlWord(std::uint16_t controlWord);
