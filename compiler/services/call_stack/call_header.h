// The header line a call-stack window shows for one frame of the stopped thread's call stack.
#pragma once

#include <cstdint>

// Internal error of the call header (tag "B"): an entry parameter neither on the stack nor in a
// register 0 to 31.
constexpr int kBEntryParmLocation = 1671;

// Writes the header of frame idx (1 = innermost) into hdr, at most hdrSize bytes with the NUL:
// the routine qualified by its package and unit with its parameters' values as this frame knows
// them ("U.Proc(5,'ab')"), or the code location and unit of a routine that is not a procedure.
// *retAddr receives where the frame's return address lies, or 0. 1 for a routine header, 0
// otherwise; the last argument is not used.
int GetCallHeaderEx(unsigned idx, char* hdr, unsigned hdrSize, std::uint64_t* retAddr, int qualify);
