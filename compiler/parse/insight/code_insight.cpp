// The code-insight point and the marker that stands for it in the source text.

#include "code_insight.h"

#include <cstring>

#include "host_callbacks.h"
#include "scanner_state.h"
#include "source_reader.h"
#include "string_buffers.h"

char tamblorFileName[260];
std::int32_t tamblorLine = 0;
std::int32_t tamblorCol = 0;
char tamblorChar = 0;
char* tamblorSrc = nullptr;
TamblorRequest lastTamblorRequest = {0, 0};
int tamblorRequestCount = 0;
TamblorHooks tamblorHooks;

void SetTamblor(const char* fileName, std::int32_t line, std::int32_t column) {
    if (!fileName) {
        tamblorFileName[0] = 0;
        tamblorLine = tamblorCol = 0;
        return;
    }
    strmaxcpy(tamblorFileName, fileName, sizeof tamblorFileName);
    tamblorLine = line;
    tamblorCol = column;
}

// The insight line is set only while the insight file is read: opening a source or include
// clears it for any other file. The file's name is not compared again here, since a main
// source's name is replaced by the name its messages give once it is open.
int InTamblorLine() { return scannerState.insightLine != 0 && scannerState.line == scannerState.insightLine ? 1 : 0; }

void CheckTamblor(char* p) {
    if (!InTamblorLine()) return;
    SourceReader* r = scannerState.reader;
    char* at;
    if (r->lineBufferInUse) {
        std::int32_t col = tamblorCol < 1023 ? tamblorCol : 1023;
        at = r->lineBuffer + col;
    } else {
        const char* start = LineStartOf(p);
        at = const_cast<char*>(start ? start : p) + tamblorCol;
    }
    if (at > scannerState.limit) at = scannerState.limit;
    tamblorChar = *at;
    tamblorSrc = at;
    *at = 0;
}

namespace {

void Record(int kind, std::uint32_t value) {
    lastTamblorRequest = {kind, value};
    ++tamblorRequestCount;
    if (tamblorFlag != 0) throw TamblorUnwind{};
}

}  // namespace

void TamblorToken(TokenCode code) {
    if (tamblorHooks.token) tamblorHooks.token(code);
    Record(9, code);
}
void TamblorTokens(std::uint32_t classSet) {
    if (tamblorHooks.tokens) tamblorHooks.tokens(classSet);
    Record(10, classSet);
}
void TamblorProcDecl(std::uint8_t kind, std::uint32_t flags, Symbol* scope, const char* ident, Symbol* sym) {
    if (tamblorHooks.procDecl) tamblorHooks.procDecl(kind, flags, scope, ident, sym);
    Record(11, kind);
}

void ResetCodeInsight() {
    SetTamblor(nullptr, 0, 0);
    tamblorChar = 0;
    tamblorSrc = nullptr;
    lastTamblorRequest = {0, 0};
    tamblorRequestCount = 0;
}
