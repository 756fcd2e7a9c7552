// Trace lines for Win32 debug events, exceptions and register contexts. They write only through
// the trace engine, which drops them unless tracing is on.
#pragma once

#include <cstdint>

#include "KernelServerProtocol.h"

namespace w64 {

// The one line naming an exception and its address; parameters as the exception record has them.
void exceptText(char* buffer, int length, uint32_t code, uint64_t address, uint32_t nParams, uint64_t param0,
                uint64_t param1);

#ifdef _WIN64
void traceExcept(const EXCEPTION_DEBUG_INFO& info);
void traceW32DebugEvent(const char* prefix, const DEBUG_EVENT& ev);
// " caption" and the general registers with RIP, RSP and RBP in five lines.
void ODScontext(const char* caption, const CONTEXT& ctx);
// The caption, the general and segment registers, XMM0 to XMM7 and MXCSR.
void ODSregs(uint32_t word, const char* caption, const CONTEXT& ctx);
void ODSXMMregs(const char* caption, const CONTEXT& ctx);
#endif

// Kept for the kernel's process removal; counts nothing here.
void countAllocs(const char* text);
// The break hook of the assertion report; does nothing in these libraries.
void w64DebugBreak();

}  // namespace w64
