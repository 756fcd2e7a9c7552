// What a managed process offers of its code through the kernel's address and memory operations:
// reading a function's JIT-compiled code, converting between IL and native offsets, and the
// start of the enclosing function. Every other memory access of a managed process is refused.
#pragma once

#include <cstdint>

#include "DbkProcAddr.h"
#include "DbkTypes.h"

class WMCEvaluator;

// Up to count bytes of the function's native code from the address's offset (low 31 bits,
// whatever its kind); got is the number copied. 0xE0000009 without function or arguments.
HRESULT readManagedCode(WMCEvaluator* eval, const DbkProcAddr_t& addr, int32_t count, uint8_t* buf, int32_t* got);
// An IL offset to the native start of its first map item, a native offset to its item's IL offset.
HRESULT convertManagedAddr(WMCEvaluator* eval, const DbkProcAddr_t& src, DbkProcAddr_t* dst);
// IL offset 0 of the function holding the address.
HRESULT managedEnclosingProcedure(WMCEvaluator* eval, const DbkProcAddr_t& addr, DbkProcAddr_t* out);
