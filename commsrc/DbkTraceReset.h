// Returns the log engine to its state at load (undecided, no file), as a new process would
// find it. For the engine's own tests only.
#pragma once

void dbkTraceResetForTest();
