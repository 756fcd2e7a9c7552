// The routine whose code holds an address of the debuggee: the kernels ask for it to name the
// routine a breakpoint or a frame lies in and to find where that routine starts.
#pragma once

#include <cstdint>

#include "evaluator_engine_entries.h"
#include "host_callbacks.h"

struct Symbol;

// The kernels pass code addresses in their own width: 32 bits to the x86 build.
#ifdef QX_TARGET_X86
using KernelCodeAddress = std::uint32_t;
#else
using KernelCodeAddress = std::uint64_t;
#endif

// 1 with the routine, its start address in the debuggee and its code size; 0 when no unit or no
// routine of a loaded code block holds the address, the outputs then left as they were.
extern "C" std::int32_t QX_HOSTCALL LookupProc(KernelCodeAddress address, Symbol** routine, KernelCodeAddress* start,
                                               std::int32_t* size);
// The start of the routine that holds the address, or 0: the engine table's entry, in the
// contract's address width (evaluator_engine_entries.h declares it).
