// Parameter allocation and the frame limit of routines generated from generic bodies.

#include "instantiated_frames.h"

#include <cstdint>

#include "block_services.h"
#include "display_names.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kSigBufferSize = 256;
constexpr std::int64_t kMaxFrameBytes = 0x7FFFFFFF;

bool IsParamOrResult(const Symbol* s) { return s->kind >= kSymValParam && s->kind <= kSymResult; }

}  // namespace

void StackFrameTooLargeError() {
    Scope* scope = symtabState.curScope;
    Symbol* routine = scope && scope->owner ? scope->owner : symtabState.curMethod;
    char storage[kSigBufferSize];
    StrBuf sig;
    StrBufInitTemp(&sig, &UnitTempAllocator, storage, kSigBufferSize);
    if (routine) AppendFullMethodSig(&sig, routine);
    Error(kMsgStackFrameTooLarge, sig.data);
    StrBufFree(&sig);
}

void GenericAllocParms(Symbol* first) {
    std::int32_t count = 0;
    for (Symbol* s = first; s; s = s->next) ++count;
    std::int32_t mark = HZSize(heapZone);
    auto* saved = static_cast<std::uint8_t*>(HZAllocZ(heapZone, count > 0 ? count : 1));
    std::int32_t i = 0;
    // The allocator decides use and reference afresh; what the generic body recorded of them is
    // kept for the referenced bit only.
    for (Symbol* s = first; s; s = s->next, ++i) {
        saved[i] = s->flags;
        if (IsParamOrResult(s)) s->flags = static_cast<std::uint8_t>(s->flags & ~(kSymFlagUsed | kSymFlagReferenced));
    }
    if (blockServices.allocParms) blockServices.allocParms(symtabState.curScope);
    i = 0;
    for (Symbol* s = first; s; s = s->next, ++i)
        if (IsParamOrResult(s) && (saved[i] & kSymFlagReferenced)) s->flags |= kSymFlagReferenced;
    HZShrink(heapZone, mark);
    std::int64_t frame = 0;
    for (Symbol* s = first; s; s = s->next) {
        if (s->kind != kSymVar || !s->type) continue;
        frame += s->type->size;
        if (frame > kMaxFrameBytes) {
            StackFrameTooLargeError();
            return;
        }
    }
}
