// Distinct type copies (type T = type X): the copy gets its own record, and when X came from
// another unit the copy is registered under X's name in that unit's import list, so that
// versioning and header generation can tell copies from the types they copy.
#pragma once

struct Symbol;
struct TypeRecord;

TypeRecord* NewTypeCopyTypeRecord(const TypeRecord* source);
void InitTypeCopyTypeRecord(TypeRecord* copy, const TypeRecord* source);
void AddTypeCopy(Symbol* baseTypeSymbol, TypeRecord* copy);
void CheckForCopyOfCopy(Symbol* typeSymbol, TypeRecord* copy);
int IsTypeCopy(const TypeRecord* type);

// Internal-error number (tag "SY"): no unit symbol holds the copied type.
enum : int { kSyTypeCopyNoUnit = 7730 };
