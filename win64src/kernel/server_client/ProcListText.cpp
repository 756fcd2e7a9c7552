// The reader of the debug server's process-list text.
#include "ProcListText.h"

namespace w64 {

namespace {

// Reads blanks and then a decimal number (with an optional minus) at text[at..size); false when
// no digit is there or the number overflows.
bool readNumber(const char* text, size_t size, size_t& at, int64_t& value) {
    while (at < size && text[at] == ' ') ++at;
    bool negative = false;
    if (at < size && text[at] == '-') {
        negative = true;
        ++at;
    }
    size_t digits = 0;
    int64_t v = 0;
    while (at < size && text[at] >= '0' && text[at] <= '9') {
        v = v * 10 + (text[at] - '0');
        if (v > INT32_MAX) return false;
        ++at;
        ++digits;
    }
    if (digits == 0) return false;
    value = negative ? -v : v;
    return true;
}

}  // namespace

std::vector<OsProcEntry> parseOsProcList(const char* text, size_t size, int32_t count) {
    std::vector<OsProcEntry> entries;
    if (!text) return entries;
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        int64_t pid = 0, len = 0;
        if (!readNumber(text, size, at, pid)) break;
        // The two numbers are separated by at least one blank.
        if (at >= size || text[at] != ' ') break;
        if (!readNumber(text, size, at, len) || len < 0) break;
        if (size_t(len) > size - at) break;
        entries.push_back({int32_t(pid), std::string(text + at, size_t(len))});
        at += size_t(len);
    }
    return entries;
}

}  // namespace w64
