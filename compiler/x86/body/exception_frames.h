#pragma once
// The structured-exception frame a body links into the thread's chain at FS:[0] (previous head,
// handler, saved EBP: 12 bytes), and the wrapping of constructors and destructors in the run-time
// helpers that allocate, set up, tear down and free the instance, guarded by the hidden outer flag
// that follows Self.

struct Label;

namespace x86 {

// Links a frame whose handler is the label; the stack grows by 12 bytes.
void PushExceptFrame(Label* handler);
// Unlinks the frame on top of the stack and drops it; the caller accounts for the 12 bytes.
void PopExceptFrame();

void GenClassCtorEntry();
void GenObjCtorEntry();
void GenDtorEntry();
void GenClassCtorExit();
void GenDtorExit();
// Tests the outer flag for non-zero; the label the caller jumps to.
Label* TestOuterFlag();

}  // namespace x86

// Internal-error number of the constructor wrapping (tag "C").
enum : int {
    kCgNoOuterFlag = 4901,
};
