// Calls of routines in the stopped debuggee for watches: functions, virtual methods, nested
// routines, procedure variables and method pointers, with their arguments laid out as the
// compiler's x64 code expects them and their results read back from registers or temporaries.
#pragma once

struct ExprValue;
struct Node;

// Calls the routine of the call node and fills result; errors go to its error code: 1 when calls
// are disabled ("DISABLE_FCALL_X64"), the kernel cannot call or the call failed, 2 (with the
// routine as the value's symbol) for a routine the linker left out, 3 for a failure before the
// call, or an argument's own error.
void EvaluateCall(Node* call, ExprValue* result);

// Makes these the evaluator's "is" tests and class casts of interfaces (helper calls).
void InstallDebuggeeClassTests();
// Makes these the evaluator's calls, "is" tests and casts.
void InstallDebuggeeCallServices();
