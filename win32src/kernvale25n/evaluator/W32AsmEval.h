// The evaluator without debug information in the native process: the images it names, its stack
// walker, and the session's hooks that reach both.
#pragma once

#include "BackEndHooks.h"

namespace kvn {

class W32Proc;
class X86Crawler;

// The process's frame-pointer walker, made with its evaluator without debug information.
X86Crawler* w32StackWalker(W32Proc& proc);
void fillAsmEvalHooks(NatBackEnd& b);

}  // namespace kvn
