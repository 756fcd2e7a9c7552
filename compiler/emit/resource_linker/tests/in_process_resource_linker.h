#pragma once
// The compiler's resource linker linked into the test programs: a loader that finds it under its
// library's name and loads nothing else is in place from the program's start, so that every link a
// test makes binds its resources through the real calls.

#include "outside_libraries.h"

extern const OutsideLibraryLoader inProcessResourceLinker;
// Its entry point of that name, or null.
void* InProcessResourceLinkerEntry(const char* name);
