#pragma once
// The unit's constant pool: the literal strings and constant blocks that typed constants point
// to, each distinct one kept once at an offset of its own, written as one block where the unit
// emits its string-pool symbol.

#include <cstdint>

struct CodeGenState;
struct Node;

struct ConstEntry {
    ConstEntry* next;
    std::uint8_t* data;
    std::int32_t size;       // bytes reserved
    std::int32_t length;     // bytes of data
    std::int32_t alignment;  // a power of two
};

// Empties the pool.
void CvtInitConstList(CodeGenState* state);
// Pools the constant (or finds an identical one pooled) in the state's pool; the offset of its
// data within the pool, behind a string's header.
std::int32_t CvtBufferConst(CodeGenState* state, Node* constant);
// Writes the pool at the current code offset: each entry at its alignment.
void CvtFlushConst(CodeGenState* state);

// The same for the current unit, its pool made with its first constant.
std::int32_t BufferConst(Node* constant);
void FlushConst();
// The alignment code the string-pool block is aligned by: the pointer's.
std::uint8_t GetBufferedConstAlignCode();
