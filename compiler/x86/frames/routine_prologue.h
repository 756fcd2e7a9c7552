#pragma once
// A routine's entry code, built once the body is done and the frame's size, the saved registers
// and the bytes to zero are known: the EBP frame, the stack allocation (pushed zeros when most of
// the frame must be zero anyway, page probes for frames of a page and more, else one adjustment),
// the pushes of the callee-saved registers and the stores that zero the managed slots left.

#include <cstdint>

struct Symbol;

namespace x86 {

// Symbol flags of locals: held in a register; used somewhere in the body.
constexpr std::uint8_t kSymFlagRegVar = 0x08;
constexpr std::uint8_t kSymFlagUsedLocal = 0x02;

struct PrologueFacts {
    std::int32_t frameSize;  // G: negative, a multiple of 4
    std::int32_t zeroBytes;  // Z: managed bytes the entry must zero
    std::uint32_t saved;     // callee-saved registers to push
    std::uint32_t paramRegs;
    std::uint8_t frameFlags;
    bool frameless;
    int zeroReg;  // the register the zero stores use (counted as used by the epilogue)
};

// Emits the entry code at the end of the code buffer (the caller moves it to the routine's
// start).
void EmitPrologue(const PrologueFacts& facts, Symbol* locals);
// Zero of the frame's managed slots still to be done after the allocation, in bytes: each key-1
// temporary's and each zeroed local's size.
std::int32_t ZeroedBytes(Symbol* locals);
// Whether the local must hold zero from the routine's start (a managed value the end finalizes).
bool IsZeroedLocal(const Symbol* local);

}  // namespace x86

// Internal-error numbers of the frame code (tag "C").
enum : int {
    kCgOneDwordZero = 4401,
    kCgFramelessZeroLoop = 4402,
    kCgZeroTempsInUse = 4403,
    kCgZeroStoresTooMany = 4404,
    kCgResultForm = 4405,
};
