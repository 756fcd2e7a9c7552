#pragma once
// Whether a unit's identifier fits the name of the file it was found in, allowing for the
// default namespace and the unit scope names.

// 1 when fileName is the unit name, or it under the default namespace or a unit scope name.
int CheckUnitName(const char* unitName, const char* fileName);
// Reports E1038 when the unit identifier does not match the file's name.
void CheckUnitNameCase(const char* filePath, const char* unitName);
// 1 when name equals first or second, exactly or without regard to case.
int IsUnitNameOK(const char* name, const char* first, const char* second);
