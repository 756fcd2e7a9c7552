#pragma once
// Types kept beyond the expression that made them: a type record that lives in no unit's zone is
// copied into the current unit's zone.

struct TypeRecord;

// The type itself when it lives in a unit's zone (the current unit's or another's, both kept as
// long as their unit) or is the error type; otherwise its copy in the current unit's zone.
TypeRecord* MakePermanentTypeIfNot(TypeRecord* type);
// A copy of the type record in the current unit's zone.
TypeRecord* CloneType(const TypeRecord* type);
