#pragma once
// Values in the debuggee: what the evaluator mode of the folder adds. Variables are located
// through the evaluator's services, designators become addresses, calls and casts are handed to
// the evaluator, and a value known only to the compiler gets a location in compiler memory so
// that it reads like debuggee memory.

#include <cstdint>

struct ExprValue;
struct Node;
struct TypeRecord;

// How a pointer-valued type's value word is to be read.
enum : int {
    kIndirSmall = 0,  // the value is in the value word
    kIndirWord = 1,   // the value word is the pointer
    kIndirCell = 2,   // the value word points to a cell holding the pointer
    kIndirBytes = 3,  // the value word points to the value's bytes
    kIndirReal = 4,
};
int IndirValueTypeForDebuggerSpace(TypeRecord* type);
// The pointer value v (of type t) holds: a pointer read from a location is held in an 8-byte cell
// whatever its size, a constant of 4 bytes or less in the value word; 4-byte pointers sign-extended.
std::uint64_t PointerOfValue(const ExprValue& v, const TypeRecord* t);
// Gives value (of type) a compiler-memory location in out.
void PtrToDebuggerSpace(ExprValue* out, TypeRecord* type, const ExprValue& value);
// out becomes the location a pointer-valued expression points to.
void GetValueOfAddress(Node* node, ExprValue* out, std::uint8_t flags);

// The evaluator-mode rules of GetValueEx for symbols, fields, dereferences, indexing, calls,
// Length, is and the interface-to-class cast; out already holds the node's type.
void EvaluateInDebuggee(Node* node, ExprValue* out, std::uint8_t flags);
// Address-of (kind 33) over the operand's value.
void FoldAddressOf(Node* node, const ExprValue& operand, ExprValue* out, std::uint8_t flags);
