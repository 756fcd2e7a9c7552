#pragma once
// Casts and conversions: every value conversion the front end leaves as a cast node. Ordinals are
// re-typed in place or widened into a register, Booleans normalised, integers loaded onto the x87
// stack (UInt64 exactly), reals rounded through a temporary of the narrower type, and strings,
// Variants, interfaces, dynamic arrays, sets and the 6-byte real converted by the run-time helpers,
// which write into the cast's temporary or into the destination its parent gave it.

#include <cstdint>

struct Node;
struct TypeRecord;

namespace x86 {

enum : int { kNodeCast2 = 218 };
// Node flag (fourth byte): the parent has given the cast its destination, the cast's second
// operand.
constexpr std::uint8_t kCastIntoDestination = 0x08;

// Handlers of the node-kind table.
void GenCast(Node* node, std::uint32_t regs);
void GenCast2(Node* node, std::uint32_t regs);
// The node's value on the x87 top: the operand loaded there and the helper called.
void CallRealHelper(const char* name, Node* operand, Node* node);
// A new address-of node of the operand, with the standard pointer type.
Node* MakeAddrNode(Node* node);

// Enters the handlers above into the node-kind table.
void InstallCasts();

// ---- shared by the cast rules -----------------------------------------------------------------
// The node's value is where from's is (a view of the same bytes, re-typed).
void ViewInPlace(Node* node, Node* from);
// The destination a helper writes into: the one the parent gave, else a new temporary.
Node* CastDestination(Node* node, TypeRecord* target);
// EAX = the destination's address, EDX = the source as an argument (a value, or the address of
// what is passed by reference).
void LoadDestinationAndSource(Node* dest, Node* source);
// A helper's result written into the destination: the node's value is there.
void FinishInDestination(Node* node, Node* dest);
// The operand's value sign- or zero-extended into the allocated register r.
void LoadWidened(int r, Node* operand, bool isSigned);
// The same for an operand already computed; with freeOperand false its registers were released
// before r was taken (r may be one of them: the value is read by the one instruction that writes r).
void WidenComputed(int r, Node* operand, bool isSigned, bool freeOperand);
// Whether the ordinal or Int64 type has a negative lower bound.
bool IsSignedType(const TypeRecord* t);
// Currency: the real kind of its own, or a Comp with a scale.
bool IsCurrencyType(const TypeRecord* t);
// The helper's call: the Variant unit's helpers through their own call, the others plainly.
void CallCastHelper(const char* name);
// ECX taken for a helper's third argument; EAX, EDX and ECX free again after the helper.
void ReserveEcx();
void FreeHelperArgRegs();

void CastToBoolean(Node* node, Node* operand, TypeRecord* target, TypeRecord* source, std::uint32_t regs);
void CastToOrdinal(Node* node, Node* operand, TypeRecord* target, TypeRecord* source, std::uint32_t regs);
void CastToInt64(Node* node, Node* operand, TypeRecord* target, TypeRecord* source);
void CastToReal(Node* node, Node* operand, TypeRecord* target, TypeRecord* source);
void CastToShortString(Node* node, Node* operand, TypeRecord* target, TypeRecord* source);
void CastToLongString(Node* node, Node* operand, TypeRecord* target, TypeRecord* source);
void CastToVariant(Node* node, Node* operand, TypeRecord* target, TypeRecord* source);
void CastToInterface(Node* node, Node* operand, TypeRecord* target, TypeRecord* source);
void CastToDynArray(Node* node, Node* operand, TypeRecord* target, TypeRecord* source);
void CastToSet(Node* node, Node* operand, TypeRecord* target, TypeRecord* source);

}  // namespace x86

// Internal-error numbers of the casts (tag "C").
enum : int {
    kCgCastTarget = 5501,
    kCgCastOrdinalSource = 5502,
    kCgCastRealSource = 5503,
    kCgCastSetSource = 5504,
    kCgCastStringSource = 5505,
    kCgCastCharPointer = 5506,
    kCgCastInterfaceSource = 5507,
    kCgCastNoInterfaceEntry = 5508,
    kCgCastVariantSource = 5509,
    kCgCastDynArraySource = 5510,
};
