#include "nearest_symbol_names.h"

#include <cstdio>
#include <cstring>

#include "address_queries.h"
#include "debug_symbol_tables.h"
#include "load_blocks.h"
#include "package_fixups.h"
#include "process_state.h"
#include "symbol.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

// Sections whose symbols can be named: .text, .itext, .data, .rodata and .bss.
constexpr int kNamedSections[] = {0, 1, 2, 5, 3};

bool UnitHoldsOffset(const UnitRecord* unit, std::uint32_t offset) {
    for (int s : kNamedSections) {
        const SectionLinkInfo& section = unit->sectionInfo[s];
        if (offset - section.address < section.size) return true;
    }
    return false;
}

// Thread variables, constants, types and namespaces have no storage of their own to name.
bool NameableKind(std::uint8_t kind) {
    return kind != kSymThreadVar && kind != kSymConst && kind != kSymType && kind != kSymNamespace;
}

bool IsEntryKind(std::uint8_t kind) { return kind == kSymProc || kind == kSymExternalProc || kind == kSymStringPool; }

}  // namespace

int MakeNearestSymName(const char* name, std::uint32_t distance, char* buf, int len) {
    // Names below "@" (digits, "?") are the compiler's own.
    if (!name || static_cast<unsigned char>(name[0]) < '@' || !buf || len <= 0) return 0;
    char text[300];
    int length = static_cast<int>(std::strlen(name));
    if (distance == 0)
        std::snprintf(text, sizeof text, "%.*s", length < 256 ? length : 256, name);
    else
        std::snprintf(text, sizeof text, "%.*s + $%lX", length < 243 ? length : 243, name,
                      static_cast<unsigned long>(distance));
    std::size_t keep = std::strlen(text);
    if (keep > static_cast<std::size_t>(len - 1)) keep = static_cast<std::size_t>(len - 1);
    std::memcpy(buf, text, keep);
    buf[keep] = '\0';
    return 1;
}

int GetNearestSymName(dbeval32::ADDRESS addr, char* buf, int len) {
    auto address = static_cast<std::uint64_t>(addr);
    for (std::int32_t i = 0; i < processState.loadBlockCount; ++i) {
        const LoadBlock* block = BlockAt(i);
        // Only the block holding the address: another module's symbols lie at the same offsets.
        if (!block || !block->table || address - block->address >= block->size) continue;
        auto offset = static_cast<std::uint32_t>(address - static_cast<std::uint64_t>(block->relocation));
        for (UnitRecord* unit = block->table->units.first; unit; unit = unit->next) {
            FixupPackageUnit(unit);
            if (UnitHoldsOffset(unit, offset)) {
                std::uint32_t count = 0;
                const LinkSymbolRecord* records = UnitLinkSymbols(unit, &count);
                for (std::uint32_t r = 0; r < count; ++r) {
                    const Symbol* sym = records[r].symbol;
                    if (!sym || !NameableKind(sym->kind)) continue;
                    std::uint32_t distance = offset - static_cast<std::uint32_t>(sym->value);
                    if (distance < records[r].size) return MakeNearestSymName(sym->name, distance, buf, len);
                }
                return 0;
            }
            if (unit == block->table->units.last) break;
        }
    }
    return 0;
}

int DebuggerGetFuncEntryPoints(int stab, int (*cb)(char* name, dbeval32::ADDRESS addr, unsigned long, unsigned long)) {
    DebugSymTab* table = SymtabOfSlot(stab);
    if (!table || !cb) return 0;
    int calls = 0;
    int last = 1;
    for (UnitRecord* unit = table->units.first; unit && last; unit = unit->next) {
        std::int32_t text = BlockOfUnitInSymtab(unit, stab, kLinkText);
        std::int32_t itext = BlockOfUnitInSymtab(unit, stab, kLinkIText);
        if (text != -1 || itext != -1) {
            std::uint32_t count = 0;
            const LinkSymbolRecord* records = UnitLinkSymbols(unit, &count);
            for (std::uint32_t r = 0; r < count && text != -1; ++r) {
                Symbol* sym = records[r].symbol;
                if (!sym || !IsEntryKind(sym->kind) || !IsPresent(unit, sym)) continue;
                if (static_cast<unsigned char>(sym->name[0]) <= '@') continue;
                auto at = static_cast<dbeval32::ADDRESS>(BlockRelocation(text) + sym->value);
                last = cb(sym->name, at, records[r].size, 0);
                ++calls;
            }
        }
        if (unit == table->units.last) break;
    }
    return calls;
}
