#pragma once
// Generated whole programs for the differential test against fpc: seeded, deterministic, in the
// subset both compilers accept, every computed value folded into a checksum and written as the
// program goes. Integer values stay inside 32 bits at every step (fpc computes Integer
// expressions in 64 bits on its x86-64 target, so a wrapped intermediate would differ), and every
// divisor is nonzero, of either sign.

#include <cstdint>
#include <string>

// The program of that seed: about routines routines of some twenty statements each, and a main
// block calling them round after round.
std::string GeneratedProgram(std::uint64_t seed, int routines);
