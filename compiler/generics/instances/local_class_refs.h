#pragma once
// The current unit's copies of class-reference types of generics: a class-reference type that
// serves as the origin of instances (the VMT type of a generic class) is taken from another unit
// at most once per unit, so that every instance of the unit names the same origin.

struct TypeRecord;

TypeRecord* MakeLocalClassRefType(TypeRecord* classRef);
