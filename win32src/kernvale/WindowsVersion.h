// Which Windows the root kernel runs on: some routes differ by the system's version.
#pragma once

#include <windows.h>

// Whether the system is of the NT platform with the given minor version and the given major version
// (or, when majorAtLeast, a later one).
bool isNtVersion(DWORD major, DWORD minor, bool majorAtLeast);
