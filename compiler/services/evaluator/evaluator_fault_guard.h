// The evaluator's containment of processor faults (access violations and the like) raised while
// it reads symbol tables or calls the host. The toolchain has no structured-exception blocks, so a
// guard is a handler of our own (a vectored handler on Windows, a signal handler elsewhere) that
// resumes at the guard's landing point; compiler fatal errors stay C++ exceptions caught inside.
#pragma once

#include <cstdint>

// Set by excpt_handler when a guard caught a fault; whoever runs the guard clears it afterwards.
extern std::int32_t flag_excpt_raised;

// The filter of every guarded region: records the fault and chooses to resume after the region.
int excpt_handler(void* exceptionInfo);

// Runs body(context); false when a fault ended it early. What body stored outside its own frames
// stays stored; the frames the fault left are abandoned without destruction, and the compiler's
// trap count is put back to its value at entry.
bool RunFaultGuarded(void (*body)(void*), void* context);

template <class F>
bool RunFaultGuarded(F& body) {
    return RunFaultGuarded([](void* c) { (*static_cast<F*>(c))(); }, &body);
}
