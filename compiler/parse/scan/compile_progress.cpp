// Progress reports to the host while a source is scanned.

#include "compile_progress.h"

#include "host_callbacks.h"
#include "scanner_state.h"

namespace {

std::int32_t SourceLine() { return scannerState.line + scannerState.srcLineBase - scannerState.lineAtBase; }

}  // namespace

void UICompProgress() {
    if (token.code == tEndOfFile) return;
    UIProgress(1, scannerState.fileName, SourceLine());
}

void UICompDone() {
    std::int32_t lines = SourceLine();
    compiledLineTotal += lines;
    UIProgress(3, scannerState.fileName, lines);
}
