// Code-insight requests at type positions.

#include "type_insight.h"

#include "code_insight.h"
#include "host_callbacks.h"

void NoteTamblorContext(TamblorRequest* request) {
    if (!tamblorContext) return;
    request->contextKind = tamblorContext->kind;
    request->contextMode = tamblorContext->mode;
    request->expectedType = tamblorContext->expectedType;
}

namespace {
// Type requests are recorded as context kind 16 plus the caller's kind.
void RecordType(int kind) {
    lastTamblorRequest = {16, static_cast<std::uint32_t>(kind)};
    NoteTamblorContext(&lastTamblorRequest);
    ++tamblorRequestCount;
    if (tamblorFlag != 0) throw TamblorUnwind{};
}
}  // namespace

void TamblorType(int kind) {
    if (tamblorHooks.type) tamblorHooks.type(kind, nullptr, nullptr);
    RecordType(kind);
}
void TamblorTypeIdent(int kind, const char* text) {
    if (tamblorHooks.type) tamblorHooks.type(kind, text, nullptr);
    RecordType(kind);
}
void TamblorTypeIdentSymbol(int kind, const char* text, Symbol* sym) {
    if (tamblorHooks.type) tamblorHooks.type(kind, text, sym);
    RecordType(kind);
}

void TamblorScopedTypeIdent(int kind, const char* text, Symbol* sym) {
    // The request ends the parse by unwinding in code-insight mode.
    TamblorContextFrame context(9, kTamblorModeQualifiedType);
    TamblorTypeIdentSymbol(kind, text, sym);
}
