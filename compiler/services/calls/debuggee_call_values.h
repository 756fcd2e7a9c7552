// Arguments of a call into the debuggee as the words the callee finds in its registers and on its
// stack: values widened or converted to their parameter's form, addresses of values that live in
// the debuggee or copies made there, and an argument's error carried over to the call.
#pragma once

#include <cstdint>

struct ExprValue;
struct TypeRecord;

// A method pointer (procedure of object): code and data, two words.
bool IsMethodPointerType(const TypeRecord* t);
// A long string held by the evaluator, copied whole (header, characters, terminator) to the
// debuggee stack: word receives the address of its characters (0 for the empty string). 0, or
// non-zero when the stack has no room.
int CopyLongString(const TypeRecord* t, const void* held, std::uint64_t* word);

// The word an argument passed by value puts in an integer or floating position. 0, or non-zero
// when it cannot be computed (value->error tells why when the debuggee could not be read).
int ArgumentWord(ExprValue* value, std::uint64_t* word);
// The address an argument passed by address puts in its position: its debuggee address, or that
// of a copy on the debuggee stack. 0, or non-zero when no address can be given.
int ArgumentAddress(ExprValue* value, std::uint64_t* address);

// Writes value as stack words below offset in the area (16 bytes for a method pointer, else one
// word) and answers the new offset; a value that cannot be passed leaves the offset as it was
// (value->error tells why when the debuggee could not be read).
std::int32_t PushValue(ExprValue* value, std::uint8_t* area, std::int32_t offset, bool downward);
// Writes value's address (or that of a copy on the debuggee stack) as one stack word; the offset
// stays as it was when there is none.
std::int32_t PushAddress(ExprValue* value, std::uint8_t* area, std::int32_t offset, bool downward);

// An argument's error becomes the call's: the failure flag set, the code or-ed into result's and
// both message words copied.
void SetError(const ExprValue* argument, int* failed, ExprValue* result);
