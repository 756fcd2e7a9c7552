#pragma once
// The error trap each inspector operation runs its work under: a fatal or internal error inside
// ends that work, and the operation leaves the inspector as its own failure rule says.

#include <type_traits>

#include "diagnostics.h"

// Runs body() under a trap of its own; true when it ended normally. The caller's trap is in
// force again afterwards.
template <typename Body>
bool InspectorItemsTrapped(Body&& body) {
    return UnwindProtect(
               [](void* p) -> int {
                   (*static_cast<std::remove_reference_t<Body>*>(p))();
                   return 0;
               },
               static_cast<void*>(&body)) == 0;
}
