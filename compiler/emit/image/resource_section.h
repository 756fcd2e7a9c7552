#pragma once
// The image's resource section. The 64-bit build binds no resource files into its images: the
// section stays empty and the image writer gives it 512 zero bytes of file data. The x86 build has
// the resource linker lay out and write the section from the bound resource files.

#include <cstdint>

#include "host_callbacks.h"

struct ResListNode;

// Writes the resource section at the file offset for the section address; its size. The x86 build
// frees the list (the units' resource files are added to it first), the 64-bit build leaves it.
std::uint32_t WriteResources(FileHandle file, std::uint32_t rva, std::uint32_t fileOffset, ResListNode* files);
