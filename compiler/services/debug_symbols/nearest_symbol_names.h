// Names for debuggee addresses: the symbol whose storage or code holds an address, and the entry
// points of a module's routines.
#pragma once

#include <cstdint>

#include "evaluator_client.h"

// The name of the symbol holding the address, with the distance from its start when not 0, in
// the buffer (cut to length - 1 characters); 0 when no symbol of a block holding the address does
// or its name is not one a user wrote.
int GetNearestSymName(dbeval32::ADDRESS addr, char* buf, int len);
// The text for a symbol name and a distance into it; 0 for a name below "@".
int MakeNearestSymName(const char* name, std::uint32_t distance, char* buf, int len);
// Reports each present routine of the slot's table whose code block is loaded (name, load address,
// code size, 0), unit by unit until a callback returns 0; the number of reports.
int DebuggerGetFuncEntryPoints(int stab, int (*cb)(char* name, dbeval32::ADDRESS addr, unsigned long, unsigned long));
