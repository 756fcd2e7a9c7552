/*
 * Describes the unit list to WriteDebugInfo as names, section extents and callbacks, so lines and
 * symbols are generated only when a callback runs. For one unit writeLines has to run before
 * writeSymbols: it fills procLineTab, which stays in place for GenSymbols and is released
 * afterwards. All units share that table, so they must be handled one after the other. The map
 * file reaches the same line walk through a hook of its own.
 */
#include "debug_image_form.h"

#include "debug_global_symbols.h"
#include "debug_line_numbers.h"
#include "debug_unit_symbols.h"
#include "link_sections.h"
#include "needed_symbols.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"

DebugBlockSource DebugSourceOfUnits(UnitRecord* units) {
    DebugBlockSource source;
    for (UnitRecord* u = units; u; u = u->next) {
        DebugUnitSource unit;
        unit.name = DeclaredUnitName(u);
        unit.package = !UnitLinkedIntoImage(u);
        const int sections[kDbgSectionCount] = {kLinkSecText, kLinkSecIText, kLinkSecData, kLinkSecBss};
        for (int s = 0; s < kDbgSectionCount; ++s) {
            unit.start[s] = u->sectionInfo[sections[s]].address;
            unit.size[s] = u->sectionInfo[sections[s]].size;
        }
        if (u->emitted[kEmitLines].length > 0)
            unit.writeLines = [u](const DebugBases& bases) {
                InitProcLineTab();
                return WriteLineNumbers(u, bases.code);
            };
        unit.writeSymbols = [u](const DebugBases& bases) {
            // Without a line table the routines have no line records.
            if (u->emitted[kEmitLines].length <= 0) InitProcLineTab();
            std::uint32_t size = GenSymbols(u, bases);
            FinitProcLineTab();
            return size;
        };
        source.units.push_back(std::move(unit));
    }
    // The callbacks hold plain pointers to the units, so the list has to outlive the returned
    // source.
    source.writeGlobalSymbols = [units](const DebugBases& bases) { return WriteGlobalSyms(units, bases); };
    return source;
}

std::uint32_t WriteImageDebugInfo(std::uint32_t codeBase, std::uint32_t initCodeBase, std::uint32_t dataBase,
                                  std::uint32_t bssBase, std::uint32_t sectionRva, std::uint32_t fileOffset) {
    dbObjectForm = false;
    InitDebugInfoScribble();
    std::uint32_t size = 0;
    try {
        size = WriteDebugInfo(DebugSourceOfUnits(unitList), codeBase, initCodeBase, dataBase, bssBase, sectionRva,
                              fileOffset);
    } catch (...) {
        ShutdownDebugInfoScribble();
        // A failure between a unit's lines and its symbols leaves procLineTab filled; it is
        // released here before the error travels on.
        FinitProcLineTab();
        throw;
    }
    ShutdownDebugInfoScribble();
    return size;
}

MapLinePairs DebugMapLinePairs(UnitRecord* unit) {
    MapLinePairs pairs;
    if (!unit || unit->emitted[kEmitLines].length <= 0) return pairs;
    std::vector<std::uint32_t> offsets;
    std::vector<std::int32_t> lines;
    // GenLineNumbers clears and refills procLineTab. The current table is moved aside and swapped
    // back, so that asking for map lines does not lose the records of a unit still being
    // generated.
    std::vector<DebugProcLines> saved;
    saved.swap(procLineTab);
    GenLineNumbers(unit, &offsets, &lines);
    procLineTab.swap(saved);
    // The closing pair only ends the last line: the map lists where lines start.
    std::size_t n = offsets.empty() ? 0 : offsets.size() - 1;
    for (std::size_t i = 0; i < n; ++i)
        if (lines[i] > 0) pairs.emplace_back(offsets[i], lines[i]);
    return pairs;
}

void InstallDebugInfoGeneration() { mapFileHooks.lineNumbers = DebugMapLinePairs; }
