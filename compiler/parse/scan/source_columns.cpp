// Columns of source positions. The current token caches the column of its start, so positions
// inside the token need no search back for the line start.

#include "source_columns.h"

#include "line_correspondence.h"
#include "scanner_state.h"
#include "source_reader.h"

std::int32_t ScanCol(const char* p) {
    if (token.column >= 0 && token.start && p >= token.start && p <= scannerState.cur)
        return token.column + static_cast<std::int32_t>(p - token.start);
    const char* start = LineStartOf(p);
    return start ? static_cast<std::int32_t>(p - start) : 0;
}

std::int32_t ScanLineCol(const char* p) {
    auto column = static_cast<std::uint32_t>(ScanCol(p));
    auto line = static_cast<std::uint32_t>(CurrentSourceLine()) & 0xFFFFu;
    return static_cast<std::int32_t>((column << 16) + line);
}

void GetScanLine(const char* p, char* out) {
    out[0] = 0;
    const char* start = LineStartOf(p);
    if (!start) return;
    // Never past the end of the window that holds the line.
    std::int32_t n = kScanLineSize - 1;
    auto rest = static_cast<std::int32_t>(scannerState.limit - start);
    if (n > rest) n = rest;
    std::int32_t i = 0;
    for (; i < n && start[i] != '\r' && start[i] != '\n'; ++i) out[i] = start[i];
    out[i] = 0;
}
