#pragma once
// The routine's pool of constants that cannot be immediates (reals, long strings, Int64 values
// whose address is needed, sets, records, arrays, short strings): each distinct constant once, in
// the order first asked for, every entry's slot a multiple of four bytes, addressed from the
// pool's label; written after the routine's return.

#include <cstdint>

struct Node;

namespace x86 {

struct PooledConst {
    PooledConst* next;
    Node* node;  // the constant node; none for an entry added without one
    std::int32_t alignedSize;
    std::int32_t size;  // bytes of the constant
};

struct ConstPool {
    PooledConst* head;
    PooledConst** tail;  // the link that receives the next entry
};
extern ConstPool constPool;

// The pool's bytes of the constant, and the distance from the entry's start to the address the
// code uses (a long string's characters, behind its header).
std::int32_t PooledSize(const Node* constant);
std::int32_t PooledAddressOffset(const Node* constant);
// Whether the constant's value is the node's value word itself, not data it points to.
bool ValueInNode(const Node* constant);

// The offset of the constant (an equal one pooled before, else a new entry) from the pool label,
// made now when the routine has none.
std::int32_t BufferConst(Node* constant);
// The same; an offset beyond the 24 bits a leaf holds is reported ("E2283 Too many local
// constants.  Use shorter procedures") and answered 0.
std::int32_t BufferConstChecked(Node* constant);
// Forgets every entry.
void ResetConstPool();

}  // namespace x86

// Internal-error numbers of the pool (tag "C").
enum : int {
    kCgPoolFill = 4310,
    kCgPoolAnsiElement = 4311,
    kCgPoolUnicodeLayout = 4312,
};
