#pragma once
// The procedure type code insight shows for a standard routine: one pseudo-parameter per piece
// of the routine's argument text, so that "var X: Ordinal; [ N: Integer]" lists as the two
// parameters "var X: Ordinal" and "[ N: Integer]".

struct Symbol;
struct TypeRecord;

// The type of the routine, made once and kept until a routine of another id is asked for (then
// it is freed); its result and its parameters' types are voidType.
TypeRecord* GetStdProcType(const Symbol* routine);

// The untyped type record the procedure types use.
extern TypeRecord voidType;
