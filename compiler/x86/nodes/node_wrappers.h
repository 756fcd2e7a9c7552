#pragma once
// A node turned into a field at offset 0 of another: it then stands wherever that one's value is,
// memory, register, immediate or x87 top, and the operand encoders reach the leaf through it.

struct Node;

namespace x86 {

void BecomeFieldOf(Node* node, Node* inner);

}  // namespace x86
