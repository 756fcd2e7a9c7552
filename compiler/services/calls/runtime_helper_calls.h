// Operations computed by one call of a run-time helper in the debuggee: the finalization of
// temporaries, the "is" test, the interface-to-class cast and heap blocks.
#pragma once

#include <cstdint>

#include "evaluator_client.h"

struct ExprValue;
struct TypeRecord;

// The first three arguments of a helper in the register record (RCX, RDX, R8; in the x86 build
// EAX, EDX, ECX), and the accumulator it answers in.
void SetHelperArguments(dbeval32::REGISTERS* regs, std::uint64_t first, std::uint64_t second, std::uint64_t third);
std::uint64_t HelperAnswer(const dbeval32::REGISTERS& regs);

// Runs the named helper with RCX, RDX, R8 and R9 of regs (in the x86 build EAX, EDX and ECX) and
// reads the registers back into regs.
// 0 after the helper returned; non-zero when it was not found, its module is not loaded, the
// kernel would not start the call or the call failed. A non-zero flag is an internal error.
int CallCompilerHelper(const char* name, int flag, int ignored, dbeval32::REGISTERS* regs);

// Finalizes the value of type at address (every element of nested static arrays); non-zero when
// the helper call failed.
int Destroy(std::uint64_t address, TypeRecord* type);
// Finalizes every listed temporary of the request and empties the list.
void CleanupDebuggeeTemps();

// "@IsClass" of an object and a class: result is the answer without location, False after a
// failed call.
void EvaluateIs(const ExprValue* object, const ExprValue* cls, ExprValue* result);
// "@SafeIntfAsClass" of an interface and a class: result is the object, nil after a failed call.
void EvaluateCast2(const ExprValue* cls, const ExprValue* intf, ExprValue* result);
// "@GetMem" of size bytes of the debuggee's heap: the block, or 0 after a failed call (errStatus
// tells which).
std::uint64_t GetUserMem(std::uint64_t size);

// The interface cast of source to the interface type: nil stays nil; any other gets a pointer's bytes of the debuggee's
// heap that "@IntfCast" assigns (RCX the block, RDX the source, R8 a debuggee copy of the interface's GUID; in the x86
// build EAX, EDX, ECX),
// and result is that block (location kind 2) with its value fetched. The block is never freed.
void IntfCast(ExprValue* source, TypeRecord* interfaceType, ExprValue* result);

// Makes these the evaluator's services for temporaries.
void InstallDebuggeeTemporaryServices();
