#pragma once
// The error trap a library operation runs its work under: a fatal or internal error inside ends
// that work, and the operation answers as its own failure rule says (a browser export what it had
// reached, an inspector operation its error code), never with the error itself.

#include <type_traits>

#include "diagnostics.h"

// Runs body() under a trap of its own; true when it ended normally. The caller's trap is in
// force again afterwards.
template <typename Body>
bool RunTrapped(Body&& body) {
    return UnwindProtect(
               [](void* p) -> int {
                   (*static_cast<std::remove_reference_t<Body>*>(p))();
                   return 0;
               },
               static_cast<void*>(&body)) == 0;
}

// The value body() answers, or empty after an error.
template <typename T, typename Body>
T RunTrappedValue(T empty, Body&& body) {
    T result = empty;
    if (!RunTrapped([&] { result = body(); })) return empty;
    return result;
}
