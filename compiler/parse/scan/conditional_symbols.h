#pragma once
// Conditional symbols: the case-insensitive list that $DEFINE, $UNDEF, the define option and the
// predefined target symbols fill, and that $IFDEF and Defined() consult.

// 1 when name is defined.
int DefinedCondSymbol(const char* name);
// Defines name; nothing when it is already defined.
void DefineCondSymbol(const char* name);
// Removes the first definition of name; nothing when it is not defined.
void UndefCondSymbol(const char* name);
// Defines every run of identifier characters in text (at most 256 characters each).
void EnterDefines(const char* text);
void FreeDefines();
// Empties the list and defines the target's symbols and those the options imply.
void InitDefines();
void DefineCPUSymbol();
