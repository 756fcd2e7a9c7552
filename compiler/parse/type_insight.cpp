// Code-insight contexts and requests at type positions.

#include "type_insight.h"

#include "code_insight.h"
#include "diagnostics.h"
#include "host_callbacks.h"

namespace {
// Internal-error numbers (tag "D"): a context pushed beyond the stack, or popped from an empty one.
constexpr int kDTamblorContextOverflow = 4440;
constexpr int kDTamblorContextUnderflow = 4441;
}  // namespace

int tamblorContextDepth = 0;
int tamblorContextKinds[kMaxTamblorContexts];
int tamblorContextModes[kMaxTamblorContexts];
TypeRecord* tamblorContextTypes[kMaxTamblorContexts];

void PushTamblorContext(int kind, int mode, TypeRecord* expected) {
    if (tamblorContextDepth >= kMaxTamblorContexts) InternalError("D", kDTamblorContextOverflow);
    tamblorContextModes[tamblorContextDepth] = mode;
    tamblorContextTypes[tamblorContextDepth] = expected;
    tamblorContextKinds[tamblorContextDepth++] = kind;
}

void PopTamblorContext() {
    if (tamblorContextDepth <= 0) InternalError("D", kDTamblorContextUnderflow);
    --tamblorContextDepth;
}

void NoteTamblorContext(TamblorRequest* request) {
    if (tamblorContextDepth <= 0) return;
    request->contextKind = tamblorContextKinds[tamblorContextDepth - 1];
    request->contextMode = tamblorContextModes[tamblorContextDepth - 1];
    request->expectedType = tamblorContextTypes[tamblorContextDepth - 1];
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
    PushTamblorContext(9, 3);
    // The request ends the parse by unwinding in code-insight mode.
    struct Pop {
        ~Pop() { PopTamblorContext(); }
    } pop;
    TamblorTypeIdentSymbol(kind, text, sym);
}
