#pragma once
// A routine's end, generated after its body: the result into its return registers, the exit and
// end labels, the callee-saved registers restored, the x87 register variables dropped, the frame
// torn down and the return (a main block halts instead), the pooled constants behind it, and last
// the entry code, now that the frame is known, moved in front of the body.

struct Symbol;

namespace x86 {

// kind: the routine symbol's kind (17 constructor, 18 destructor, others as they are). Finishes
// the current routine's code in the emission buffer.
void GenEpilogue(Symbol* routine, int kind);

}  // namespace x86
