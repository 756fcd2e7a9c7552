// The evaluator's reach into the debuggee: thin wrappers over the kernel's callback table, which
// do nothing (or answer 0, or report failure) while no table is set.
#pragma once

#include <cstdint>

// The x86 library speaks the kernel's 32-bit form of the contract (32-bit addresses, the 32-bit
// register record, a table without the unwinding slots).
#if !defined(QX_TARGET_X86) && !defined(DBEVAL32_X64)
#define DBEVAL32_X64
#endif
#include "dbeval32.h"

// The kernel's table in force for every evaluator object, or null.
extern dbeval32::DbEval32ClntOps* evalClientOps;

// The kernel's register record of the current thread; left as it is without a table.
void GetRegisters(dbeval32::REGISTERS* record);
void SetRegisters(dbeval32::REGISTERS* record);
// 0 when all count bytes moved, 1 when fewer did, -1 without a table.
int UserMemGet(void* buffer, std::uint64_t address, std::int32_t count);
int UserMemPut(std::uint64_t address, const void* buffer, std::int32_t count);
// Reserves count bytes of the kernel's evaluation stack and answers the address above them; with
// 0 it reserves nothing and answers a mark for ReleaseStackSpace. 0 without a table.
std::uint64_t ReserveStackSpace(std::uint32_t count);
void ReleaseStackSpace(std::uint64_t mark);
// The current exception record of the thread, or null.
dbeval32::exceptRecordPtr GetExceptionRecord();
// The kernel's answers; 0 without a table.
int setCurrentThread(int thread);
int getEvalThreadID();
// Prepares a debuggee call: the kernel's address, 0 when no call can be made (or without a table).
dbeval32::ADDRESS StartFuncCall();
// Ends every call StartFuncCall began.
void DoneFuncCall();
// Runs the prepared call under the evaluator's own trap and fault guard: non-zero when it returned
// normally; 0 outside an evaluation that may run debuggee code, without a table, or when a fatal
// error or a fault ended it. The caller's trap is in force again afterwards.
int CallFunction(dbeval32::ADDRESS address);
void terminateEval();
// One line to the kernel's log: "EV-ODS " and the formatted text, cut to fit 512 bytes with its
// terminator. Without a table the text is formatted and dropped.
void dbkODS(const char* format, ...);
#ifdef DBEVAL32_X64
// The function-table entry that covers a code address: the module's image base, the entry's own
// debuggee address and a copy of the entry, through whichever out pointers are given. Non-zero
// when the kernel found an entry; 0 without a table.
int GetRuntimeInfo(std::uint64_t address, std::uint64_t* imageBase, std::uint64_t* entryAddress,
                   dbeval32::RunFunc* entry);
#endif
