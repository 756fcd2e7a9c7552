// The debug segments of an object module.

#include "omf_debug_segments.h"

#include <cstring>

#include "debug_object_form.h"
#include "diagnostics.h"
#include "linker_output.h"
#include "memory.h"
#include "omf_data.h"
#include "options.h"

namespace omf {

namespace {

constexpr std::uint32_t kNoFixup = 0x7FFFFF;
constexpr std::uint32_t kPositionBits = 0xFFFFFF;

void CheckBlock(const BuffBlock* block, int error) {
    if (block->check != kBuffBlockCheck || block->used > kBuffBlockData) InternalError("DBG", error);
}

std::int32_t AppendValueTwo(std::FILE* stream) {
    static const std::uint8_t two[4] = {2, 0, 0, 0};
    return AppendObjData(stream, two, 4);
}

void FreeFixups(DebugFixupRecord* r) {
    while (r) {
        DebugFixupRecord* next = r->next;
        MemFree(r);
        r = next;
    }
}

// Appends every block's used bytes, freeing the blocks.
std::int32_t AppendBlocks(std::FILE* stream, BuffBlock* block, int error) {
    std::int32_t size = 0;
    while (block) {
        CheckBlock(block, error);
        size += AppendObjData(stream, block->data, static_cast<std::int32_t>(block->used));
        BuffBlock* next = block->next;
        MemFree(block);
        block = next;
    }
    return size;
}

}  // namespace

DebugChains debugChains = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &debugChains.fixupsHead};

void AppendToChain(BuffBlock** head, BuffBlock** tail, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (n > 0) {
        if (!*tail || (*tail)->used == kBuffBlockData) *tail = NewBuffBlock(*tail, head);
        std::size_t room = kBuffBlockData - (*tail)->used;
        std::size_t k = n < room ? n : room;
        std::memcpy((*tail)->data + (*tail)->used, p, k);
        (*tail)->used += static_cast<std::uint32_t>(k);
        p += k;
        n -= k;
    }
}

void AppendDebugFixup(std::uint32_t position, std::uint8_t kind, Symbol* target) {
    auto* r = static_cast<DebugFixupRecord*>(MemAlloc(sizeof(DebugFixupRecord)));
    r->next = nullptr;
    r->positionAndKind = (position & kPositionBits) | static_cast<std::uint32_t>(kind) << 24;
    r->target = target;
    *debugChains.fixupsTail = r;
    debugChains.fixupsTail = &r->next;
}

void MakeDebugChains(const DebugObjectInfo& info) {
    DisposeDebugChains();
    DebugChains& c = debugChains;
    // The segment's own first word stands where the generator put the signature: the chain holds
    // what follows it, and the fixups count from there.
    std::size_t skip = info.symbols.size() >= 4 ? 4 : 0;
    AppendToChain(&c.symbolsHead, &c.symbolsTail, info.symbols.data() + skip, info.symbols.size() - skip);
    AppendToChain(&c.typesHead, &c.typesTail, info.types.data(), info.types.size());
    AppendToChain(&c.namesHead, &c.namesTail, info.names.data(), info.names.size());
    bool closed = false;
    for (const DebugObjFixup& f : info.fixups) {
        if (!f.symbol) {
            closed = true;
            AppendDebugFixup(kNoFixup, 0, nullptr);
            break;
        }
        AppendDebugFixup(f.offset - static_cast<std::uint32_t>(skip), f.kind, f.symbol);
    }
    if (!closed) AppendDebugFixup(kNoFixup, 0, nullptr);
}

std::int32_t WriteDebugSymbolsObj(std::FILE* stream, std::uint32_t segment, BuffBlock* chain) {
    if (compOptions.debugInfoFlags == 0) {
        DisposeBuffList(chain);
        FreeFixups(debugChains.fixupsHead);
        debugChains.fixupsHead = nullptr;
        debugChains.fixupsTail = &debugChains.fixupsHead;
        return 0;
    }
    DebugFixupRecord* fixup = debugChains.fixupsHead;
    debugChains.fixupsHead = nullptr;
    debugChains.fixupsTail = &debugChains.fixupsHead;
    DebugFixupRecord* list = fixup;
    accumulator.fixupEnd = accumulator.fixupStart;
    StartObjData(segment, nullptr);
    std::int32_t size = AppendValueTwo(stream);
    std::uint32_t next = fixup ? fixup->positionAndKind & kPositionBits : kNoFixup;
    std::uint32_t consumed = 0;
    for (BuffBlock* block = chain; block;) {
        CheckBlock(block, kDbgSymbolsBlock);
        std::uint32_t blockStart = consumed;
        consumed += block->used;
        std::uint32_t at = 0;  // within the block
        while (at < block->used) {
            if (next >= consumed) {
                size += AppendObjData(stream, block->data + at, static_cast<std::int32_t>(block->used - at));
                break;
            }
            std::uint32_t upTo = next - blockStart;
            size += AppendObjData(stream, block->data + at, static_cast<std::int32_t>(upTo - at));
            std::int64_t left = static_cast<std::int64_t>(block->used) - upTo - 4;
            if (left < 0) InternalError("DBG", kDbgFixupAcrossBlocks);
            std::uint32_t value;
            std::memcpy(&value, block->data + upTo, 4);
            size += AddObjFixup(stream, static_cast<std::uint8_t>(fixup->positionAndKind >> 24), fixup->target, value);
            at = upTo + 4;
            fixup = fixup->next;
            if (!fixup) InternalError("DBG", kDbgMissingFixup);
            next = fixup->positionAndKind & kPositionBits;
        }
        BuffBlock* following = block->next;
        MemFree(block);
        block = following;
    }
    FreeFixups(list);
    return size + FlushObjData(stream);
}

std::int32_t WriteDebugTypesObj(std::FILE* stream, std::uint32_t segment, BuffBlock* chain) {
    if (compOptions.debugInfoFlags == 0) {
        DisposeBuffList(chain);
        return 0;
    }
    StartObjData(segment, nullptr);
    std::int32_t size = AppendValueTwo(stream);
    size += AppendBlocks(stream, chain, kDbgOtherBlock);
    return size + FlushObjData(stream);
}

std::int32_t WriteDebugNamesObj(std::FILE* stream, std::uint32_t segment, BuffBlock* chain) {
    if (compOptions.debugInfoFlags == 0) {
        DisposeBuffList(chain);
        return 0;
    }
    StartObjData(segment, nullptr);
    std::int32_t size = AppendBlocks(stream, chain, kDbgOtherBlock);
    size += FlushObjData(stream);
    static const std::uint8_t zero = 0;
    size += AppendObjData(stream, &zero, 1);
    return size + FlushObjData(stream);
}

std::int32_t FlushDebugSymbolsObj(std::FILE* stream, std::uint32_t segment) {
    BuffBlock* chain = debugChains.symbolsHead;
    debugChains.symbolsHead = debugChains.symbolsTail = nullptr;
    if (!chain) return 0;
    return WriteDebugSymbolsObj(stream, segment, chain);
}

std::int32_t FlushDebugTypesObj(std::FILE* stream, std::uint32_t segment) {
    BuffBlock* chain = debugChains.typesHead;
    debugChains.typesHead = debugChains.typesTail = nullptr;
    if (!chain) return 0;
    return WriteDebugTypesObj(stream, segment, chain);
}

std::int32_t FlushDebugNamesObj(std::FILE* stream, std::uint32_t segment) {
    BuffBlock* chain = debugChains.namesHead;
    debugChains.namesHead = debugChains.namesTail = nullptr;
    if (!chain) return 0;
    return WriteDebugNamesObj(stream, segment, chain);
}

void DisposeDebugChains() {
    DisposeBuffList(debugChains.symbolsHead);
    DisposeBuffList(debugChains.typesHead);
    DisposeBuffList(debugChains.namesHead);
    FreeFixups(debugChains.fixupsHead);
    debugChains = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &debugChains.fixupsHead};
}

}  // namespace omf
