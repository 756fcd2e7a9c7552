// Byte offsets in the source file and seeking back to them.

#include "source_offsets.h"

#include "compiler_files.h"
#include "diagnostics.h"
#include "line_correspondence.h"
#include "scanner_messages.h"
#include "scanner_state.h"
#include "source_reader.h"

std::int32_t ScannerPos() {
    GenLineStretch();
    if (!scannerState.reader) return 0;
    return SourceOffset(token.start);
}

void ScannerSeek(std::int32_t offset, std::int32_t sourceLine, std::int32_t line) {
    SourceReader* r = scannerState.reader;
    // A UTF-16 source counts offsets in its converted text and a string has no file.
    if (!r || r->kind != ReaderKind::kDisk) InternalError("S", kScanSeekNotDisk);
    FileSeek(r->handle.file, offset, 0);
    r->fileOffset = offset;
    r->chunkOffset = offset;
    r->chunkLength = 0;
    r->readLeft = 0;
    r->readPos = r->chunkStart;
    r->endReached = false;
    // Line mode: the first window is gathered in the line buffer, so a line that the offset
    // cuts is still whole.
    r->lineBufferInUse = 1;
    scannerState.limit = r->lineBuffer;
    scannerState.cur = NextSrcPiece();
    scannerState.srcLineBase = sourceLine;
    scannerState.line = scannerState.lineAtBase = line;
}
