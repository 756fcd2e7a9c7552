#pragma once
// The handlers of the assignment node kinds: values of 1, 2 or 4 bytes (ordinals, pointers, class
// references, procedure pointers and interfaces stored without reference counting) by inline
// moves, with the shapes that deserve better code (a cleared register for zero, SETcc for a
// comparison, NEG and NOT in place, an address that is a link-time constant); structures by
// pieces, block moves or the run-time copies; reals through the x87 or as words; and the values
// whose reference counts the run-time helpers keep.

#include <cstdint>

struct Node;

namespace x86 {

// Internal-error numbers of the assignments (tag "C").
enum : int {
    kCgAsgNoRegister = 4801,
    kCgAsgSize = 4802,
    kCgAsgManagedForm = 4803,
    kCgAsgMethodPointer = 4804,
    kCgAsgRealRest = 4805,
    kCgAsgNoMethodAddress = 4806,
    kCgAsgResultInto = 4807,
};

// Flags of an assignment node: its source writes its result into the destination itself.
inline constexpr std::uint8_t kAsgIntoDestination = 0x08;
// Flags of a destination node that is not a plain symbol: held [Unsafe], held [Weak].
inline constexpr std::uint8_t kDestUnsafe = 0x01;
inline constexpr std::uint8_t kDestWeak = 0x02;

void GenAsgOrdPtr(Node* node, std::uint32_t regs);
// Records, static arrays, sets, method pointers, old-style objects and Variants.
void GenAsgStruc(Node* node, std::uint32_t regs);
// Reals: x87 loads and stores, byte copies of simple sources, constants as words.
void GenAsgReal(Node* node, std::uint32_t regs);
// Long strings, interfaces, dynamic arrays and short strings through the run-time helpers.
void GenAsgLStr(Node* node, std::uint32_t regs);
void GenAsgInterface(Node* node, std::uint32_t regs);
void GenAsgDynArray(Node* node, std::uint32_t regs);
void GenAsgStr(Node* node, std::uint32_t regs);
// A value of a type parameter: assigned as its concrete type's own assignment.
void GenAsgGeneric(Node* node, std::uint32_t regs);
// The source of an assignment flagged result-into-destination (a call, cast, long-string or
// dynamic-array concatenation, or the Default of a structured type) emitted so that its result
// lands in the destination itself.
void GenResultInto(Node* node);

// The assignments after their statement start.
void AssignOrdPtr(Node* node, std::uint32_t regs);
void AssignStruc(Node* node, std::uint32_t regs);

// The code address of a method pointer being built, from the instance in instanceReg: the method
// dispatch of calls fills it; while it is empty, bodies that build method pointers are prepared
// only (the body driver asks).
extern int (*loadMethodAddress)(int instanceReg, Node* instance, Node* method);
// Whether the node is a structure assignment building a method pointer from an instance and a
// method.
bool BuildsMethodPointer(const Node* node);
// How the method of such a pointer is reached; the code address of one (the hook's filler).
enum class MethodBinding { kStatic, kVirtual, kDynamic };
MethodBinding BindingOf(const Node* method);
int LoadMethodAddress(int instanceReg, Node* instance, Node* method);

// The Default of a structured type that the assignment writes into its destination itself (its
// source, an intrinsic call no other handler generates), or null.
const Node* DefaultSourceOf(const Node* node);

// Enters the handlers into the node-kind table.
void InstallAssignments();

}  // namespace x86
