// Values of an evaluation that must live in the debuggee: temporaries on the debuggee stack below
// the request's stack mark, copies made for calls, and the address operator's operand.
#pragma once

#include <cstdint>

struct ExprValue;
struct TypeRecord;

// A temporary whose type needs finalization, listed in the process state until the request ends.
struct DebuggeeTemp {
    DebuggeeTemp* next;
    TypeRecord* type;
    std::uint64_t address;
    std::int32_t size;
};

// Makes value a zeroed debuggee temporary of its type (location kind 2); managed ones are listed
// for finalization. Answers 0, or 1 when the debuggee stack could not be reserved or written.
int ReserveTemp(ExprValue* value);
// Copies length bytes to the debuggee stack; the copy's address, or 0 when it could not be made.
std::uint64_t CopyToUserStack(const void* bytes, std::int32_t length);
// result = the address of value as a Pointer, without location; error 1 when value has none.
void EvaluateTakeAddress(ExprValue* value, ExprValue* result);
