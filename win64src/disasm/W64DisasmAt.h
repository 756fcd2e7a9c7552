// The Win64 process's one-instruction disassembly (IDbkProc::disasmAt): the size of the
// instruction at an address, whether it is a call, and its text. The step handlers call the
// internal form; the process's interface slot calls the API form.
#pragma once

#include <cstdint>

#include "DbkProcAddr64.h"
#include "DbkRetVal.h"
#include "IDisasm.h"

namespace w64 {

// Internal form over the process's cursor. *instrSize is the length (0 when nothing is
// readable at the address or the address is 0, which answer DbkErr_INVALID_REQUEST with type
// 0); a call-like instruction sets DbkInstrType_CALL in *instrType, leaving its other bits.
// The text goes into buf when bufSz is at least 2, cut to bufSz - 1 characters. useSyms is
// not used.
DbkRetVal w64DisasmAt(IDisasm& procCursor, const DbkProcAddr64& addr, int32_t* instrSize, uint32_t* instrType,
                      char* buf, int32_t bufSz, BOOL useSyms);

// Interface form: under the session's API lock ("W64Proc::disasmAt").
HRESULT w64DisasmAtApi(IDisasm& procCursor, const DbkProcAddr_t* addr, int32_t* instrSize, uint32_t* instrType,
                       char* buf, int32_t bufSz, BOOL useSyms);

}  // namespace w64
