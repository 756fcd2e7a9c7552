// Source readers (disk, UTF-16, string), the byte-order mark, and the windows of complete lines
// the scanner works in.

#include "source_reader.h"

#include <cstring>

#include "code_insight.h"
#include "code_pages.h"
#include "compile_progress.h"
#include "diagnostics.h"
#include "file_names.h"
#include "memory.h"
#include "options.h"
#include "scanner_code_pages.h"
#include "scanner_messages.h"
#include "scanner_state.h"
#include "string_buffers.h"

namespace {

// Every buffer keeps one spare byte past its capacity: the code-insight marker may be planted
// at a window's limit, which can be the end of a full chunk.
char* NewBuffer(std::int32_t capacity) { return static_cast<char*>(MemAlloc(static_cast<std::size_t>(capacity) + 1)); }

// The capacity at least doubles, or jumps straight to needed: from 1023, a need of 1500 gives 2046
// and a need of 5000 gives 5000. The block can move, so the caller must store the result and drop
// older pointers into it.
char* GrowBuffer(char* buffer, std::int32_t* capacity, std::int32_t needed) {
    if (needed <= *capacity) return buffer;
    std::int32_t size = *capacity * 2;
    if (size < needed) size = needed;
    *capacity = size;
    return static_cast<char*>(MemRealloc(buffer, static_cast<std::size_t>(size) + 1));
}

SourceReader* NewReader(ReaderKind kind) {
    auto* r = static_cast<SourceReader*>(MemAlloc(sizeof(SourceReader)));
    std::memset(r, 0, sizeof *r);
    r->kind = kind;
    r->lineBufferCapacity = kLineBufferSize - 1;
    r->lineBuffer = NewBuffer(r->lineBufferCapacity);
    r->lineBuffer[0] = 0;
    return r;
}

void FreeReader(SourceReader* r) {
    MemFree(r->lineBuffer);
    if (r->readBuffer) MemFree(r->readBuffer);
    MemFree(r);
}

// ---- disk reader --------------------------------------------------------------------------

void GetDiskPiece(SourceReader* r) {
    std::int32_t n = FileRead(r->handle.file, r->readBuffer, r->readBufferCapacity);
    r->chunkStart = r->readPos = r->readBuffer;
    // A failed read counts as no bytes, which NextSrcPiece takes for the end of the source.
    r->readLeft = n == -1 ? 0 : n;
}

void DisposeDisk(SourceReader* r) {
    FileClose(r->handle.file);
    FreeReader(r);
}

SourceReader* NewDiskReader(FileHandle h) {
    SourceReader* r = NewReader(ReaderKind::kDisk);
    r->handle.file = h;
    r->readBufferCapacity = kReadChunkSize;
    r->readBuffer = NewBuffer(kReadChunkSize);
    r->getPiece = GetDiskPiece;
    r->dispose = DisposeDisk;
    return r;
}

// ---- string reader ------------------------------------------------------------------------

void GetStrPiece(SourceReader* r) {
    // The whole string is one piece that points into the caller's text without copying, so that
    // text must outlive the reader. The second call finds textLength 0 and so reports the end.
    r->chunkStart = r->readPos = const_cast<char*>(r->handle.text);
    r->readLeft = r->textLength;
    r->handle.text += r->textLength;
    r->textLength = 0;
}

void DisposeString(SourceReader* r) { FreeReader(r); }

// ---- UTF-16 reader ------------------------------------------------------------------------

bool IsLineEndUnit(const char* unit) {
    char16_t u;
    std::memcpy(&u, unit, 2);
    return u == u'\r' || u == u'\n';
}

// Index in bytes of the last CR or LF unit among n bytes, or -1.
std::int32_t LastLineEndUnit(const char* p, std::int32_t n) {
    for (std::int32_t i = (n & ~1) - 2; i >= 0; i -= 2)
        if (IsLineEndUnit(p + i)) return i;
    return -1;
}

// Converts a piece of UTF-16 into the wrapper's buffer; false when it needs more room than the
// buffer has. A piece that does not convert at all is fatal.
bool ConvertUnits(SourceReader* w, const char* units, std::int32_t bytes, bool mayGrow) {
    std::int32_t count = bytes / 2;
    w->chunkStart = w->readPos = w->readBuffer;
    w->readLeft = 0;
    if (count == 0) return true;
    const auto* text = reinterpret_cast<const char16_t*>(units);
    int needed = CpFromWide(kCpUtf8, text, count, nullptr, 0);
    if (needed <= 0) Fatal(kMsgLineTooLong);
    if (needed > w->readBufferCapacity) {
        if (!mayGrow) return false;
        w->readBuffer = GrowBuffer(w->readBuffer, &w->readBufferCapacity, needed);
        w->chunkStart = w->readPos = w->readBuffer;
    }
    int written = CpFromWide(kCpUtf8, text, count, w->readBuffer, w->readBufferCapacity);
    if (written <= 0) Fatal(kMsgLineTooLong);
    w->readLeft = written;
    return true;
}

// In line mode each piece is one line of the pending units, up to and including its line end.
void ConvertNextLine(SourceReader* w) {
    // A CR LF pair is cut here, since the CR already ends the line and the LF becomes a piece of
    // its own. HandleEol joins them again when it fetches the next window after a CR.
    std::int32_t n = 0;
    while (n < w->pendingLength) {
        bool end = IsLineEndUnit(w->pendingUnits + n);
        n += 2;
        if (end) break;
    }
    // A single line longer than the buffer gets a larger buffer rather than an error.
    ConvertUnits(w, w->pendingUnits, n, true);
    w->pendingUnits += n;
    w->pendingLength -= n;
    if (w->pendingLength <= 0) w->lineMode = false;
}

// Reads UTF-16 behind the leftover of the last call and converts up to, but not including, the
// last line end found; that line end and what follows wait as the new leftover. For "ab" CR LF
// "cd" CR LF "ef", 20 bytes, the last LF is at 14 and the cut moves back to the CR at 12, so 12
// bytes are converted and 8 kept.
void GetDiskPiece_Unicode(SourceReader* w) {
    if (w->lineMode) {
        ConvertNextLine(w);
        return;
    }
    SourceReader* d = w->handle.wrapped;
    std::int32_t leftover = d->readLeft > 0 ? d->readLeft : 0;
    if (leftover && d->readPos != d->readBuffer)
        std::memmove(d->readBuffer, d->readPos, static_cast<std::size_t>(leftover));
    std::int32_t total = leftover;
    std::int32_t pieceEnd = -1;
    bool atEnd = false;
    for (;;) {
        if (d->readBufferCapacity - total < 2)
            d->readBuffer = GrowBuffer(d->readBuffer, &d->readBufferCapacity, d->readBufferCapacity * 2);
        std::int32_t room = (d->readBufferCapacity - total) & ~1;
        std::int32_t n = d->readUnits(d->handle.file, d->readBuffer + total, room);
        if (n <= 0) {
            atEnd = true;
            break;
        }
        total += n;
        std::int32_t last = LastLineEndUnit(d->readBuffer, total);
        // A line end at 0 is not accepted: the piece before it would be empty, and an empty piece
        // means the end of the source.
        if (last > 0) {
            // Keep a CR LF pair together in the leftover.
            if (last >= 2) {
                char16_t u, before;
                std::memcpy(&u, d->readBuffer + last, 2);
                std::memcpy(&before, d->readBuffer + last - 2, 2);
                if (u == u'\n' && before == u'\r') last -= 2;
            }
            if (last > 0) {
                pieceEnd = last;
                break;
            }
        }
        // No line end after the start: the line is longer than the buffer; read more of it.
    }
    if (atEnd) pieceEnd = total & ~1;
    d->readPos = d->readBuffer + pieceEnd;
    d->readLeft = total - pieceEnd;
    if (atEnd) d->readLeft = 0;
    // One unit can take three bytes of UTF-8, so 4096 bytes of UTF-16, or 2048 units, may need
    // 6144 bytes and not fit the wrapper's buffer. The piece is then handed out line by line.
    if (!ConvertUnits(w, d->readBuffer, pieceEnd, false)) {
        w->lineMode = true;
        w->pendingUnits = d->readBuffer;
        w->pendingLength = pieceEnd;
        ConvertNextLine(w);
    }
}

void DisposeUnicode(SourceReader* w) {
    DisposeDisk(w->handle.wrapped);
    FreeReader(w);
}

// The wrapper takes over the disk reader and its file. The chunk StartScanner read to look at the
// mark is thrown away and reading restarts at byte 2, behind the mark. The code page is UTF-8
// because that is what the wrapper delivers.
SourceReader* NewDiskSrc_UnicodeBase(SourceReader* disk, UnitReadRoutine readUnits) {
    SourceReader* w = NewReader(ReaderKind::kUtf16);
    w->handle.wrapped = disk;
    w->readBufferCapacity = kReadChunkSize;
    w->readBuffer = NewBuffer(kReadChunkSize);
    w->readUnits = readUnits;
    w->getPiece = GetDiskPiece_Unicode;
    w->dispose = DisposeUnicode;
    disk->readUnits = readUnits;
    disk->readPos = disk->chunkStart = disk->readBuffer;
    disk->readLeft = 0;
    FileSeek(disk->handle.file, 2, 0);
    disk->fileOffset = 2;
    SetScannerCodePage(kCpUtf8);
    return w;
}

SourceReader* NewDiskSrc_UCS2LE(SourceReader* disk) { return NewDiskSrc_UnicodeBase(disk, FileRead); }
SourceReader* NewDiskSrc_UCS2BE(SourceReader* disk) { return NewDiskSrc_UnicodeBase(disk, FileRead_UCS2BE); }

// ---- windows ------------------------------------------------------------------------------

void FetchPiece(SourceReader* r) {
    // The old chunk's length is added before getPiece replaces it, which keeps chunkOffset the
    // offset of chunkStart. After a 3-byte mark, 3 + 4093 gives 4096 for the second chunk.
    r->chunkOffset += r->chunkLength;
    r->getPiece(r);
    r->chunkLength = r->readLeft > 0 ? r->readLeft : 0;
}

void AppendToLine(SourceReader* r, std::int32_t* length, const char* p, std::int32_t n) {
    if (n <= 0) return;
    // The extra byte is for the NUL that LineWindow writes at the length. Growing can move the
    // line buffer, so pointers into an earlier line window may not survive this call.
    r->lineBuffer = GrowBuffer(r->lineBuffer, &r->lineBufferCapacity, *length + n + 1);
    std::memcpy(r->lineBuffer + *length, p, static_cast<std::size_t>(n));
    *length += n;
}

char* LineWindow(SourceReader* r, std::int32_t length) {
    r->lineBuffer[length] = 0;
    r->lineBufferInUse = 1;
    scannerState.limit = r->lineBuffer + length;
    return r->lineBuffer;
}

// Columns are 1-based and 0 means unknown. endCol is one past the token's last byte: a token that
// starts 4 bytes into its line, with cur at 7, gives 5 and 8.
void ScannerLoc(SourceLoc* loc) {
    loc->fileName = scannerState.fileName;
    loc->line = scannerState.line;
    loc->startCol = loc->endCol = 0;
    SourceReader* r = scannerState.reader;
    if (!r || !token.start) return;
    // A token that began in an earlier window (a comment running over lines) has no column here.
    const char* first = r->lineBufferInUse ? r->lineBuffer : r->chunkStart;
    if (token.start < first || token.start > scannerState.limit) return;
    const char* start = LineStartOf(token.start);
    if (!start) return;
    loc->startCol = static_cast<std::int32_t>(token.start - start) + 1;
    loc->endCol = loc->startCol;
    if (scannerState.cur >= token.start && scannerState.cur <= scannerState.limit)
        loc->endCol = static_cast<std::int32_t>(scannerState.cur - start) + 1;
}

[[noreturn]] void RefuseUcs4(SourceReader* reader) {
    reader->dispose(reader);
    Fatal(kMsgUcs4NotSupported);
}

std::int32_t ScannerLineDelta() { return scannerState.srcLineBase - scannerState.lineAtBase; }

}  // namespace

std::int32_t FileRead_UCS2BE(FileHandle h, void* buffer, std::int32_t count) {
    std::int32_t n = FileRead(h, buffer, count & ~1);
    if (n <= 0) return n;
    if (n & 1) {
        // Gives the half unit back so that the next read starts on a whole one. A lone last byte
        // thus yields 0, the end.
        FileSeek(h, -1, 1);
        --n;
    }
    auto* b = static_cast<unsigned char*>(buffer);
    for (std::int32_t i = 0; i < n; i += 2) {
        unsigned char t = b[i];
        b[i] = b[i + 1];
        b[i + 1] = t;
    }
    return n;
}

SourceReader* OpenSource(const char* fileName) {
    FileHandle h = FileOpen(fileName);
    if (h == kInvalidFileHandle) Fatal(kMsgFileNotFound, fileName);
    SourceReader* r = NewDiskReader(h);
    StartScanner(r, fileName);
    // StartScanner may have wrapped r in a UTF-16 reader, and disposing that one also disposes r;
    // so the reader in use is returned, not r.
    return scannerState.reader;
}

SourceReader* OpenString(const char* text) {
    SourceReader* r = NewReader(ReaderKind::kString);
    r->handle.text = text;
    r->textLength = static_cast<std::int32_t>(std::strlen(text));
    r->getPiece = GetStrPiece;
    r->dispose = DisposeString;
    StartScanner(r, nullptr);
    return r;
}

// Makes reader the current source and hands out its first window. The reader, position and outer
// link in scannerState are overwritten, so an outer source survives only if its state was saved
// before the call.
void StartScanner(SourceReader* reader, const char* fileName) {
    reader->fileOffset = 0;
    reader->chunkOffset = reader->chunkLength = 0;
    reader->lineBufferInUse = 1;
    reader->endReached = false;
    FetchPiece(reader);
    if (reader->kind == ReaderKind::kDisk && reader->readLeft > 0) {
        const auto* b = reinterpret_cast<const unsigned char*>(reader->readPos);
        std::int32_t n = reader->readLeft;
        std::uint32_t cp = defaultScannerCodePage;
        if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
            RefuseUcs4(reader);
        } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            // chunkStart moves past the mark and the offsets start at 3, so SourceOffset still
            // counts from the first byte of the file.
            reader->chunkStart += 3;
            reader->readPos += 3;
            reader->readLeft -= 3;
            reader->chunkOffset = 3;
            reader->chunkLength -= 3;
            reader->fileOffset = 3;
            cp = kCpUtf8;
        } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
            // The wrapper's kind is not kDisk, so the nested call does not look for a mark again.
            // It does all the remaining setup, hence the return.
            StartScanner(NewDiskSrc_UCS2BE(reader), fileName);
            return;
        } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
            // The UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 one, so the two
            // bytes after it decide.
            if (n >= 4 && b[2] == 0 && b[3] == 0) RefuseUcs4(reader);
            StartScanner(NewDiskSrc_UCS2LE(reader), fileName);
            return;
        }
        SetScannerCodePage(cp);
    } else if (reader->kind == ReaderKind::kDisk) {
        SetScannerCodePage(defaultScannerCodePage);
    }
    if (fileName && fileName[0])
        FnAbs(fileName, scannerState.fileName);
    else
        scannerState.fileName[0] = 0;
    scannerState.line = 1;
    scannerState.srcLineBase = scannerState.lineAtBase = 1;
    scannerState.limit = reader->lineBuffer;
    scannerState.reader = reader;
    scannerState.breakNesting = 0;
    scannerState.outer = nullptr;
    scannerState.pushedBack = nullptr;
    token.start = nullptr;
    msgSourceHooks.currentLoc = ScannerLoc;
    msgSourceHooks.lineDelta = ScannerLineDelta;
    scannerState.cur = NextSrcPiece();
    if (tamblorFileName[0] && std::strcmp(tamblorFileName, scannerState.fileName) == 0) {
        scannerState.insightLine = tamblorLine;
        // HandleEol checks for the insight line just after counting up, so the first window gets
        // its check here.
        CheckTamblor(scannerState.cur);
    } else {
        scannerState.insightLine = 0;
    }
}

// Windows alternate between whole lines inside a chunk and the line buffer with a line that
// crosses chunks. Chunks "a LF b LF c" and "d LF e LF" give "a LF b LF" in place, "cd LF" in the
// line buffer, then "e LF" in place. The caller must be done with the old window, because its
// buffer can be overwritten.
char* NextSrcPiece() {
    SourceReader* r = scannerState.reader;
    if (r->lineBufferInUse && r->readLeft > 0) {
        const char* q = FindEndOfLineBackward(r->readPos, r->readLeft);
        if (q) {
            char* start = r->readPos;
            char* after = const_cast<char*>(q) + 1;
            r->readLeft -= static_cast<std::int32_t>(after - start);
            r->readPos = after;
            r->lineBufferInUse = 0;
            // The offset belongs to chunkStart, not to start, because SourceOffset subtracts
            // chunkStart.
            r->fileOffset = r->chunkOffset;
            scannerState.limit = after;
            return start;
        }
    }
    std::int32_t rest = r->readLeft > 0 ? r->readLeft : 0;
    // With bytes left over, the line starts at readPos: a chunk at 4096 of length 4096 with 100
    // left gives 8092. With none, it starts where the next chunk will, at 8192.
    r->fileOffset = r->chunkOffset + static_cast<std::int32_t>(rest ? r->readPos - r->chunkStart : r->chunkLength);
    std::int32_t length = 0;
    AppendToLine(r, &length, r->readPos, rest);
    r->readLeft = 0;
    for (;;) {
        FetchPiece(r);
        if (r->readLeft <= 0) {
            r->readLeft = 0;
            r->endReached = true;
            // The last window holds an unterminated last line or nothing, and its NUL is the end
            // marker AtEndOfSource tests for.
            return LineWindow(r, length);
        }
        const char* q = FindEndOfLineForward(r->readPos, r->readLeft);
        if (q) {
            if (*q == '\r' && q + 1 < r->readPos + r->readLeft && q[1] == '\n') ++q;
            auto n = static_cast<std::int32_t>(q + 1 - r->readPos);
            AppendToLine(r, &length, r->readPos, n);
            r->readPos += n;
            r->readLeft -= n;
            return LineWindow(r, length);
        }
        AppendToLine(r, &length, r->readPos, r->readLeft);
        r->readPos += r->readLeft;
        r->readLeft = 0;
    }
}

// p is just past a CR or LF. Steps over the LF of a CR LF pair, so the pair counts as one line,
// and returns where the next line starts. That may be in another window, so the caller must go on
// from the result.
char* HandleEol(char* p) {
    SourceReader* r = scannerState.reader;
    if (p[-1] == '\r') {
        if (p == scannerState.limit && !r->endReached) p = NextSrcPiece();
        if (p < scannerState.limit && *p == '\n') ++p;
    }
    if (p == scannerState.limit && !r->endReached) p = NextSrcPiece();
    if ((scannerState.line & 0x1FF) == 0x1FF) UICompProgress();
    ++scannerState.line;
    if (scannerState.insightLine != 0 && scannerState.line == scannerState.insightLine) CheckTamblor(p);
    return p;
}

const char* FindEndOfLineForward(const char* p, std::int32_t n) {
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        // A byte equal to CR or LF turns into a zero byte under the XOR; find zero bytes.
        std::uint64_t cr = w ^ 0x0D0D0D0D0D0D0D0DULL, lf = w ^ 0x0A0A0A0A0A0A0A0AULL;
        // The result is nonzero exactly when some byte is zero, but a borrow can also mark bytes
        // above it. It therefore just stops the fast loop, and the byte loop finds the place.
        auto zero = [](std::uint64_t v) { return (v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL; };
        if (zero(cr) | zero(lf)) break;
        p += 8;
        n -= 8;
    }
    for (; n > 0; --n, ++p)
        if (*p == '\r' || *p == '\n') return p;
    return nullptr;
}

// Tests eight bytes at a time from the end. Of a CR LF pair it finds the LF, so a window cut after
// it keeps the pair whole.
const char* FindEndOfLineBackward(const char* p, std::int32_t n) {
    const char* q = p + n;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, q - 8, 8);
        std::uint64_t cr = w ^ 0x0D0D0D0D0D0D0D0DULL, lf = w ^ 0x0A0A0A0A0A0A0A0AULL;
        auto zero = [](std::uint64_t v) { return (v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL; };
        if (zero(cr) | zero(lf)) break;
        q -= 8;
        n -= 8;
    }
    for (; n > 0; --n) {
        --q;
        if (*q == '\r' || *q == '\n') return q;
    }
    return nullptr;
}

void MemCpy(void* dst, const void* src, std::int32_t n) {
    if (n > 0) std::memcpy(dst, src, static_cast<std::size_t>(n));
}

// Needs a reader and a p in the current window, since fileOffset belongs to that window's buffer
// alone.
std::int32_t SourceOffset(const char* p) {
    SourceReader* r = scannerState.reader;
    if (r->lineBufferInUse) return r->fileOffset + static_cast<std::int32_t>(p - r->lineBuffer);
    return r->fileOffset + static_cast<std::int32_t>(p - r->chunkStart);
}

// A NUL before the limit is ordinary source text, so callers must test the position and not just
// the byte.
bool AtEndOfSource(const char* p) {
    // Without a reader the source has ended already (a directive read up to its end): the window
    // is the one-byte end marker.
    return p >= scannerState.limit && (!scannerState.reader || scannerState.reader->endReached);
}

const char* LineStartOf(const char* p) {
    SourceReader* r = scannerState.reader;
    if (!r || !p) return nullptr;
    if (r->chunkStart && p >= r->chunkStart && p <= r->readPos) {
        const char* q = FindEndOfLineBackward(r->chunkStart, static_cast<std::int32_t>(p - r->chunkStart));
        return q ? q + 1 : r->chunkStart;
    }
    // The line buffer holds one line; it grows with a long line, so all of it counts.
    if (p >= r->lineBuffer && p <= r->lineBuffer + r->lineBufferCapacity) return r->lineBuffer;
    return nullptr;
}

void DisposeReader(SourceReader* reader) {
    if (reader) reader->dispose(reader);
}
