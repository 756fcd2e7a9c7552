#pragma once
// String-pool data symbols: read-only data blocks the compiler makes itself (the pool of string
// literals behind typed constants, the run-time initialisation tables).

struct Symbol;

// A new symbol of the string-pool kind: flags 0, value 0, at the current declaration level, of a
// fresh empty type aligned as Pointer. The pool of typed constants has no name (""); a run-time
// table is named for the map and the code generator.
Symbol* MakeStringPoolSym(const char* name = "");
