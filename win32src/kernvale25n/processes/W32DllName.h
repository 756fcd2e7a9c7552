// The name of a DLL as its load event gives it: a pointer in the debuggee to the name, which is
// UTF-16 or bytes as the event says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NatDebugApi.h"

namespace kvn {

// The size of the buffer that holds a loaded image's name, its terminator included.
constexpr size_t kW32ImageNameSize = 1024;

// Reads the name through the process handle into name (UTF-8, terminated; empty when there is
// none) and traces what was read; answers the name pointer, 0 when the event gives none.
uint32_t readLoadDllName(NatDebugApi& api, NatHandle process, const W32LoadDllInfo& dll,
                         char (&name)[kW32ImageNameSize]);

}  // namespace kvn
