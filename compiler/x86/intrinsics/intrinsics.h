#pragma once
// The standard routines whose code depends on the target, expanded by the code generator from
// their intrinsic call nodes (kind 172): Abs and Sqr of reals, Int64 and integers, Round and Trunc
// through the run-time routines, SetLength of a dynamic array with its lengths pushed, Default through
// a temporary, the return-address pair, the LOCK-prefixed atomics, the memory barrier and
// the x87 built-in functions.

#include <cstdint>

struct Node;
struct TypeRecord;

namespace x86 {

enum : int { kNodeCallStd = 172 };

// The handler of the intrinsic call node; the result's location is left in the node.
void GenCallStd(Node* node, std::uint32_t regs);
// The argument at the index (from 0) of an argument list, or null.
Node* StdCallArg(Node* list, int index);
// Pushes the arguments of a list (kind-34 cells), the last one first, and answers their number.
int PushArgList(Node* list);
// The x87 built-in functions: the argument onto the x87 stack and the function's instructions.
void GenBuiltInFpu(Node* node);

// Whether the code generator expands this intrinsic call node (its routine is one it handles, in a
// form it handles); a body holding another ends the compile with the internal error of GenCallStd.
bool IsInlineStdCall(Node* node);

// The routines' halves, by family.
void GenAbs(Node* node, Node* arg);
void GenSqr(Node* node, Node* arg);
void GenRoundTrunc(Node* node, Node* arg, bool round);
void GenAtomicCmpExchange(Node* node, Node* args);
void GenAtomicExchange(Node* node, Node* args, std::uint32_t regs);
void GenAtomicAdd(Node* node, Node* args, std::uint32_t regs);
void GenMemoryBarrier(Node* node);

// The memory operand an atomic routine works on: the operand of an address argument, else an
// indirection of the type over the argument's value.
Node* AtomicTarget(Node* arg, TypeRecord* type);

// Enters the handler into the node-kind table.
void InstallIntrinsics();

}  // namespace x86

// Internal-error numbers of the intrinsics (tag "C").
enum : int {
    kCgStdCallRoutine = 6101,
    kCgStdCallSetLengthArray = 6102,
    kCgStdCallPicRegsBusy = 6103,
    kCgStdCallAtomicSize = 6104,
};
