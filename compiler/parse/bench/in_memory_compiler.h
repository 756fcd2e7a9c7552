#pragma once
// The compiler started in this process for sources held in memory, as the declaration benchmark
// and the fuzzer use it: the library's state reset and started, a host without files installed
// that hands every message line to the given function, and System (from the given text) and an
// empty SysInit added as source units.

#include "host_callbacks.h"

using InMemoryMessageFn = decltype(HostCallbackTable::hostMultiLineMessage);

void StartInMemoryCompiler(InMemoryMessageFn messages, const char* systemSource);
