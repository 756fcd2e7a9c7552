// The evaluator's process life cycle: the kernel reports a debuggee's start and end, and each
// evaluation enters an evaluating state that reserves debuggee stack, reads the registers once
// and builds the call stack; leaving it writes changed registers back.
#pragma once

#include <cstdint>

#include "DbkRecords.h"
#include "host_callbacks.h"

// What the line queries cache, and the generation that tells a cached answer is still good.
struct LineCache {
    std::uint64_t address;  // where the line's code starts
    std::int32_t length;    // its bytes
    CodePos position;
    std::int32_t generation;  // LineCacheGeneration when the line was found
};
extern std::int32_t LineCacheGeneration;
extern LineCache lineCache;

// Builds the stopped thread's call stack (MakeCallStack unless a test puts its own in place).
extern void (*makeCallStackHook)();

extern "C" std::int32_t QX_HOSTCALL InitProcess(void* ignored);
extern "C" void QX_HOSTCALL DoneProcess();
extern "C" void QX_HOSTCALL InitEvaluate();
extern "C" void QX_HOSTCALL DoneEvaluate();
extern "C" void QX_HOSTCALL FreeCompile();

// The evaluator object's startProcess.
void StartProcess();
// Entering and leaving the evaluating state; out-of-order calls change nothing.
std::int32_t initEvaluate();
void doneEvaluate();
