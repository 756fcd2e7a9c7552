#pragma once
// Tree nodes that select a field of a record, object or class value and that dereference a
// pointer-like value at an offset.

#include <cstdint>

struct ExprCallBack;
struct Node;
struct Symbol;
struct TypeRecord;

// A field of the type at the offset inside the operand; a field-like operand is moved instead.
Node* MakeField(Node* operand, std::int64_t offset, TypeRecord* type);
// The memory of the type at the base pointer's value plus the offset.
Node* MakeIndir(Node* base, std::int64_t offset, TypeRecord* type);
// The expression that selects the field symbol of the base (temporaries through the callback).
Node* AccessField(ExprCallBack* callback, TypeRecord* fieldType, Node* base, Symbol* field);

// Access attributes of field-like nodes (their node flags).
enum : std::uint8_t {
    kAccessUnsafe = 0x01,
    kAccessWeak = 0x02,
    kAccessVolatile = 0x04,
    kAccessTempAssign = 0x10,
};
