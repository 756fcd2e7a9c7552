#pragma once
// The image's resource section. This build binds no resource files into its images: the section
// stays empty and the image writer gives it 512 zero bytes of file data.

#include <cstdint>

#include "host_callbacks.h"

struct ResListNode;

// Writes the resource section at the file offset for the section address; its size.
std::uint32_t WriteResources(FileHandle file, std::uint32_t rva, std::uint32_t fileOffset, ResListNode* files);
