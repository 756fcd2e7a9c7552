#include "resource_section.h"

std::uint32_t WriteResources(FileHandle, std::uint32_t, std::uint32_t, ResListNode*) { return 0; }
