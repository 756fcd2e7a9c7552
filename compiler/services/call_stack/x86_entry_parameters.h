// Where the x86 calling conventions put a routine's parameters on entry, as the call stack of a
// routine stopped on its first instruction needs them: the code generator's own allocation run
// on a record of its own, the routine's symbols left as they were.
#pragma once

#include <cstdint>

struct ParmLoc;
struct Symbol;

// The routine's parameters in EAX, EDX, ECX (0 to 2) or on the stack, and the bytes of its stack
// parameters (the end of the allocation's slots less the saved EBP and the return address). The
// list stays valid until the next call.
const ParmLoc* X86EntryParms(Symbol* routine, std::int32_t* paramSize);

// Makes this the call stack's answer.
void InstallX86EntryParameters();
