/*
 * Defines the hook table with each hook null at start.
 */
#include "call_hooks.h"

CallHooks callHooks{};
