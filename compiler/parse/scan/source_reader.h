#pragma once
// Source readers: a disk file in the source code page or UTF-8, a UTF-16 file of either byte
// order converted to UTF-8 as it is read, or an in-memory string. They hand the scanner windows
// of complete lines, keep the byte offset of every position, count lines and report progress.

#include <cstdint>

#include "compiler_files.h"

constexpr std::int32_t kReadChunkSize = 4096;
constexpr std::int32_t kLineBufferSize = 1024;

struct SourceReader;
using ReaderRoutine = void (*)(SourceReader* reader);
// Reads up to count bytes of UTF-16 in host byte order; 0 at the end, negative on failure.
using UnitReadRoutine = std::int32_t (*)(FileHandle h, void* buffer, std::int32_t count);

enum class ReaderKind : std::uint8_t { kDisk, kUtf16, kString };

struct SourceReader {
    std::uint8_t lineBufferInUse;
    // The line that straddles two chunks. It starts at kLineBufferSize bytes and grows with the
    // line, so that whether a line is accepted never depends on where the chunks fall.
    char* lineBuffer;
    std::int32_t lineBufferCapacity;
    char* chunkStart;
    char* readPos;
    std::int32_t readLeft;
    std::int32_t fileOffset;
    ReaderRoutine getPiece;
    ReaderRoutine dispose;
    union {
        FileHandle file;        // disk reader
        SourceReader* wrapped;  // UTF-16 reader
        const char* text;       // string reader
    } handle;
    ReaderKind kind;
    bool endReached;           // the last window, ending in the NUL at the limit, has been handed out
    std::int32_t chunkOffset;  // offset of chunkStart in the (converted) text
    std::int32_t chunkLength;
    // Disk reader: the chunk. UTF-16 reader: its UTF-8 output. String reader: unused.
    char* readBuffer;
    std::int32_t readBufferCapacity;
    std::int32_t textLength;    // string reader
    UnitReadRoutine readUnits;  // UTF-16 reader
    bool lineMode;              // UTF-16 reader: converting one line per piece
    char* pendingUnits;         // UTF-16 reader in line mode: the piece not yet converted
    std::int32_t pendingLength;
};

SourceReader* OpenSource(const char* fileName);
SourceReader* OpenString(const char* text);
void StartScanner(SourceReader* reader, const char* fileName);
char* NextSrcPiece();
char* HandleEol(char* p);

const char* FindEndOfLineForward(const char* p, std::int32_t n);
const char* FindEndOfLineBackward(const char* p, std::int32_t n);
void MemCpy(void* dst, const void* src, std::int32_t n);

// Offset in the source text of a position in the current window.
std::int32_t SourceOffset(const char* p);
// True when p is the NUL that ends the source: the limit of the last window.
bool AtEndOfSource(const char* p);
// Start of the line that holds p: in the part of the chunk handed out so far, or in the line
// buffer; null without a reader or for a position in neither.
const char* LineStartOf(const char* p);
// Frees the current reader (and every outer one is the include layer's business).
void DisposeReader(SourceReader* reader);

// Reads UTF-16 big-endian data as host-order units: an even number of bytes per read, an odd
// byte at the end pushed back.
std::int32_t FileRead_UCS2BE(FileHandle h, void* buffer, std::int32_t count);
