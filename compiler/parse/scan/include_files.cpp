// Include files and in-memory texts. The includer's scanner state is copied to the heap and the
// copies form a stack through the outer field. The physical line counter runs on through an
// include, and the line-correspondence stretches written at either end of it tell the code
// emitter which file each physical line belongs to. The conditional symbols are not part of
// what an include restores: a symbol defined in an include stays defined.

#include "include_files.h"

#include <cstring>

#include "code_insight.h"
#include "conditional_directives.h"
#include "conditional_symbols.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "line_correspondence.h"
#include "memory.h"
#include "options.h"
#include "scanner_code_pages.h"
#include "scanner_messages.h"
#include "scanner_services.h"
#include "scanner_state.h"
#include "source_reader.h"
#include "token_snapshots.h"

namespace {

ScannerState* SaveScannerState() {
    auto* copy = static_cast<ScannerState*>(MemAlloc(sizeof(ScannerState)));
    *copy = scannerState;
    return copy;
}

// After the new source is started: the counter goes on from the includer's line.
void ContinueLines(ScannerState* includer) {
    scannerState.outer = includer;
    scannerState.line = scannerState.lineAtBase = includer->line;
}

bool IsInsightFile(const char* fileName) { return tamblorFileName[0] && std::strcmp(tamblorFileName, fileName) == 0; }

}  // namespace

int SearchFile(int kind, const char* name, char* out) {
    const ScannerState* mainSource = &scannerState;
    while (mainSource->outer) mainSource = mainSource->outer;
    char dir[kFnMax];
    FnSepDir(mainSource->fileName, dir);
    return GetTimeStamp(dir, kind, name, out) != 0 ? 1 : 0;
}

void OpenInclude(const char* name) {
    char path[kFnMax];
    if (!SearchFile(3, name, path)) Fatal(kMsgFileNotFound, name);
    // File names are compared as the file system does, without regard to case, so that a file
    // spelled differently is still found to include itself.
    char absPath[kFnMax];
    FnAbs(path, absPath);
    for (const ScannerState* s = &scannerState; s; s = s->outer)
        if (FnCompare(absPath, s->fileName) == 0) Fatal(kMsgRecursiveInclude, path);
    GenLineStretch();
    ScannerState* includer = SaveScannerState();
    OpenSource(path);
    ContinueLines(includer);
    scannerState.fileIndex = compOptions.compileMode == 2 ? -1 : AttachDepFile2(0, 1, name, path);
    // The insight line was set for a file starting at line 1; the counter starts elsewhere.
    if (scannerState.insightLine != 0)
        scannerState.insightLine = tamblorLine + scannerState.lineAtBase - scannerState.srcLineBase;
}

void OpenIncludeString(const char* text) {
    scannerState.cur = token.start;
    GenLineStretch();
    ScannerState* includer = SaveScannerState();
    OpenString(text);
    ContinueLines(includer);
    scannerState.fileIndex = includer->fileIndex;
}

void PopInclude() {
    GenLineStretch();
    ScannerState* includer = scannerState.outer;
    CheckUnterminatedDirectives(includer->ifDepth);
    DisposeReader(scannerState.reader);
    void* defines = scannerState.defines;
    std::int32_t line = scannerState.line;
    scannerState = *includer;
    scannerState.defines = defines;
    scannerState.line = scannerState.lineAtBase = line;
    ResetScannerCodePage();
    if (IsInsightFile(scannerState.fileName)) {
        scannerState.insightLine = tamblorLine + scannerState.lineAtBase - scannerState.srcLineBase;
        CheckTamblor(scannerState.cur);
    }
    MemFree(includer);
}

void PopIncludes() {
    while (scannerState.outer) PopInclude();
}

void ScannerCleanup() {
    FreeDefines();
    DisposeLiveTokens();
    for (;;) {
        DisposeReader(scannerState.reader);
        scannerState.reader = nullptr;
        ScannerState* includer = scannerState.outer;
        if (!includer) break;
        scannerState = *includer;
        MemFree(includer);
    }
    // The copies still named the list freed above.
    scannerState.defines = nullptr;
    scannerState.pushedBack = nullptr;
    scannerState.cur = scannerState.limit = nullptr;
    token.start = nullptr;
}
