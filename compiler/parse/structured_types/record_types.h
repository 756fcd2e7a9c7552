#pragma once
// Record types: the parser of a record from the token after RECORD to its END (sections, fields,
// nested declarations, members and the variant part), the unsafe-type warning of variant records,
// and the pass that makes large const parameters of a record's own type pass by reference.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// anonymous: 1 for a record written in place. fragmentState: 0 an ordinary declaration, 2 the
// continuation of a record declared as a fragment (1 once a fresh record continues it).
TypeRecord* ParseRecordType(Symbol* typeSym, Symbol* alias, int anonymous, int fragmentState, Symbol* typeParams);

// The warning UNSAFE_TYPE with the record's name, or "<anonymous record>" for a generated one.
void ShowUnsafeTypeWarningForAnonRec(Symbol* typeSym);

// Const value parameters of methods of type (and of its nested class-like types) whose type is
// record, or a generic instance of it, and larger than 8 bytes become var parameters.
void PatchConstRecordParameter(TypeRecord* type, TypeRecord* record);

// Installs ParseRecordType as the parser of named records in type sections and of records
// written in place.
void InstallRecordTypeParsers();
