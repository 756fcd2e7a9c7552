#pragma once
// The error trap every searching or walking browser export runs under: a fatal or internal error
// inside ends the request, and the export answers what it had reached, never the error itself.

#include <type_traits>

#include "diagnostics.h"

// Runs body() under a trap of its own; true when it ended normally. The caller's trap is in
// force again afterwards.
template <typename Body>
bool BrowserTrapped(Body&& body) {
    return UnwindProtect(
               [](void* p) -> int {
                   (*static_cast<std::remove_reference_t<Body>*>(p))();
                   return 0;
               },
               static_cast<void*>(&body)) == 0;
}

// The value body() answers, or empty after an error.
template <typename T, typename Body>
T BrowserTrappedValue(T empty, Body&& body) {
    T result = empty;
    if (!BrowserTrapped([&] { result = body(); })) return empty;
    return result;
}
