// Line correspondence: the physical line counter runs on through includes; lineAtBase and
// srcLineBase tie it to the lines of the file fileIndex, and every change of that tie first
// writes the stretch that ends there.

#include "line_correspondence.h"

#include <cstring>

#include "code_insight.h"
#include "scanner_services.h"
#include "scanner_state.h"
#include "string_buffers.h"

std::int32_t CurrentSourceLine() { return scannerState.line + scannerState.srcLineBase - scannerState.lineAtBase; }

void GenLineStretch() {
    ScannerState& s = scannerState;
    std::int32_t count = s.line - s.lineAtBase;
    GenCorrEntry(s.srcLineBase, count, s.fileIndex);
    s.srcLineBase += count;
    s.lineAtBase = s.line;
}

void SetSourceLine(std::int32_t sourceLine, std::int32_t fileIndex) {
    ScannerState& s = scannerState;
    if (s.fileIndex == fileIndex && CurrentSourceLine() == sourceLine) return;
    if (s.line != s.lineAtBase) GenLineStretch();
    s.fileIndex = fileIndex;
    s.srcLineBase = sourceLine;
    s.lineAtBase = s.line;
}

void GetSourceLine(SourcePos* pos) {
    pos->line = scannerState.line;
    pos->sourceLine = CurrentSourceLine();
    pos->fileIndex = static_cast<std::int16_t>(scannerState.fileIndex);
    pos->codeOffset = CurrentCodeSize();
    strmaxcpy(pos->fileName, scannerState.fileName, sizeof pos->fileName);
}

void RestoreSourceLine(const SourcePos* pos) {
    ScannerState& s = scannerState;
    // No code since the position was saved: the stretches written meanwhile cover no code, so
    // only the counter goes back.
    if (CurrentCodeSize() == pos->codeOffset && s.fileIndex == pos->fileIndex) {
        s.line = pos->line;
        return;
    }
    // Forward to a later line under the same tie (the scanner's place again after a routine's code
    // was generated at its own lines): the lines between were counted under that tie already and
    // are not read again, so only the counter moves. Tying the place to the earlier counter instead
    // would move the lines of every record made since parsing began after the saved place.
    if (s.fileIndex == pos->fileIndex && pos->line >= s.line && pos->line >= s.lineAtBase &&
        pos->sourceLine == pos->line + s.srcLineBase - s.lineAtBase) {
        s.line = pos->line;
        return;
    }
    std::int32_t before = s.fileIndex;
    SetSourceLine(pos->sourceLine, pos->fileIndex);
    if (pos->fileIndex == before) return;
    strmaxcpy(s.fileName, pos->fileName, sizeof s.fileName);
    if (tamblorFileName[0] && std::strcmp(tamblorFileName, s.fileName) == 0)
        s.insightLine = tamblorLine - s.srcLineBase + s.line;
}
