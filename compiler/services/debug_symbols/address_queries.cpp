#include "address_queries.h"

#include "debug_symbol_services.h"
#include "debug_symbol_tables.h"
#include "line_iteration.h"
#include "load_blocks.h"
#include "package_fixups.h"
#include "process_state.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_symbols.h"

std::int32_t lastGetSymtabOfUnitBlockIndex = -1;
DebugSymTab* lastGetSymtabOfUnitSymtab = nullptr;
UnitRecord* lastGetSymtabOfUnit = nullptr;

namespace {

// A unit is linked into its module from this state on.
constexpr std::uint8_t kUnitStateLinked = 8;

bool CoversOffset(const SectionLinkInfo& section, std::uint64_t offset) {
    return offset - section.address < section.size;
}

// The slot of the block at index, caching the unit found there.
std::int32_t CacheHit(std::int32_t index, UnitRecord* unit) {
    const LoadBlock* block = BlockAt(index);
    lastGetSymtabOfUnitBlockIndex = index;
    lastGetSymtabOfUnitSymtab = block->table;
    lastGetSymtabOfUnit = unit;
    return block->slot;
}

std::int32_t SearchBlock(std::int32_t index, UnitRecord* unit) {
    const LoadBlock* block = BlockAt(index);
    if (!block || !block->table) return -1;
    for (UnitRecord* u = block->table->units.first; u; u = u->next) {
        if (u == unit) return CacheHit(index, unit);
        if (u == block->table->units.last) break;
    }
    return -1;
}

}  // namespace

void ResetSymtabOfUnitCache() {
    lastGetSymtabOfUnitBlockIndex = -1;
    lastGetSymtabOfUnitSymtab = nullptr;
    lastGetSymtabOfUnit = nullptr;
}

const LinkSymbolRecord* UnitLinkSymbols(const UnitRecord* unit, std::uint32_t* count) {
    *count = unit ? static_cast<std::uint32_t>(unit->emitted[kEmitLinkSymbols].length) / sizeof(LinkSymbolRecord) : 0;
    return *count ? static_cast<const LinkSymbolRecord*>(unit->emitted[kEmitLinkSymbols].data) : nullptr;
}

std::int32_t FindBlockOfLoad(std::uint64_t address) {
    for (std::int32_t i = processState.loadBlockCount - 1; i >= 0; --i) {
        const LoadBlock* block = BlockAt(i);
        if (block && address - block->address < block->size) return i;
    }
    return -1;
}

std::int32_t GetSymtabOfUnit(UnitRecord* unit) {
    if (!unit) return -1;
    std::int32_t start = 0;
    const LoadBlock* cached = BlockAt(lastGetSymtabOfUnitBlockIndex);
    if (cached && cached->table == lastGetSymtabOfUnitSymtab && lastGetSymtabOfUnit) {
        if (unit == lastGetSymtabOfUnit) return cached->slot;
        bool cachedWasLast = lastGetSymtabOfUnit == cached->table->units.last;
        if (!cachedWasLast && unit == lastGetSymtabOfUnit->next) {
            lastGetSymtabOfUnit = unit;
            return cached->slot;
        }
        // The units of the next table follow those of the cached one.
        if (cachedWasLast) start = lastGetSymtabOfUnitBlockIndex + 1;
    }
    ResetSymtabOfUnitCache();
    for (std::int32_t i = start; i < processState.loadBlockCount; ++i)
        if (std::int32_t slot = SearchBlock(i, unit); slot != -1) return slot;
    for (std::int32_t i = 0; i < start && i < processState.loadBlockCount; ++i)
        if (std::int32_t slot = SearchBlock(i, unit); slot != -1) return slot;
    return -1;
}

std::int32_t BlockOfUnitInSymtab(UnitRecord* unit, std::int32_t slot, int section) {
    if (!unit || slot == -1 || section < 0 || section >= kUnitSections) return -1;
    FixupPackageUnit(unit);
    const SectionLinkInfo& s = unit->sectionInfo[section];
    for (std::int32_t i = 0; i < processState.loadBlockCount; ++i) {
        const LoadBlock* block = BlockAt(i);
        if (!block || block->slot != slot || !block->table) continue;
        std::uint64_t start = static_cast<std::uint64_t>(block->relocation) + s.address;
        if (block->address <= start && start + s.size <= block->address + block->size) return i;
    }
    return -1;
}

std::int32_t GetBlockOfUnit(UnitRecord* unit, int section) {
    return BlockOfUnitInSymtab(unit, GetSymtabOfUnit(unit), section);
}

std::int32_t BlockOfDeclaringUnit(Symbol* sym) {
    if (!sym) return -1;
    // A routine's code lies in the unit its procedure type names; other symbols in the unit whose
    // zone holds them.
    if (sym->kind == kSymProc && sym->type && sym->type->form == kFormProcedure && sym->type->proc.declUnit)
        return GetBlockOfUnit(sym->type->proc.declUnit, kLinkText);
    return GetBlockOfUnit(GetUnitOf(sym), kLinkText);
}

UnitRecord* FindUnitByLoad(std::uint64_t address, std::int32_t* blockOut) {
    std::int32_t index = FindBlockOfLoad(address);
    *blockOut = index;
    const LoadBlock* block = BlockAt(index);
    if (!block || !block->table) return nullptr;
    DebugSymTab* table = block->table;
    if (table->flags & kSymTabRelink) RelinkSymbols(table);
    std::uint64_t offset = address - static_cast<std::uint64_t>(block->relocation);
    for (UnitRecord* u = table->units.first; u; u = u->next) {
        FixupPackageUnit(u);
        if (CoversOffset(u->sectionInfo[kLinkText], offset) || CoversOffset(u->sectionInfo[kLinkIText], offset))
            return u->state >= kUnitStateLinked ? u : nullptr;
        if (u == table->units.last) break;
    }
    return table->units.last;
}

int IsPresent(UnitRecord* unit, const Symbol* sym) {
    FixupPackageUnit(unit);
    // A package unit's symbols all lie in the package's image. (A placed package unit is still a
    // package unit; the placed bit alone means redirected imports in an ordinary unit.)
    return (sym->flags & kSymPresent) || (unit && (unit->flags & kUnitInPackage)) ? 1 : 0;
}

Symbol* FindProc(UnitRecord* unit, std::uint64_t offset) {
    FixupPackageUnit(unit);
    std::uint32_t count = 0;
    const LinkSymbolRecord* records = UnitLinkSymbols(unit, &count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Symbol* sym = records[i].symbol;
        if (!sym) continue;
        const bool routine = (sym->kind == kSymProc || sym->kind == kSymStringPool) && IsPresent(unit, sym);
        if (!routine && !IsLoadedUnitBody(unit, sym)) continue;
        if (offset - sym->value < records[i].size) return sym;
    }
    return nullptr;
}

Symbol* FindProcByLoad(UnitRecord* unit, std::uint64_t address, std::int32_t block) {
    const LoadBlock* b = BlockAt(block);
    if (!b) return nullptr;
    return FindProc(unit, address - static_cast<std::uint64_t>(b->relocation));
}

Symbol* FindProcByLink(UnitRecord* unit, std::uint64_t linkOffset, std::int32_t block) {
    return block == -1 ? nullptr : FindProc(unit, linkOffset);
}

bool FindRoutineAtLoad(std::uint64_t address, const char** unitName, const char** routineName) {
    std::int32_t block = -1;
    UnitRecord* unit = FindUnitByLoad(address, &block);
    Symbol* routine = unit ? FindProcByLoad(unit, address, block) : nullptr;
    if (!routine) return false;
    *unitName = unit->unitSym ? unit->unitSym->name : unit->name;
    *routineName = routine->name;
    return true;
}
