// Section sizes and symbol addresses of an image.

#include "symbol_placement.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "fixups.h"
#include "header_symbols.h"
#include "link_sections.h"
#include "link_symbols.h"
#include "memory.h"
#include "needed_symbols.h"
#include "package_fixups.h"
#include "shared_symbols.h"
#include "symbol.h"
#include "type_layout.h"
#include "type_records.h"
#include "unit_code_tables.h"
#include "unit_list.h"

std::uint32_t linkedSectionSizes[kUnitSections];

namespace {

#ifdef QX_TARGET_X86
constexpr std::uint32_t kTableAlign = 4;
constexpr std::uint32_t kResStringSize = 8;
#else
constexpr std::uint32_t kTableAlign = 8;
constexpr std::uint32_t kResStringSize = 16;
#endif
// A routine of a run-time package is reached through a jump through its import cell.
constexpr std::uint32_t kPackageJumpSize = 6;
// Delay-import stubs of the x64 and x86 builds.
constexpr std::uint32_t kDelayStubSizes[] = {8, 81, 13};
constexpr int kNotePlaceUnaligned = 1;

constexpr int kCellBuckets = 256;
Symbol* indirTab[kCellBuckets];
std::uint32_t indirCnt = 0;

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t align) {
    return align <= 1 ? value : (value + align - 1) / align * align;
}

std::uint32_t TypeSize(const Symbol* sym) {
    return sym->type && sym->type->size > 0 ? static_cast<std::uint32_t>(sym->type->size) : 0;
}

// The sizes of the link symbols of the unit being placed that form runs (the sections of loaded
// objects, one block each, several symbols within it).
std::unordered_map<const Symbol*, std::uint32_t> runParts;

void NoteRunParts(const UnitRecord* unit) {
    runParts.clear();
    const auto* records = static_cast<const LinkSymbolRecord*>(unit->emitted[kEmitLinkSymbols].data);
    std::int32_t n = unit->emitted[kEmitLinkSymbols].length / static_cast<std::int32_t>(sizeof(LinkSymbolRecord));
    for (std::int32_t i = 0; i < n; ++i) {
        bool inRun = (records[i].first & kLinkSymContinued) || (i > 0 && (records[i - 1].first & kLinkSymContinued));
        if (inRun && records[i].symbol) runParts[records[i].symbol] = records[i].size;
    }
}

struct Placement {
    bool placed;
    bool aligned;
    std::uint32_t align;
    std::uint32_t size;
};

Placement PlacementOf(UnitRecord* unit, Symbol* sym) {
    FixupRecord* def = DefinitionOf(sym);
    bool first = def && def->target == sym;
    bool packaged = (unit->flags & kUnitInPackage) != 0;
    switch (sym->kind) {
        case kSymVar:
        case kSymClassVarStorage:
        case kSymThreadVar: return {true, true, static_cast<std::uint32_t>(GetAlignOfSymbol(sym)), TypeSize(sym)};
        case kSymClassVmt: {
            bool ofClass = sym->type && sym->type->form != 0;
            return {true, true, kTableAlign, ofClass && def ? BlockSize(def) : TypeSize(sym)};
        }
        case kSymTypedConst:
            return {true, first, first ? static_cast<std::uint32_t>(GetAlignOfSymbol(sym)) : 1, TypeSize(sym)};
        case kSymProc:
        case kSymStringPool: {
            std::uint32_t align = sym->type ? 1u << (sym->type->align & 0x0F) : 1;
            std::uint32_t size = first ? BlockSize(def) : 0;
            // Routines of one loaded object section share its block: each takes its own part.
            if (auto part = runParts.find(sym); part != runParts.end()) size = part->second;
            if (packaged && !IsDelayImport(unit, sym)) size = kPackageJumpSize;
            return {true, first, first ? align : 1, size};
        }
        // A type without a record of its own here (no block: nothing was written for it) takes no
        // room, and no padding either: the section writer meets no block of it to pad before.
        case kSymType: return {true, def != nullptr, kTableAlign, def ? BlockSize(def) : 0};
        case kSymResString: return {true, first, first ? kTableAlign : 1, kResStringSize};
        default: return {false, false, 1, 0};
    }
}

// Whether the symbol's own block begins with it.
bool BeginsBlock(const Symbol* sym) {
    const FixupRecord* def = DefinitionOf(sym);
    return def && def->target == sym;
}

// Whether the symbol takes a place of its own in this unit's shares.
bool Placed(UnitRecord* unit, const Symbol* sym) {
    if (!(sym->flags & kSymFlagUsed) || sym->level < 0) return false;
    // A package's exports stay in the package; the image only refers to them.
    return !(unit->flags & kUnitInPackage) || !(sym->extraFlags & kLinkSymExported);
}

int SectionOf(const Symbol* sym) {
    int section = LinkImageSection(sym);
    if (section < 0 || section >= kUnitSections) InternalError("L", kLSectionOutOfRange);
    return section;
}

// Runs over one unit: each placed symbol at its position; with placed, addresses are given and
// each symbol that got one is listed with its section.
void PlaceUnit(UnitRecord* unit, std::uint32_t* position, std::vector<std::pair<Symbol*, int>>* placed) {
    bool assign = placed != nullptr;
    NoteRunParts(unit);
    for (int s = 0; s < kUnitSections; ++s) {
        position[s] = AlignUp(position[s], linkSectionAligns[s]);
        unit->sectionInfo[s].address = position[s];
    }
    // The code and data are written in the order the unit defined its blocks, which is not the
    // order of its symbols when a routine declared in the interface gets its body after another
    // routine's, and which holds blocks of symbols the unit's list does not have (nested routines,
    // the typed constants of routines): the listed symbols that begin a block take the list's
    // places of such symbols in the order of their blocks, the unlisted ones come in that order
    // before the next listed one, the others keep their places.
    struct Head {
        Symbol* sym;
        bool listed;
    };
    std::vector<Head> heads;
    {
        std::unordered_set<const Symbol*> listed;
        for (Symbol* sym = UnitSymbolList(unit); sym; sym = sym->next) listed.insert(sym);
        std::int32_t count = 0;
        FixupRecord* table = UnitFixupTable(unit, &count);
        for (std::int32_t i = 0; i < count; ++i) {
            Symbol* target = table[i].target;
            if (FixupKindOf(table[i].deltaAndKind) == fixBlockStart && target && target->level >= 0 &&
                BeginsBlock(target))
                heads.push_back({target, listed.count(target) != 0});
        }
    }
    const auto place = [&](Symbol* sym) {
        if (!Placed(unit, sym)) return;
        Placement p = PlacementOf(unit, sym);
        if (!p.placed) return;
        int section = SectionOf(sym);
        if (assign && (sym->extraFlags & kSymExShared) && SharedPrimaryOf(sym) != sym)
            InternalError("L", kLSharedCopyPlaced);
        std::uint32_t at = p.aligned ? AlignUp(position[section], p.align) : position[section];
        if (assign) {
            // Later readers of the unit place it as here: behind the symbol before it.
            FixupRecord* def = DefinitionOf(sym);
            bool inBlock = sym->kind == kSymTypedConst || sym->kind == kSymProc || sym->kind == kSymStringPool;
            if (inBlock && !(def && def->target == sym)) NewSpecialSymInfo(unit, sym, kNotePlaceUnaligned, nullptr);
            sym->value = at;
            placed->emplace_back(sym, section);
        }
        position[section] = at + p.size;
    };
    std::size_t nextHead = 0;
    for (Symbol* sym = UnitSymbolList(unit); sym; sym = sym->next) {
        if (!BeginsBlock(sym)) {
            place(sym);
            continue;
        }
        while (nextHead < heads.size() && !heads[nextHead].listed) place(heads[nextHead++].sym);
        if (nextHead < heads.size()) place(heads[nextHead++].sym);
    }
    while (nextHead < heads.size()) {
        if (!heads[nextHead].listed) place(heads[nextHead].sym);
        ++nextHead;
    }
    for (int s = 0; s < kUnitSections; ++s) {
        position[s] = AlignUp(position[s], linkSectionAligns[s]);
        unit->sectionInfo[s].size = position[s] - unit->sectionInfo[s].address;
    }
}

}  // namespace

void ResetIndirCells() {
    for (Symbol*& bucket : indirTab) {
        while (bucket) {
            Symbol* next = bucket->next;
            MemFree(bucket);
            bucket = next;
        }
    }
    indirCnt = 0;
}

Symbol* GetIndirCell(Symbol* sym) {
    if (sym->kind == kSymClassVmt || sym->kind == kSymType) return sym;
    Symbol*& bucket = indirTab[sym->hash];
    for (Symbol* cell = bucket; cell; cell = cell->next)
        if (cell->value == reinterpret_cast<std::uintptr_t>(sym)) return cell;
    auto* cell = static_cast<Symbol*>(MemAlloc(kSymFixedSize + 1));
    std::memset(cell, 0, kSymFixedSize + 1);
    cell->kind = kSymTypedConst;
    cell->hash = sym->hash;
    cell->value = reinterpret_cast<std::uintptr_t>(sym);
    cell->next = bucket;
    bucket = cell;
    ++indirCnt;
    return cell;
}

std::uint32_t IndirCellCount() { return indirCnt; }

Symbol* IndirCellBucket(int bucket) { return bucket >= 0 && bucket < kCellBuckets ? indirTab[bucket] : nullptr; }

std::uint8_t* GetSymBits(UnitRecord* unit, const Symbol* sym) {
    if (sym->level >= 0 && LinkImageSection(sym) == kLinkSecBss) return nullptr;
    std::int32_t count = 0;
    FixupRecord* table = UnitFixupTable(unit, &count);
    auto* code = static_cast<std::uint8_t*>(unit->emitted[kEmitCode].data);
    std::uint32_t offset = 0;
    bool atBoundary = true;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t kind = FixupKindOf(table[i].deltaAndKind);
        offset += FixupDelta(table[i].deltaAndKind);
        if (kind == fixUnitEnd) break;
        if (kind == fixBlockStart) {
            if (table[i].target == sym) return code + offset;
            atBoundary = false;
            continue;
        }
        if (kind == fixReserved) {
            atBoundary = true;
            continue;
        }
        if (atBoundary) InternalError("L", kLBoundaryNotDefinition);
    }
    return nullptr;
}

bool IsDelayImport(const UnitRecord*, const Symbol* sym) {
    if (sym->kind != kSymProc || !(sym->memberFlags & kLinkSymImportStub)) return false;
    FixupRecord* def = DefinitionOf(sym);
    if (!def) return false;
    std::uint32_t size = BlockSize(def);
    for (std::uint32_t stub : kDelayStubSizes)
        if (size == stub) return true;
    return false;
}

void CalculateSectionSizes() {
    SharedSymbolSetPrimarySymbols();
    std::uint32_t position[kUnitSections] = {};
    for (UnitRecord* u = unitList; u; u = u->next) {
        TouchObjBSS(UnitSymbolList(u));
        PlaceUnit(u, position, nullptr);
    }
    for (int s = 0; s < kUnitSections; ++s) linkedSectionSizes[s] = position[s];
}

void LocateLocalSymbols(const std::uint32_t* bases, bool relocate) {
    std::uint32_t position[kUnitSections];
    for (int s = 0; s < kUnitSections; ++s) position[s] = relocate ? 0 : bases[s];
    for (UnitRecord* u = unitList; u; u = u->next) {
        TouchObjBSS(UnitSymbolList(u));
        std::vector<std::pair<Symbol*, int>> placed;
        PlaceUnit(u, position, &placed);
        if (!relocate) continue;
        // Placed section-relative: the unit's starts and its addresses move by the bases.
        for (int s = 0; s < kUnitSections; ++s) u->sectionInfo[s].address += bases[s];
        for (auto& [sym, section] : placed) sym->value += bases[section];
    }
    SharedSymbolSetSymbolAddrs();
    if (indirCnt == 0) return;
    std::uint32_t at = AlignUp(bases[kLinkSecData] + linkedSectionSizes[kLinkSecData], 8);
    for (Symbol* bucket : indirTab) {
        for (Symbol* cell = bucket; cell; cell = cell->next) {
            cell->version = at;
            at += kIndirCellSize;
        }
    }
}

std::uint32_t IndirCellAddress(const Symbol* cell) { return cell->version; }
