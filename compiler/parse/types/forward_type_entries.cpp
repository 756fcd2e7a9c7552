// Forward type entries: appended to a type section's list for each reference to a type that the
// section declares later, resolved or reported when the section ends.

#include "forward_type_entries.h"

#include <cstddef>
#include <cstring>

#include "memory.h"
#include "scanner_state.h"
#include "symbol_table.h"

static_assert(offsetof(ForwardTypeEntry, name) < kForwardTypeEntryFixedSize);

namespace {

ForwardTypeEntry* Append(ForwardTypeEntry*** tail, const char* name, std::int32_t length) {
    auto* entry = static_cast<ForwardTypeEntry*>(HZAllocAlignedZ(heapZone, kForwardTypeEntryFixedSize + length));
    if (length) std::memcpy(entry->name, name, static_cast<std::size_t>(length));
    **tail = entry;
    *tail = &entry->next;
    return entry;
}

}  // namespace

ForwardTypeEntry* RecordForwardType(ForwardTypeEntry*** tail, TypeRecord* type, std::uint8_t kind) {
    ForwardTypeEntry* entry = Append(tail, nullptr, 0);
    entry->type = type;
    entry->line = scannerState.line;
    entry->kind = kind;
    return entry;
}

ForwardTypeEntry* RecordForwardTypeId(ForwardTypeEntry*** tail, TypeRecord* type, std::uint8_t kind) {
    ForwardTypeEntry* entry = Append(tail, token.text, static_cast<std::int32_t>(std::strlen(token.text)));
    entry->type = type;
    entry->line = scannerState.line;
    entry->kind = kind;
    entry->hash = token.hash;
    if (symtabState.typeSectionState == kTypeSectionGenericMode) entry->scope = symtabState.curScope;
    return entry;
}

ForwardTypeEntry* RecordForwardTypeCopy(ForwardTypeEntry*** tail, TypeRecord* type, const ForwardTypeEntry* source) {
    auto length = static_cast<std::int32_t>(std::strlen(source->name));
    ForwardTypeEntry* entry = Append(tail, source->name, length);
    entry->reserved = source->reserved;
    entry->scope = source->scope;
    entry->kind = source->kind;
    entry->hash = source->hash;
    entry->type = type;
    entry->line = scannerState.line;
    return entry;
}
