// Listing text into the buffer, the buffer to the file.

#include "listing_writer.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "compiler_files.h"
#include "memory.h"

// Formats text, turns line feeds into CR LF in a heap zone buffer and writes that buffer to the
// stream when it is nearly full. FBInit must run first, and a final FBFlush is needed, since
// FBPrintf can leave text behind in the buffer.
void FBInit(ListingWriter* writer, FileHandle stream) {
    writer->stream = stream;
    writer->start = static_cast<char*>(HZAlloc(heapZone, kListingBufferSize));
    writer->fill = writer->start;
    writer->end = writer->start + kListingBufferSize;
}

void FBFlush(ListingWriter* writer) {
    auto n = static_cast<std::int32_t>(writer->fill - writer->start);
    if (n > 0) FileWrite(writer->stream, writer->start, n);
    writer->fill = writer->start;
}

std::int32_t FBPrintf(ListingWriter* writer, const char* format, ...) {
    char first[1024];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The first vsnprintf uses up args; a second pass needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(first, sizeof first, format, args);
    va_end(args);
    std::vector<char> longer;
    const char* text = first;
    // n excludes the terminator: 1023 characters fit in the local array, 1024 need the second
    // pass.
    if (n >= static_cast<int>(sizeof first)) {
        longer.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(longer.data(), longer.size(), format, again);
        text = longer.data();
    }
    va_end(again);
    if (n < 0) return 0;
    for (int i = 0; i < n; ++i) {
        // A line end takes two bytes: the buffer is flushed while fewer than two remain.
        if (writer->end - writer->fill < 2) FBFlush(writer);
        if (text[i] == '\n') *writer->fill++ = '\r';
        *writer->fill++ = text[i];
    }
    if (writer->end - writer->fill < 2) FBFlush(writer);
    return n;
}
