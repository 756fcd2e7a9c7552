// Undoing one x64 frame of the stopped debuggee: the function-table entry and its unwind
// information are read from debuggee memory and replayed on a register record, or the epilog the
// thread stands in is emulated. The x86 library has no such unwinder.
#pragma once

#include "evaluator_client.h"

#ifdef DBEVAL32_X64

#include <cstdint>

// Offsets in REGISTERS of the registers 0 to 15 in encoding order (rax, rcx, rdx, rbx, rsp, rbp,
// rsi, rdi, r8 to r15).
extern const std::uint8_t regoffs[16];

// Code slots taken by an unwind code with this operation and information.
int get_unwindcode_increment(int operation, int information);

// 1 when the bytes at pc are an epilog (a stack release, pops, then ret), 0 when not, -1 when a
// read of debuggee memory failed.
int is_epilog(std::uint64_t pc);

// Runs the epilog at pc on regs: the number of registers popped (rbp not counted), or -1 when a
// read of debuggee memory failed (regs then hold what was done so far).
int parse_epilog(std::uint64_t pc, dbeval32::REGISTERS* regs);

// Takes regs from the frame at pc to its caller: rsp and rip become the caller's and the restored
// non-volatile registers are updated; *frameOut gets the frame base and *restoredOut the number of
// registers restored from the stack (the frame register not counted). entry may be rewritten by
// indirect and chained entries. Always 0. When a read of the function table or unwind information
// fails, regs are left as they were; when the return address cannot be read, the registers are left
// as they were and rip is 0, which ends the caller's walk.
std::uint64_t RemoteUnwind(int handlerFlags, std::uint64_t imageBase, std::uint64_t pc, dbeval32::RunFunc* entry,
                           dbeval32::REGISTERS* regs, dbeval32::REGISTERS* unused, void* unusedPointer,
                           std::uint64_t* frameOut, std::uint8_t* restoredOut);

#endif
