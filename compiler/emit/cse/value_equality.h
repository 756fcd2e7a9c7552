#pragma once
// Whether two trees compute the same value: SameCSE looks through temporary bindings to the values
// they stand for, SameTree compares the trees as they stand (bindings equal only by their
// temporaries).

struct Node;

bool SameCSE(Node* a, Node* b);
bool SameTree(Node* a, Node* b);
// Two constants that stand for the same value: their types of one size and their full values
// equal (an Int64 constant by the value it refers to, a real by its ten bytes and its type).
bool SameConstValue(Node* a, Node* b);
