// Unwinding one x64 frame with the unwind data of the module that holds it: the lookup of the
// runtime-function entry for an address, the unwind records of an entry with their chain, the
// replay of an epilog and the undoing of a prolog.
#pragma once

#include <cstdint>
#include <vector>

#include "UnwindFormat.h"
#include "X64WalkProcess.h"

// A chain of records longer than this is taken as damaged.
constexpr int maxUnwindChain = 32;

// The runtime-function entry covering queryAddr, by bisection over the module's exception
// directory. Outputs: the entry (zeros when none), its address in the debuggee (0 when none) and
// the module's base (0 when no module holds the address or it has no exception directory).
bool fEntryAtAddr(X64WalkProcess& proc, uint64_t queryAddr, uint64_t* entryAddr, uint64_t* base, RuntimeFunction* rf);

// The unwind records of an entry whose UnwindData is unwindData, the entry's own first and then
// each record its chain leads to. Odd values lead through other entries first. Empty when a
// record cannot be read, the chain is longer than maxUnwindChain or comes back to a record.
std::vector<UnwindInfo> readUnwindInfo(X64WalkProcess& proc, uint64_t imageBase, uint32_t unwindData);

// When regs.rip stands in an epilog of the entry's function, finishes the epilog (the stack
// adjustment, the pops and the return) and answers true; otherwise leaves regs as they were.
bool finishEpilog(X64WalkProcess& proc, X64Regs& regs, uint64_t imageBase, const RuntimeFunction& entry);

// Unwinds the frame of the function at queryAddr (entry covers it) into its caller's registers.
// A frame that sets a frame register gets its frameAddr from it. Any failure sets rip to 0.
void frameUnwind(X64WalkProcess& proc, uint64_t queryAddr, const RuntimeFunction& entry, X64Regs& regs,
                 uint64_t& frameAddr);

// The runtime-function entry covering queryAddr for a client: rf gets its fields, rfAddr its
// address, rfBase the module's base (each 0 when not found); true when found.
bool funcInfoAtAddr(X64WalkProcess& proc, uint64_t queryAddr, uint64_t& rfAddr, uint64_t& rfBase, RuntimeFunction& rf);
