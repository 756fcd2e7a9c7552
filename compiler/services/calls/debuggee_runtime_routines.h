// Run-time library routines the evaluator calls in the debuggee by name ("@GetTls"): where they
// are found, and the thread-local storage base one of them answers.
#pragma once

#include <cstdint>

struct Symbol;

// Internal errors of run-time routine calls (tag "BC").
enum : int {
    kBCHelperWithoutName = 1582,
    kBCTlsBaseCall = 1757,
};

// The present routine of that name in the System unit, else SysInit, else System.Variants; null
// after reporting E2172 when the linker left it out.
Symbol* FindRuntimeHelper(const char* name);
// The stopped thread's thread-local storage base, as "@GetTls" answers it in RAX.
std::uint64_t GetTLSBase();
