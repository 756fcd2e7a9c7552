#pragma once
// Routine calls: the arguments placed where the callee expects them (registers EAX, EDX and ECX in
// an order that keeps every value alive, stack pushes in each convention's order, records and reals
// by value where the callee takes a copy, the static link), the callee reached directly, through its
// virtual-table slot, through the dynamic-method helpers or through a procedural value, the result
// placed by its form, and the stack and status handled after the call.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

namespace x86 {

constexpr std::uint32_t kCallArgRegs = 0x07;  // EAX, EDX, ECX

// A procedure type of object, eight bytes: code and data.
bool IsMethodPointerType(const TypeRecord* type);
// cdecl, stdcall and safecall: the stack arguments are pushed last first.
bool IsStackConvention(int callConv);
// EAX, EDX and ECX free again after a helper call.
void ReleaseCallRegs();

// ---- arguments --------------------------------------------------------------------------------
// Whether a value of the type can travel in a register (reals, Int64, method pointers, 3-byte values
// other than short strings and empty values cannot).
bool ArgFitsReg(const TypeRecord* type);
// Whether a value of the type that travels in a register travels as its address.
bool ArgTravelsByAddress(const TypeRecord* type);
// The register an argument already sits in (a register variable by value, the base of an operand
// passed by address), or -1.
int ArgHomeReg(Node* arg, bool byAddress);
// Whether an argument's value is an address: an address operand, or the binding of a common
// subexpression that holds one (the optimizer binds the address of a variable passed twice by
// reference; the binding's value is that address, not something to take the address of).
bool IsAddressValue(const Node* e);
// Evaluates and places the arguments; with a procedural callee also emits the indirect call.
// linkLevel: the level whose frame a nested callee receives as its static link, or -1. Answers the
// bytes pushed.
std::int32_t PassArgs(Node* args, Node* callee, int callConv, int linkLevel);
// Pushes one argument as the callee finds it in its stack slot; answers the bytes pushed.
std::int32_t PushArg(Node* arg);
// Pushes a copy of a value in memory (or in a register pair), highest address first.
std::int32_t PushBlock(Node* node);
std::int32_t PushRealConst(Node* node);
// Pushes a method pointer built from the method and the instance (data half first).
std::int32_t PushMethodPointer(Symbol* method, Node* instance);
// The stack bytes of a routine type's parameters (and Self).
std::int32_t StackParamBytes(TypeRecord* routineType, bool hasSelf);

// ---- dispatch and results ---------------------------------------------------------------------
void GenCall(Node* node, std::uint32_t regs);
void GenMethodDispatch(Symbol* method, TypeRecord* instanceType, int instanceReg, int callConv);
int LoadVMT(int reg, TypeRecord* type);
int LoadVirtualMethod(int reg, Symbol* method, TypeRecord* type);
int LoadDynamicMethod(int reg, Symbol* method);
// The hidden result's address argument of a call, or none when the call's result is the assignment's
// destination and the convention does not take it first.
Node* PrepareResultArg(Node* call, int callConv, Node** args);
// The call whose hidden result (or in-place record) the assignment's destination is, set while
// the assignment generates it: the destination's address is its last argument (or, for a
// constructor building its record, its first).
extern Node* callIntoDestination;
// The call of the finalization helper of a managed variable; its value is the variable's address.
Node* MakeFinalizeCall(Node* addressNode);
// Whether the old value of the variable is released before a call writes it: a managed type,
// not an [Unsafe] interface, not the routine's own result marked not reference-counted.
bool ReleasedBeforeCall(Node* variable);
void AppendArg(Node** args, Node* node);
Node* TakeLastArg(Node** args);

// Enters the call handler into the node-kind table.
void InstallCalls();

}  // namespace x86

// Internal-error numbers of calls (tag "C").
enum : int {
    kCgCallResultForm = 5101,
    kCgCallMethodFlags = 5102,
    kCgCallConvention = 5103,
    kCgCallFinalizeNotAddress = 5104,
    kCgCallFinalizeForm = 5105,
    kCgCallCalleeSize = 5106,
    kCgCallShuffle = 5107,
    kCgCallMethodPtrInEax = 5108,
    kCgCallArgInPair = 5109,
    kCgCallPushConst = 5110,
    kCgCallPairSize = 5111,
    kCgCallRoutineTypeSize = 5112,
};
