// Routine types of method accessors copied into a property's declaring type.
#pragma once

struct TypeRecord;

// A copy of an accessor's routine type with the generic replacements that hold between the
// declaring type and the accessor's owner among its ancestors; null when none applies (the
// caller then copies the record as it is).
TypeRecord* CloneAccessorType(TypeRecord* routineType, TypeRecord* declaringType);
// Installs the copy into the property services.
void InstallAccessorTypeClones();
