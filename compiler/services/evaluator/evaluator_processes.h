// The evaluator's process contexts: one per evaluator object, holding that debuggee's evaluator
// state (its symbol-table slots, load blocks and file table among it) and the compiler's
// symbol-table state while another object's is current, bound to the compile state it evaluates in.
#pragma once

#include <cstdint>

#include "process_state.h"
#include "symbol_table.h"

struct EvalProcess {
    EvalProcess* next;
    SymtabState savedSymtab;
    ProcessState saved;
    std::int32_t noCompState;  // made with flag bit 0
    std::int32_t compState;    // -1 without one
};

// Every context, newest first, and the one whose state is in the globals.
extern EvalProcess* processList;
extern EvalProcess* currentProcess;

// A new context (flag bit 0: bound to no compile state; bit 1: evaluations take no registers and
// build no call stack). A compile state is made first when none is in use. The first one made
// while none is current starts from the current state.
void* NewProcess(unsigned flags);
// Saves the current context's state and makes process's current (null: none, a cleared state).
void SwitchToProcess(void* process);
// Ends a context: its symbol tables released, its compile state cleared with its last context
// when an evaluator made it; every table deleted with the last context.
void DeleteProcess(void* process);
