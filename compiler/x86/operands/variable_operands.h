#pragma once
// The leaf handlers of variables and other addressable symbols: they settle where the value lives
// and emit code only to reach it — an enclosing routine's frame, a run-time package's import cell,
// the thread's variable block, or the pointer of a parameter passed by reference. A register
// variable is already where it lives; reading it counts down its register's uses.

#include <cstdint>

struct Node;
struct Symbol;

namespace x86 {

// Kinds 0 variable and 1 value parameter.
void GenVar(Node* node, std::uint32_t regs);
// Kinds 2 var parameter and 3 result passed by reference.
void GenVarPar(Node* node, std::uint32_t regs);
void GenAbsVar(Node* node, std::uint32_t regs);
void GenThreadVar(Node* node, std::uint32_t regs);
// Class-variable storage, typed constants and resource strings: data of their own.
void GenStaticVar(Node* node, std::uint32_t regs);
void GenStrucConst(Node* node, std::uint32_t regs);
void GenResString(Node* node, std::uint32_t regs);
// Routines and VMTs: their addresses.
void GenProc(Node* node, std::uint32_t regs);
void GenVMT(Node* node, std::uint32_t regs);
// The main block's own variables that the compiler made live in its frame.
bool IsMainBlockFrameVar(const Symbol* s);
// A node placed by whoever made it.
void GenNull(Node* node, std::uint32_t regs);

// The pointer at the node's location into a register; the node becomes [reg].
void DerefToReg(Node* node, std::uint32_t regs);
// The address of a variable of a run-time package from its import cell; the node becomes [reg].
void LoadImportedVarAddr(Node* node, std::uint32_t regs);
// A variable of an enclosing routine, addressed from that routine's frame.
void GenOuterVar(Node* node, std::uint32_t regs);

}  // namespace x86

// Internal-error numbers of the operand handlers (tag "C").
enum : int {
    kCgRegVarFree = 4501,
    kCgRegVarPair = 4502,
    kCgRoutineInRegister = 4503,
    kCgThreadVarRegs = 4504,
    kCgConstSymbolForm = 4505,
};
