// The x86 debuggee call's argument area: 1024 bytes filled downward from the top (register and
// pascal conventions: the first value placed is pushed first) or upward from 0 (cdecl, stdcall,
// safecall: the first value placed is pushed last), in dwords; and the 32-bit words of values
// that travel in EAX, EDX and ECX.
#pragma once

#include <cstdint>

struct ExprValue;

constexpr std::int32_t kX86ArgArea = 1024;

// Places a dword at the position (downward: below it) and answers the new position; a dword that
// would leave the area is not written, the position still moves (the caller checks the size).
std::int32_t PushConstant32(std::uint32_t word, std::uint8_t* area, std::int32_t position, bool downward);
// Places the value's bytes rounded up to 4: read from its register or debuggee memory, or as the
// evaluator holds it by its form (reals in their own format, long strings as the address of a
// debuggee copy). failed is set when the value could not be had.
std::int32_t PushValue32(ExprValue* value, std::uint8_t* area, std::int32_t position, bool downward, int* failed);
// Places the value's debuggee address, copying a held Set, ShortString, Array or Record there first.
std::int32_t PushAddress32(ExprValue* value, std::uint8_t* area, std::int32_t position, bool downward, int* failed);

// The 32-bit pattern a value of at most 4 bytes puts in a register: read from its location, or as
// the evaluator holds it. 0, or non-zero when it cannot be had.
int RegisterWord32(ExprValue* value, std::uint32_t* word);
// The value's debuggee address, a held Set, ShortString, Array or Record copied there first.
int DebuggeeAddress32(ExprValue* value, std::uint32_t* address);
