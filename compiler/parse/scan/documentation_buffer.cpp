// The documentation buffer: storage, line-end folding and the entry stack.

#include "documentation_buffer.h"

#include <cstring>

#include "memory.h"
#include "multibyte_text.h"
#include "options.h"
#include "scanner_state.h"

// Collects documentation text in one growing byte block and hands it out as separate entries, last
// in, first out. DocBuffer_StartDocumentation pushes the offset where an entry begins, the Add
// functions append bytes, DocBuffer_StopDocumentation writes the NUL, and DocBuffer_TakeString
// copies the top entry and cuts the block back to its start. The functions share docBuffer, so
// DocBuffer_Create must run before text is added.
DocumentationBuffer* docBuffer = nullptr;

namespace {

// Growing by the larger of more and growBy is enough because used never exceeds capacity: with
// capacity 100, used 98 and growBy 50, a request for 5 gives 150 and one for 80 gives 180. The
// block may move, so pointers into it do not survive this call.
void Reserve(DocumentationBuffer* b, std::int32_t more) {
    auto used = static_cast<std::int32_t>(b->end - b->begin);
    if (used + more <= b->capacity) return;
    std::int32_t step = more > b->growBy ? more : b->growBy;
    b->capacity += step;
    b->begin = static_cast<char*>(MemRealloc(b->begin, static_cast<std::size_t>(b->capacity)));
    b->end = b->begin + used;
}

// A CR is stored as LF and an LF right after a CR dropped, so every line end becomes one LF.
void Put(DocumentationBuffer* b, char c) {
    // lastChar is updated even for a dropped LF, so CR LF LF yields two LFs: the second LF follows
    // an LF, not a CR.
    bool dropped = c == '\n' && b->lastChar == '\r';
    b->lastChar = static_cast<unsigned char>(c);
    if (dropped) return;
    Reserve(b, 1);
    *b->end++ = c == '\r' ? '\n' : c;
}

}  // namespace

bool DocumentationOn() { return (defOptions.featureFlags & kFeatureDoc) != 0; }

DocumentationBuffer* DocBuffer_Create(std::int32_t initialSize, std::int32_t growBy, std::int32_t keepLimit) {
    auto* b = static_cast<DocumentationBuffer*>(MemAlloc(sizeof(DocumentationBuffer)));
    std::memset(b, 0, sizeof *b);
    b->initialSize = initialSize;
    b->growBy = growBy;
    b->keepLimit = keepLimit;
    // DocBuffer_Init works on docBuffer, so it has to be set first.
    docBuffer = b;
    DocBuffer_Init();
    return b;
}

void DocBuffer_Init() {
    DocumentationBuffer* b = docBuffer;
    b->capacity = b->initialSize;
    b->begin = b->end = static_cast<char*>(MemAlloc(static_cast<std::size_t>(b->capacity)));
    b->lastChar = 0;
    b->entryCapacity = b->entryCount = 0;
    b->entries = nullptr;
}

void DocBuffer_Reset() {
    DocumentationBuffer* b = docBuffer;
    // A block that outgrew keepLimit is given back and replaced by one of the initial size; a
    // smaller one is kept for reuse.
    if (b->capacity > b->keepLimit) {
        MemFree(b->begin);
        if (b->entries) MemFree(b->entries);
        DocBuffer_Init();
        return;
    }
    b->end = b->begin;
    b->lastChar = 0;
    if (b->entries) MemFree(b->entries);
    b->entries = nullptr;
    b->entryCapacity = b->entryCount = 0;
}

void DocBuffer_Destroy() {
    if (!docBuffer) return;
    MemFree(docBuffer->begin);
    if (docBuffer->entries) MemFree(docBuffer->entries);
    MemFree(docBuffer);
    docBuffer = nullptr;
}

void DocBuffer_AddChar(int c) { Put(docBuffer, static_cast<char>(c)); }

void DocBuffer_AddStr(const char* text, std::int32_t length) {
    if (length < 0) length = static_cast<std::int32_t>(std::strlen(text));
    Reserve(docBuffer, length);
    for (std::int32_t i = 0; i < length; ++i) Put(docBuffer, text[i]);
}

void DocBuffer_AddSrcStr(const char* text, std::int32_t length) {
    if (ScannerSkipping() || length <= 0) return;
    if (scannerState.codePage == 65001) {
        DocBuffer_AddStr(text, length);
        return;
    }
    char* run = mbsntombs(text, length, scannerState.codePage, 65001);
    DocBuffer_AddStr(run, -1);
    MemFree(run);
}

void DocBuffer_StartDocumentation() {
    if (ScannerSkipping()) return;
    DocumentationBuffer* b = docBuffer;
    if (b->entryCount == b->entryCapacity) {
        b->entryCapacity += 4;
        b->entries = static_cast<std::int32_t*>(
            MemRealloc(b->entries, static_cast<std::size_t>(b->entryCapacity) * sizeof(std::int32_t)));
    }
    // An offset, not a pointer, since Reserve may move the block. Clearing lastChar keeps a CR
    // from earlier text from swallowing this entry's leading LF.
    b->entries[b->entryCount++] = static_cast<std::int32_t>(b->end - b->begin);
    b->lastChar = 0;
}

void DocBuffer_StopDocumentation() {
    if (ScannerSkipping()) return;
    Reserve(docBuffer, 1);
    *docBuffer->end++ = 0;
    docBuffer->lastChar = 0;
}

char* DocBuffer_TakeString() {
    DocumentationBuffer* b = docBuffer;
    if (!b || b->entryCount == 0) return nullptr;
    char* text = b->begin + b->entries[--b->entryCount];
    char* copy = UnitDupStr(text);
    // Dropping the text with its entry lets the next one start at the same offset.
    b->end = text;
    return copy;
}

int DocBuffer_HasString() { return docBuffer && docBuffer->end != docBuffer->begin ? 1 : 0; }
