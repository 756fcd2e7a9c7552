#pragma once
// The output file's extension that follows from the kind of the main file: a package, a library
// or a program.

#include <cstdint>

// ".vkp" for a package (the package-start token), ".dll" for a library, ".exe" otherwise.
const char* GetDefaultExt(std::uint8_t fileKind);
// The kind's extension becomes the output extension unless one was given explicitly (-TX).
void SetupFilenameDefaults(std::uint8_t fileKind);
