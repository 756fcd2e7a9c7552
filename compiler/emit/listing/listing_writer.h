#pragma once
// The buffered writer of listing files: formatted text with every line end written as CR LF,
// collected in 16 KB blocks from the heap zone.

#include <cstdint>

#include "host_callbacks.h"

struct ListingWriter {
    FileHandle stream;
    char* start;  // the output buffer
    char* fill;
    char* end;
};
constexpr std::int32_t kListingBufferSize = 16384;

void FBInit(ListingWriter* writer, FileHandle stream);
// The text's length before its line ends were widened.
std::int32_t FBPrintf(ListingWriter* writer, const char* format, ...);
void FBFlush(ListingWriter* writer);
