// The walk of the stopped thread's stack into the call stack's frames.
#pragma once

// Builds the call stack of the current thread from the register cache: frames in units are
// recorded, innermost first; frames in code without units are stepped over through the
// debuggee's unwind data (x64) or along the EBP chain (x86). Never reports an error: the walk stops at the first frame
// it cannot explain and keeps what it recorded.
void MakeCallStack();

// A debuggee-made stack cannot hold the walk for ever nor exhaust the evaluator's memory: the
// x86 walk records at most this many frames.
constexpr int kMaxCallFrames = 65536;

// Corrupt unwind data could step for ever: the walk ends after this many unwind steps.
constexpr int kMaxCallStackSteps = 4096;
