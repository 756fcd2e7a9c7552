#pragma once
// Register variables and frame slots of a routine, decided once at the start of its body: EBX
// kept for position-independent code, the frameless routine, parameters left in the register they
// arrive in, Extended variables in x87 slots, the general registers for the busiest candidates
// (displacing a later one when needed), then frame slots for what stays in memory — managed
// variables of one type together, small used ones next, the rest last; locals never used are
// reported and, optimising, get no storage.

#include <cstdint>

namespace x86 {

void AllocRegVars();

// The next candidate to place in a general register or an x87 slot, or -1.
int PickRegVarCandidate();
int PickFpuVarCandidate();
// Displaces a placed candidate after the requester whose register is allowed; its register bit,
// or 0 when none can go.
std::uint32_t FreeRegForVar(int candidate, std::uint32_t assignedSet, std::uint32_t allowedRegs);

}  // namespace x86

// Internal-error number (tag "C").
enum : int {
    kCgNoRegAfterDisplacement = 4601,
};
