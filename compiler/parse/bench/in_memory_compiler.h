#pragma once
// The compiler started in this process for sources held in memory, as the declaration benchmark
// and the fuzzer use it: the library's state reset and started, the host's callbacks installed,
// the string types a full System declares entered beside the driver's built-in names, and
// System (from the given text) and an empty SysInit added as source units.

struct HostCallbacks;

void StartInMemoryCompiler(const HostCallbacks* host, const char* systemSource);
