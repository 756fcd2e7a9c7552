// The link-symbol table.

#include "link_symbols.h"

#include "emission_buffer.h"
#include "fixups.h"
#include "unit_code_tables.h"

namespace {
// Appends link-symbol records that note where a block starts in the code and fixup tables, and
// fills in a segment's size once its bytes are out.
OutTab& LinkSymbols() { return objOutState.tabs[kTabLinkSymbols]; }
}  // namespace

// Must run before the block's GenFixStart and before its bytes, since the fixup index and code
// offset are taken from the current state.
LinkSymbolRecord* GenLinkSym(Symbol* symbol, std::int32_t section, std::uint8_t alignCode, std::int32_t size,
                             std::uint32_t flags) {
    auto* record = reinterpret_cast<LinkSymbolRecord*>(TabAlloc(&LinkSymbols(), sizeof(LinkSymbolRecord)));
    // The block start the following GenFixStart claims is the pending last fixup record.
    *record = LinkSymbolRecord{symbol, static_cast<std::uint32_t>(section),          alignCode,
                               flags,  static_cast<std::uint32_t>(FixupCount() - 1), static_cast<std::uint32_t>(size),
                               0,      static_cast<std::uint32_t>(CodeOffset())};
    return record;
}

// The size of -1 is a placeholder until GenSegmentEnd.
LinkSymbolRecord* GenSegmentStart(Symbol* symbol, std::int32_t section, std::uint8_t alignCode, std::uint32_t flags) {
    return GenLinkSym(symbol, section, alignCode, -1, flags);
}

// Works on the last record, so segments cannot nest. A start at 0x100 and an end at 0x130 give
// 0x30.
std::int32_t GenSegmentEnd() {
    if (TabFill(LinkSymbols()) < static_cast<std::int32_t>(sizeof(LinkSymbolRecord))) return 0;
    auto* last = reinterpret_cast<LinkSymbolRecord*>(LinkSymbols().fill - sizeof(LinkSymbolRecord));
    std::int32_t size = CodeOffset() - static_cast<std::int32_t>(last->codeOffset);
    last->size = static_cast<std::uint32_t>(size);
    return size;
}
