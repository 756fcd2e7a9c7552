// One instruction of a native process decoded for the client (IDbkProc's disasmAt) and for the
// kernel's own step handlers: its length, its text and whether it calls.
#pragma once

#include <cstdint>

#include "DbkInterfaces.h"

namespace kvn {

class NatProc;

// The flag disasmAt sets for an instruction that transfers control like a call.
constexpr uint32_t kNatDisasmIsCall = 1;

// disasmAt as the client calls it: guarded, locked ("W32Proc::disasmAt"), the address in the 32-bit
// form. reserved is ignored.
HRESULT natDisasmAt(NatProc& proc, const DbkProcAddr_t* addr, int32_t* instrLen, uint32_t* flags, LPSTR text,
                    int32_t textLen);

// The decoding step alone, for the process's exception routine, which holds neither guard nor
// lock: decodes at addr on the process's own cursor (left on the instruction), copies at most
// textLen - 1 characters of its text, ORs kNatDisasmIsCall into *flags for a call-like one.
// OK, or INVALID_REQUEST when nothing decodes there (*instrLen 0).
HRESULT natDisasmStep(NatProc& proc, uint32_t addr, int32_t* instrLen, uint32_t* flags, LPSTR text, int32_t textLen);

}  // namespace kvn
