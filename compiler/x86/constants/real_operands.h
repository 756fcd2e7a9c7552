#pragma once
// Real operands onto the x87 stack for the real arithmetic handlers: a 6-byte real through the
// run-time library's "@real2ext" (the x87 cannot load it), every other real kind directly; and the
// order in which a real destination and its source are evaluated.

struct Node;

namespace x86 {

// The evaluated real operand onto the x87 top (nothing when it is there already).
void FpuLoadReal(Node* node);
// The operand evaluated, then onto the x87 top.
void FpuLoadValue(Node* node);
// Evaluates the real destination (or left operand) and loads the source onto the x87 stack, in an
// order that keeps the destination's registers alive across the source's evaluation.
void GenRealOperands(Node* dest, Node* src);
// Whether the node is a cast to the 6-byte real of a real operand.
bool IsReal48CastOfReal(const Node* node);

}  // namespace x86
