// The last step of a call into the debuggee: the prepared arguments handed to the kernel in its
// register record and stack block, the routine run to its return, the registers read back.
#pragma once

#include <cstdint>

#include "debuggee_call_arguments.h"
#include "evaluator_client.h"

// The arguments of one call as the positions and the stack area left them.
struct DebuggeeCallArgs {
    std::uint64_t intRegs[10] = {};   // by compiler register number: 1 (RCX), 2 (RDX), 8 (R8), 9 (R9)
    std::uint64_t floatRegs[4] = {};  // XMM0 to XMM3, low 8 bytes, by position
    std::uint8_t stack[kCallStackArea] = {};
    std::int32_t stackOffset = kCallStackArea;  // the stack words lie from here to the area's top
};

// Runs the routine at code with the arguments; returnAddress is what StartFuncCall gave. 0 when
// the routine ran and returned (after then holds the registers), 1 when it could not be called
// (too many stack words, the block not written) or the kernel reports the call failed.
int RunDebuggeeCall(const DebuggeeCallArgs& args, std::uint64_t code, std::uint64_t returnAddress,
                    dbeval32::REGISTERS* after);
