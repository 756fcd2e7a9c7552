// Whether a path names a program the debug server can start: it exists, opens for reading, and is
// a 64-bit Windows image.
#pragma once

#include <cstdio>

#include "DbkRetVal.h"

namespace w64 {

// OK, or DbkErr_PROC_INVALID_EXEPATH when the file is missing or does not open for reading, or
// DbkErr_PROC_INVALID_EXEHDR when it is not a PE32+ image. isExe is always true here: only
// programs are checked.
DbkRetVal checkExe(const char* path, bool isExe);

// The image-kind test: the file's PE headers announce a PE32+ optional header (240 bytes).
bool isPE32PlusFile(std::FILE* f);

}  // namespace w64
