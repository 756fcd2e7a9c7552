// The reader of the debug server's process-list text: entries of a "%5d %5d" header (process id,
// path length) followed directly by the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace w64 {

struct OsProcEntry {
    int32_t pid;
    std::string path;
};

// Reads at most count entries from the first size bytes of text (which need not be terminated).
// A header holds two numbers, each after optional blanks; a number may be wider than five digits
// (a process id of 100000 or more), so the header is read number by number rather than by its
// usual width. Reading stops at the first entry whose header or path does not fit in the text.
std::vector<OsProcEntry> parseOsProcList(const char* text, size_t size, int32_t count);

}  // namespace w64
