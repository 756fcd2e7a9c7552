// The routine whose code holds an address of the debuggee: the kernels ask for it to name the
// routine a breakpoint or a frame lies in and to find where that routine starts.
#pragma once

#include <cstdint>

#include "evaluator_client.h"
#include "host_callbacks.h"

struct Symbol;

// 1 with the routine, its start address in the debuggee and its code size; 0 when no unit or no
// routine of a loaded code block holds the address, the outputs then left as they were.
extern "C" std::int32_t QX_HOSTCALL LookupProc(dbeval32::ADDRESS address, Symbol** routine, dbeval32::ADDRESS* start,
                                               std::int32_t* size);
// The start of the routine that holds the address, or 0.
dbeval32::ADDRESS GetFunctionAddress(dbeval32::ADDRESS address);
