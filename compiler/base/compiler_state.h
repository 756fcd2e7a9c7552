// Lifecycle of the compiler's global state as a whole.
#pragma once

// Brings the memory layer, the diagnostics and the host bindings into the state of a freshly
// initialised library: every zone disposed, every operating-system region returned, one new
// heap zone, the reserve held, no host table, reporter state cleared.
void ResetCompilerState();
