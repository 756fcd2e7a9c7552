// A guard against structured exceptions (access violations and the like) raised by the runtime
// while it reads or writes a thread's registers. The toolchain has no __try, so the guard is a
// vectored handler of the guarded thread that resumes at a landing point outside the faulting code.
#pragma once

#include <type_traits>

// Runs body(context); answers false when a fault ended it early. What body stored outside its own
// frame before the fault stays stored; objects of the frames the fault left are not destroyed.
bool pcsRunGuarded(void (*body)(void*), void* context);

template <class F>
bool pcsRunGuarded(F&& body) {
    using Body = std::remove_reference_t<F>;
    return pcsRunGuarded([](void* c) { (*static_cast<Body*>(c))(); }, &body);
}
