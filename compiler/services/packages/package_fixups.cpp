// Placement of a run-time package's units, made again as the linker made it.

#include "package_fixups.h"

#include <unordered_map>

#include "address_queries.h"
#include "debug_symbol_services.h"
#include "diagnostics.h"
#include "header_symbols.h"
#include "link_sections.h"
#include "package_records.h"
#include "process_lifecycle.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_code_tables.h"
#include "unit_list.h"

const std::uint32_t linkSectionAligns[kUnitSections] = {4, 4, 4, 4, 4, 4, 1, 1, 1, 4, 4};

namespace {

// Second flag byte: a symbol the linker took into the package.
constexpr std::uint8_t kSymTakenIntoPackage = 0x80;
// Kinds of the unit's placement notes: placed behind the symbol before it, not placed at all.
constexpr std::uint8_t kNotePlaceUnaligned = 1;
constexpr std::uint8_t kNoteNotPlaced = 2;

#ifdef QX_TARGET_X86
constexpr std::uint32_t kTableAlign = 4;
constexpr std::uint32_t kResStringSize = 8;
#else
constexpr std::uint32_t kTableAlign = 8;
constexpr std::uint32_t kResStringSize = 16;
#endif

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t align) {
    return align <= 1 ? value : (value + align - 1) / align * align;
}

struct Placement {
    std::uint32_t align;
    std::uint32_t size;
    bool placed;  // false: the symbol gets no address of its own
};

Placement PlacementOf(Symbol* sym, const LinkSymbolRecord& record) {
    switch (sym->kind) {
        case kSymVar:
        case kSymClassVarStorage:
        case kSymThreadVar: {
            const TypeRecord* t = sym->type;
            return {t ? 1u << (t->align & 0x0F) : 1u, t && t->size > 0 ? static_cast<std::uint32_t>(t->size) : 0u,
                    true};
        }
        case kSymTypedConst:
        case kSymProc:
        case kSymStringPool: return {1u << (record.alignCode & 0x0F), record.size, true};
        case kSymClassVmt: return {kTableAlign, record.size, true};
        case kSymType: {
            Symbol* own = sym->type ? sym->type->typeSym : nullptr;
            if (!own) InternalError("BC", kBCTypeWithoutSymbol);
            // Another symbol's type shares that symbol's type information.
            if (own != sym) {
                sym->value = own->value;
                return {1, 0, false};
            }
            return {kTableAlign, record.size, record.size != 0};
        }
        case kSymResString: return {kTableAlign, kResStringSize, true};
        default: return {1, 0, false};
    }
}

void PlaceUnit(UnitRecord* unit, const PackageDirNode* entry) {
    // The notes of the unit's symbols; the last one of a symbol counts.
    std::unordered_map<const Symbol*, std::uint8_t> notes;
    for (const SpecialSymInfo* e = unit->specialSyms; e; e = e->next) {
        std::uint8_t kind = e->kind & 3;
        if (e->symbol && (kind == kNotePlaceUnaligned || kind == kNoteNotPlaced)) notes[e->symbol] = kind;
    }
    std::uint32_t cursor[kUnitSections];
    for (int s = 0; s < kUnitSections; ++s) {
        cursor[s] = AlignUp(entry->linkAddresses[s], linkSectionAligns[s]);
        unit->sectionInfo[s].address = cursor[s];
    }
    std::uint32_t count = 0;
    const LinkSymbolRecord* records = UnitLinkSymbols(unit, &count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Symbol* sym = records[i].symbol;
        if (!sym) continue;
        bool unaligned = false;
        if (auto note = notes.find(sym); note != notes.end()) {
            if (note->second == kNoteNotPlaced) continue;
            unaligned = sym->kind == kSymTypedConst || sym->kind == kSymProc || sym->kind == kSymStringPool;
        }
        if (!(sym->extraFlags & kSymTakenIntoPackage) || sym->level < 0) continue;
        sym->flags |= kSymPresent;
        Placement p = PlacementOf(sym, records[i]);
        if (!p.placed) continue;
        int section = PackageSymbolSection(sym);
        std::uint32_t at = unaligned ? cursor[section] : AlignUp(cursor[section], p.align);
        sym->value = at;
        cursor[section] = at + p.size;
    }
    for (int s = 0; s < kUnitSections; ++s) {
        cursor[s] = AlignUp(cursor[s], linkSectionAligns[s]);
        unit->sectionInfo[s].size = cursor[s] - unit->sectionInfo[s].address;
    }
    unit->flags |= kUnitPackagePlaced;
}

}  // namespace

int PackageSymbolSection(const Symbol* sym) {
    // The linker's own section of each symbol; import entries are .idata, which counts as .text.
    return sym->level < 0 ? kLinkSecText : LinkImageSection(sym);
}

void FixupPackageContaining(UnitRecord* unit) {
    ++LineCacheGeneration;
    const char* name = unit->unitSym ? unit->unitSym->name : unit->name;
    PackageRecord* package = FindPackageOfUnit(name);
    if (!package) InternalError("BC", kBCNoPackageOfUnit);
    for (const PackageDirNode* entry = package->contains; entry; entry = entry->next) {
        UnitRecord* member = FindPkgUnit(entry->name, package);
        if (!member || (member->flags & (kUnitWeakPackage | kUnitPackagePlaced))) continue;
        PlaceUnit(member, entry);
    }
}
