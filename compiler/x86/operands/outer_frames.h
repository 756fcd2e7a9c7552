#pragma once
// Frames of enclosing routines: the nesting level of the routine being generated, the walk of the
// static links that reaches an outer routine's frame (each routine on the way must keep its frame),
// and the static link a nested routine receives.

namespace x86 {

// The level of the current routine's own locals: 0 in a main block.
int CurrentLevel();
// A register holding the frame base of the enclosing routine at the level (EBP itself for the
// current one).
int LoadOuterFrame(int level);
// Pushes the frame pointer of the routine at the level for a call of a nested routine; the
// current routine keeps its frame.
void PushStaticLink(int level);

}  // namespace x86
