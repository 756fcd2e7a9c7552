#pragma once
// The unit's shared records of anonymous types: every structurally equal anonymous type met while
// instantiating (an anonymous set of 0..31, an array of ten Integers) becomes one record per unit,
// so that instances do not multiply records and identity holds by record equality. Standard type
// records and anonymous reals stand for the System unit's type of their name instead.

#include <cstdint>

struct TypeRecord;

// The structural hash of an anonymous type: what FindCommonAnonymousType compares, folded into
// unsigned 32 bits starting from form * 3.
std::uint32_t HashCommonAnonymousType(const TypeRecord* type);
// The record the current unit shares for an anonymous type, or null. lookingUpSource is non-zero
// for a type about to be cloned or imported: pointer and array types are then never matched,
// since their targets and elements may still have to be brought into the unit.
TypeRecord* FindCommonAnonymousType(TypeRecord* type, int lookingUpSource);
// Makes a type the newest common anonymous type of the current unit.
void EnterCommonAnonymousType(TypeRecord* type);

// Internal-error numbers (tag "G").
enum : int { kGStdTypeInsideRecord = 2473 };
