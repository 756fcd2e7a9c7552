#pragma once
// The unit's sections: the standard ones every unit starts with, and those the object-file
// loader adds for loaded object files. A section's index is its position in the table; the
// flags are passed on to the linker as they are.

#include <cstdint>

std::int32_t EnterObjSection(const char* name, std::uint8_t alignCode, std::uint32_t flags);
// Enters the target's standard sections and records their indexes.
void EnterStandardSections();

// The section index a writer puts a kind of data in: initialised data, read-only data (the
// x86 target keeps it with the initialised data), uninitialised data and thread variables.
std::int32_t DataSectionIndex();
std::int32_t ReadOnlySectionIndex();
std::int32_t UninitializedSectionIndex();
std::int32_t ThreadLocalSectionIndex();
