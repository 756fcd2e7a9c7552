// Assignments the run-time library makes in the debuggee: a helper called by name with the
// destination's address in RCX, the source in RDX as its form passes it (a real in XMM1, the
// second argument's register), and in R8 and R9 what the destination or a character-array source
// needs: an interface's GUID, an AnsiString's code page, a ShortString's maximum length, an
// array's length.
#pragma once

#include <cstdint>

struct ExprValue;
struct TypeRecord;

// Assigns source to destination (which lies in debuggee memory) with the named helper. 0 after
// the helper returned; 1 when it was not found or the call failed, with source's error code 1
// when it had none.
int CallAsgProc(const char* helper, ExprValue* destination, ExprValue* source);
// The same into a fresh debuggee temporary of the destination's type, which becomes the
// destination's location.
int CallAsgProcTmp(const char* helper, ExprValue* destination, ExprValue* source);

// The character width of an array of AnsiChar (1) or WideChar (2); 0 for any other type.
std::int32_t CharArrayWidth(TypeRecord* t);
// Whether an array's index starts at 0.
bool ZeroBasedArray(TypeRecord* t);
