// The check of an executable before the kernel starts it: the file is opened through its wide
// name and its headers must be those of a PE image.
#pragma once

#include <cstdio>

namespace kvn {

// Opens the file a UTF-8 path names for buffered binary reading; null when it cannot be opened.
std::FILE* openExeForScan(const char* path);

// Whether the open file is a PE image: "MZ", a relocation-table offset of at least 0x40 at 24,
// and "PE" at the offset the word at 0x3C gives.
bool scanExeHdr(const char* path, std::FILE* file);

}  // namespace kvn
