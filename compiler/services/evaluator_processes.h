// The evaluator's process contexts: one per evaluator object, holding that debuggee's evaluator
// state while another object's is current. Compile states and symbol tables are not bound to them
// yet: a context is its saved process state.
#pragma once

// A new context, the compiler started first when it is not (flag bit 1: evaluations take no
// registers and build no call stack). The first one made while none is current starts from the
// current state.
void* NewProcess(unsigned flags);
// Saves the current context's state and makes process's current (null: none, a cleared state).
void SwitchToProcess(void* process);
// Ends a context; the current one leaves a cleared state behind.
void DeleteProcess(void* process);
