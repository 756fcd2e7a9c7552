// Stand-ins for the compiler's services around the OMF reader, so that it runs alone under the
// sanitizers: symbols from a pool, messages counted, emitted segments read through to their ends
// (a segment whose bytes or fixups lie outside what the reader hands over is caught there).

#include "omf_reader_stubs.h"

#include <cstdarg>
#include <cstring>
#include <deque>

#include "dependency_files.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "line_numbers.h"
#include "object_loading.h"
#include "object_segments.h"
#include "object_symbols.h"
#include "scanner_services.h"
#include "scanner_state.h"
#include "symbol.h"
#include "type_records.h"

StubState stub;
char objName[261] = "damaged.obj";
std::int32_t errCnt = 0;
ObjOutState objOutState{};
ScannerState scannerState{};

namespace {
std::deque<Symbol> pool;
std::uint8_t lineTable[64];

Symbol* Fresh(std::uint8_t kind) {
    pool.emplace_back();
    Symbol* s = &pool.back();
    std::memset(static_cast<void*>(s), 0, sizeof(Symbol));
    s->kind = kind;
    return s;
}
}  // namespace

void ResetStubs() {
    stub = {};
    errCnt = 0;
    pool.clear();
    // Line numbers on: the reader's line records are walked too.
    objOutState.tabs[kTabLines].base = lineTable;
}

MsgHandle Error(std::int32_t id, ...) {
    stub.errors.push_back(id);
    ++errCnt;
    return nullptr;
}

void InternalError(const char*, int) { throw 1; }

Symbol* ExtOmfSym(const char*) { return Fresh(kSymExternalProc); }
Symbol* DefOmfSym(const char* name) { return name[0] == 'P' ? Fresh(kSymProc) : nullptr; }
Symbol* NewOmfSym(std::uint8_t, const char*) { return Fresh(kSymProc); }
TypeRecord* NewVoidType(std::int32_t) { return nullptr; }
std::int32_t AttachDepFile(std::uint8_t, std::uint32_t, const char*) { return 1; }
void GenLineNumAt(std::int32_t, std::int32_t) {}
void GenCorrEntry(std::int32_t, std::int32_t, std::int32_t) {}

void EmitObjSegment(ObjSegment& segment, std::vector<ObjFixup>& fixups) {
    ++stub.segments;
    if (segment.symbols.empty() || segment.symbols.front().offset != 0) throw 2;
    if (!segment.data) return;
    // Every byte handed over is read, so that the sanitizer sees a segment larger than its data.
    for (std::int64_t i = 0; i < segment.size; ++i) stub.checksum += segment.data[i];
    stub.emittedBytes += segment.size;
    for (const ObjFixup& f : fixups)
        if (f.offset < 0 || f.offset + 4 > segment.size || !f.target) throw 3;
}
