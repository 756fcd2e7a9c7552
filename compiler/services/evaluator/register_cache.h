// The evaluator's cache of the stopped thread's registers: read from the kernel at most once per
// operation, on first use, and written back at the operation's end only when an evaluation
// changed them.
#pragma once

#include <cstdint>

struct ProcessState;

// Marks the working registers to be read again before their next use.
void InvalidateRegs();
// While evaluating, reads the kernel's record into the working set and the snapshot when stale.
void RefreshRegs();
// While evaluating, gives changed registers back to the kernel (the trap flag stays the kernel's).
void WriteRegs();
// Takes an exception's registers into a set; the 64-bit build keeps the thread's own.
void GetExceptionRegisters(void* exceptionRecord, void* registerSet);

// The cache address of a register by compiler number (0 to 31, 598 to 601, 603, 604), after a
// refresh; null for any other number.
std::uint8_t* UserRegAddr(std::int32_t reg);
// A register's value (its low 8 bytes; one byte for 598 to 601); 0 for unknown numbers.
std::uint64_t UserReg(std::int32_t reg);
// The number of cache bytes at UserRegAddr(reg); 0 for unknown numbers.
std::int32_t UserRegSize(std::int32_t reg);
// The stopped thread's instruction pointer, whichever number the target gives it.
std::uint64_t UserInstructionPointer();

// Byte offsets of the kernel's register record.
enum : std::int32_t {
    kRecRip = 128,
    kRecEflags = 136,
    kRecXmm0 = 324,
};
// Offset of general register n (compiler numbering) in the kernel's record.
extern const std::int32_t kRecGprOffset[16];
