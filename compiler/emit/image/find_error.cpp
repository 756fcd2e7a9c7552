#include "find_error.h"

#include <cstring>
#include <vector>

#include "debug_line_numbers.h"
#include "diagnostics.h"
#include "link_sections.h"
#include "lookup_services.h"
#include "needed_symbols.h"
#include "shared_symbols.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"

namespace {
namespace error_lookup {

void MarkExportedSymbols() {
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (!UnitLinkedIntoImage(u)) continue;
        for (Symbol* s = UnitSymbolList(u); s; s = s->next) {
            if (!(s->extraFlags & kLinkSymExported) || s->kind == kSymAbsolute) continue;
            if (SharedSymbolRecord* shared = FindSharedSymbol(s); shared && shared->primary != s) continue;
            MarkNeeded(s);
        }
    }
}

std::int32_t LineAt(UnitRecord* unit, std::uint32_t offset) {
    std::vector<std::uint32_t> offsets;
    std::vector<std::int32_t> lines;
    std::uint32_t n = GenLineNumbers(unit, &offsets, &lines);
    if (n > static_cast<std::uint32_t>(unit->emitted[kEmitLines].length) / 4 + 1)
        InternalError("L", kLFindErrorTooManyLines);
    if (n == 0) return 0;
    std::uint32_t found = 0;
    for (std::uint32_t i = 1; i < n && offsets[i] <= offset; ++i) found = i;
    return lines[found];
}

}  // namespace error_lookup
}  // namespace

using namespace error_lookup;

UnitRecord* FindError(UnitRecord* main, std::uint32_t address, std::int32_t* line) {
    PutSystemUnitFirst();
    InitUnits();
    if (!systemUnit) InternalError("L", kLFindErrorNoSystem);
    Symbol* tlsIndex = sysinitUnit ? GetSymbol(sysinitUnit, "TlsIndex") : nullptr;
    Symbol* ptrToNil = sysinitUnit ? GetSymbol(sysinitUnit, "PtrToNil") : nullptr;
    std::memset(linkedSectionSizes, 0, sizeof linkedSectionSizes);
    ResetIndirCells();
    InitSharedSymbolTable();
    GatherSharedSymbols();
    linkingPackage = (main->flags & kUnitPackage) != 0;
    // A main block without code (no code generator ran for it) leaves the image without an entry.
    if (main->unitSym && DefinitionOf(main->unitSym)) MarkNeeded(main->unitSym);
    if (ptrToNil && !(ptrToNil->flags & kSymFlagUsed)) MarkNeeded(ptrToNil);
    if (tlsIndex) MarkNeeded(tlsIndex);
    MarkUnwindSections();
    CalculateSectionSizes();
    MarkExportedSymbols();
    const std::uint32_t bases[kUnitSections] = {};
    LocateLocalSymbols(bases, false);
    linkingPackage = false;

    *line = 0;
    std::uint32_t offset = address - kImageCodeRva;
    for (UnitRecord* u = unitList; u; u = u->next) {
        const SectionLinkInfo& text = u->sectionInfo[kLinkSecText];
        if (address < kImageCodeRva || offset < text.address || offset - text.address >= text.size) continue;
        if (u->emitted[kEmitLines].length > 0) {
            InitProcLineTab();
            *line = LineAt(u, offset);
            FinitProcLineTab();
        }
        return u;
    }
    return nullptr;
}

UnitRecord* FindErrorInMainUnit(std::uintptr_t address, std::int32_t* line) {
    UnitRecord* main = nullptr;
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->flags & kUnitMain) main = u;
    *line = 0;
    if (!main) return nullptr;
    return FindError(main, static_cast<std::uint32_t>(address), line);
}
