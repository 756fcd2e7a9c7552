// The maker of the handler that completes one function call the evaluator makes in a Win64
// debuggee: it runs the process until the called function has returned to the call site or its
// exception has landed at the catch address. Without a maker no call can be made, and the
// evaluator is told that the call was aborted.
#pragma once

#include <cstdint>

class EvHndlr;
class Eval32Hndlr;

namespace w64 {

class W64Proc;
class W64Thread;

// catchAddr is 0 when the call has no catch path; waiting is the evaluation's handler, to be told
// of the call's end, or null.
using W64FCallHndlrMaker = EvHndlr* (*)(W64Proc& proc, W64Thread& thread, uint64_t callSiteAddr, uint64_t catchAddr,
                                        Eval32Hndlr* waiting);

// The maker in use: the built-in one, which makes the function-call handler, unless another was
// installed (null: no call can be made).
W64FCallHndlrMaker& w64FCallHndlrMaker();

}  // namespace w64
