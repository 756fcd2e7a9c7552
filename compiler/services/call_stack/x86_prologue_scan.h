// The x86 walk's reconstruction of a caller from the part of a routine's entry code that has run:
// for routines whose frame record describes nothing, the pushes and stack-pointer moves before the
// stopped position say where the return address and the saved registers lie.
#pragma once

#include <cstdint>

struct CallFrame;

// At most this many bytes of entry code are read.
constexpr std::int32_t kPrologueScanLimit = 32;

// What the scan found: the bytes the entry code moved the stack pointer down by, and for each
// register the code generator numbers 0 to 6 (EAX, EDX, ECX, EBX, ESI, EDI, EBP) that was pushed
// the distance below the return address of its first push (bit i of pushed set).
struct PrologueScan {
    std::uint32_t delta = 0;
    std::uint32_t pushed = 0;
    std::int32_t slotBelow[7] = {-1, -1, -1, -1, -1, -1, -1};
    bool readFailed = false;
};

// Scans the entry code at code up to offset bytes (at most kPrologueScanLimit). The walk stops
// at the first instruction that writes ESP other than by a push, sub, add or lea, and at any
// instruction it does not know.
PrologueScan ScanPrologue(std::uint64_t code, std::uint32_t offset);

// A dword of debuggee memory, widened; false when it cannot be read.
bool ReadDebuggeeDword(std::uint64_t at, std::uint64_t* value);

// Unwinds frame by the scan: its return slot and unwound flag, and the caller's EIP, ESP and EBP,
// save slots and register masks. false when a debuggee read failed.
bool UnwindByPrologue(CallFrame* frame, CallFrame* caller, std::uint64_t code, std::uint32_t offset,
                      std::int32_t parameterBytes);
