// Looking up a loaded library's export by name and the library's file path.
#pragma once

#include <cstddef>

#include "ComPlatform.h"

// The export's address, or null.
void* moduleExport(DbkHMODULE module, const char* name);
// The module's file path, "" when unknown.
void moduleFilePath(DbkHMODULE module, char* buf, size_t size);
