// What a managed process offers of its code through the kernel's address and memory operations:
// reading a function's JIT-compiled code, converting between IL and native offsets, and the
// start of the enclosing function. Every other memory access of a managed process is refused.
// The process's interface methods are the *Api forms: they run in the session's API frame.
#pragma once

#include <cstdint>

#include "DbkProcAddr.h"
#include "DbkTypes.h"

class IDbk;
class WMCEvaluator;

// Up to count bytes of the function's native code from the address's offset (low 31 bits,
// whatever its kind); got is the number copied. 0xE0000009 without function or arguments.
HRESULT readManagedCode(WMCEvaluator* eval, const DbkProcAddr_t& addr, int32_t count, uint8_t* buf, int32_t* got);
// An IL offset to the native start of its first map item, a native offset to its item's IL offset.
HRESULT convertManagedAddr(WMCEvaluator* eval, const DbkProcAddr_t& src, DbkProcAddr_t* dst);
// IL offset 0 of the function holding the address.
HRESULT managedEnclosingProcedure(WMCEvaluator* eval, const DbkProcAddr_t& addr, DbkProcAddr_t* out);

// A managed process has no address space of its own in the kernel: its data travels as value
// handles. A write of debuggee memory is refused with INVALID_REQUEST and put left alone; the
// internal reads and writes of plain addresses move no byte, so a four-byte read built on them
// yields 0. Each refusal is traced under the operation's name and never reported as success.
HRESULT refuseManagedSetMem(int32_t* put);
int32_t refuseManagedMemInternal(const char* name);

// The process's interface methods over the operations above, in the session's API frame
// (NOT_CONNECTED at once for an ended session or when an exception ends the call).
HRESULT managedGetMemApi(IDbk* session, WMCEvaluator* eval, const DbkProcAddr_t* addr, int32_t count, uint8_t* buf,
                         int32_t* got);
HRESULT managedSetMemApi(IDbk* session, int32_t* put);
HRESULT managedConvertAddrApi(IDbk* session, WMCEvaluator* eval, const DbkProcAddr_t* src, DbkProcAddr_t* dst);
HRESULT managedEnclosingProcedureApi(IDbk* session, WMCEvaluator* eval, const DbkProcAddr_t* addr, DbkProcAddr_t* out);
