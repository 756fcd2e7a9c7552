#pragma once
// Calls and jumps to the run-time library's helpers by name, the record copy and finalization
// calls, the guard of one-time initialization and finalization code, and the index of a long
// string form into the per-form helper tables.

#include <cstdint>

struct Symbol;
struct TypeRecord;

void CallHelper(const char* name);
void CallHelperNoMark(const char* name);
void CallSysInitHelper(const char* name);
void CallVariantHelper(const char* name);
void JumpHelper(const char* name);
void CallCopyRecord(TypeRecord* type);
void CallFinalizeRecord(TypeRecord* type);
std::uint32_t VarBit(const Symbol* symbol);
// The counter is the symbol's one-time counter or, without one, the unit's initialization counter;
// direction +1 guards initialization code (runs on the first entry), below 1 finalization code.
void GenInitGuard(int direction, Symbol* symbol);
int StrFormIndex(int form);
