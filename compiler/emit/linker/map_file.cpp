// Writing the map file.

#include "map_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "compile_driver.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "link_sections.h"
#include "lookup_services.h"
#include "needed_symbols.h"
#include "options.h"
#include "package_exports.h"
#include "package_fixups.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "unit_code_tables.h"
#include "unit_list.h"
#include "utf8_files.h"

namespace {

constexpr int kResourceSearchList = 4;
constexpr std::size_t kMapBuffer = 0x10000;
// The offset added to every address of a segment.
constexpr std::uint32_t kSegmentOffset = 0;

struct MapSymbol {
    int segment;
    std::uint32_t address;
    const char* unitName;
    const char* name;
};

const char* UnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

int CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

bool Listed(std::uint8_t kind) {
    switch (kind) {
        case kSymVar:
        case kSymAbsolute:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymClassVmt:
        case kSymTypedConst:
        case kSymProc:
        case kSymStringPool: return true;
        default: return false;
    }
}

bool IsData(std::uint8_t kind) {
    return kind == kSymVar || kind == kSymThreadVar || kind == kSymClassVarStorage || kind == kSymTypedConst;
}

class MapWriter {
public:
    MapWriter(std::FILE* file, const std::uint32_t* bases) : f_(file), bases_(bases) {
        int number = 0;
        for (int s = 0; s < kUnitSections; ++s) {
            if (linkSectionSegClassNames[s]) ++number;
            segment_[s] = number;
        }
    }

    void Segments() {
        std::fprintf(f_, "\n Start         Length     Name                   Class\n");
        for (int s = 0; s < kUnitSections; ++s) {
            if (!linkSectionSegClassNames[s]) continue;
            std::fprintf(f_, " %04X:%08lX %08lXH %-23s %s\n", segment_[s],
                         static_cast<unsigned long>(bases_[s] + kSegmentOffset),
                         static_cast<unsigned long>(linkedSectionSizes[s]), linkSectionSegmentNames[s],
                         linkSectionSegClassNames[s]);
        }
    }

    void Details() {
        std::fprintf(f_, "\n\nDetailed map of segments\n\n");
        for (int s = 0; s < kUnitSections; ++s) {
            if (!linkSectionSegClassNames[s]) continue;
            for (UnitRecord* u = unitList; u; u = u->next) {
                if (!UnitLinkedIntoImage(u) || u->sectionInfo[s].size == 0) continue;
                const char* group = linkSectionSegGroupNames[s] ? linkSectionSegGroupNames[s] : "(none)";
#ifdef QX_TARGET_X86
                std::fprintf(f_, " %04X:%08lX %08lX C=%-8s S=%-8s G=%-8s M=%-8s ACBP=%02X\n", segment_[s],
                             static_cast<unsigned long>(u->sectionInfo[s].address - (bases_[s] - kSegmentOffset)),
                             static_cast<unsigned long>(u->sectionInfo[s].size), linkSectionSegClassNames[s],
                             linkSectionSegmentNames[s], group, UnitName(u), MapAcbpOfAlign(linkSectionAligns[s]));
#else
                std::fprintf(f_, " %04X:%08lX %08lX C=%-8s S=%-8s G=%-8s M=%-8s ALIGN=%d\n", segment_[s],
                             static_cast<unsigned long>(u->sectionInfo[s].address - (bases_[s] - kSegmentOffset)),
                             static_cast<unsigned long>(u->sectionInfo[s].size), linkSectionSegClassNames[s],
                             linkSectionSegmentNames[s], group, UnitName(u), static_cast<int>(linkSectionAligns[s]));
#endif
            }
        }
    }

    void Publics() {
        std::vector<UnitRecord*> units;
        for (UnitRecord* u = unitList; u; u = u->next)
            if (UnitLinkedIntoImage(u)) units.push_back(u);
        std::stable_sort(units.begin(), units.end(),
                         [](UnitRecord* a, UnitRecord* b) { return CompareNoCase(UnitName(a), UnitName(b)) < 0; });
        std::vector<MapSymbol> all;
        for (UnitRecord* u : units) {
            std::size_t from = all.size();
            for (Symbol* s = UnitSymbolList(u); s; s = s->next) {
                if (!(s->flags & kSymFlagUsed) || !s->name[0] || !Listed(s->kind) || s->level < 0) continue;
                if (IsData(s->kind) && IsPackageDataImport(s)) continue;
                int section = LinkImageSection(s);
                if (u == sysinitUnit && std::strcmp(s->name, "TlsLast") == 0) section = kLinkSecTls;
                all.push_back({segment_[section],
                               static_cast<std::uint32_t>(s->value) + kSegmentOffset - bases_[section], UnitName(u),
                               s->name});
            }
            std::stable_sort(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(),
                             [](const MapSymbol& a, const MapSymbol& b) { return CompareNoCase(a.name, b.name) < 0; });
        }
        std::fprintf(f_, "\n\n  Address             Publics by Name\n\n");
        for (const MapSymbol& m : all) Line(m);
        std::stable_sort(all.begin(), all.end(), [](const MapSymbol& a, const MapSymbol& b) {
            return a.segment != b.segment ? a.segment < b.segment : a.address < b.address;
        });
        std::fprintf(f_, "\n\n  Address             Publics by Value\n\n");
        for (const MapSymbol& m : all) Line(m);
    }

    void LineNumbers(MapLineSource source) {
        for (UnitRecord* u = unitList; u && source; u = u->next) {
            if (!UnitLinkedIntoImage(u)) continue;
            MapLinePairs pairs = source(u);
            if (pairs.empty()) continue;
            auto* stretches = static_cast<const CorrespondenceRecord*>(u->emitted[kEmitCorrespondence].data);
            std::int32_t n =
                u->emitted[kEmitCorrespondence].length / static_cast<std::int32_t>(sizeof(CorrespondenceRecord));
            std::int32_t unitLine = 1;
            for (std::int32_t k = 0; k < n; ++k) {
                const CorrespondenceRecord& stretch = stretches[k];
                const char* file = FileNameOfIndex(u, stretch.third);
                for (const auto& [address, line] : pairs) {
                    if (line < unitLine || line >= unitLine + static_cast<std::int32_t>(stretch.second)) continue;
                    Entry(u, file, address, static_cast<std::int32_t>(stretch.first) + (line - unitLine));
                }
                unitLine += static_cast<std::int32_t>(stretch.second);
            }
        }
        std::fprintf(f_, "\n");
    }

    void ResourceFiles() {
        std::fprintf(f_, "\nBound resource files\n\n");
        for (UnitRecord* u = unitList; u; u = u->next) {
            if (!UnitLinkedIntoImage(u)) continue;
            for (const DepFile* d = u->depFiles; d; d = d->next) {
                if (d->kind != kDepResource) continue;
                char found[kFnMax] = {};
                bool located = GetTimeStamp(nullptr, kResourceSearchList, d->name, found) != 0;
                std::fprintf(f_, "%s\n", located ? found : d->name);
            }
        }
        std::fprintf(f_, "\n");
    }

    void EntryPoint(std::uint32_t entry) {
        int segment = 0;
        std::uint32_t offset = entry;
        for (int s = 0; s < kUnitSections; ++s) {
            if (!linkSectionSegClassNames[s]) continue;
            if (entry >= bases_[s] && entry - bases_[s] < linkedSectionSizes[s]) {
                segment = segment_[s];
                offset = entry - bases_[s];
                break;
            }
        }
        std::fprintf(f_, "\nProgram entry point at %04X:%08lX\n", segment, static_cast<unsigned long>(offset));
    }

private:
    void Line(const MapSymbol& m) {
        std::fprintf(f_, " %04X:%08X       %s.%s\n", m.segment, m.address, m.unitName, m.name);
    }

    // The code's segment: the section with a class name that holds the address (.text otherwise).
    int CodeSection(std::uint32_t address) const {
        for (int s = 0; s < kUnitSections; ++s)
            if (linkSectionSegClassNames[s] && address >= bases_[s] && address - bases_[s] < linkedSectionSizes[s])
                return s;
        return kLinkSecText;
    }

    void Entry(const UnitRecord* unit, const char* file, std::uint32_t address, std::int32_t line) {
        int section = CodeSection(address);
        if (unit != lineUnit_ || CompareNoCase(file, lineFile_.c_str()) != 0 || section != lineSection_) {
            std::fprintf(f_, "\n\nLine numbers for %s(%s) segment %s\n", UnitName(unit), file,
                         linkSectionSegmentNames[section]);
            lineUnit_ = unit;
            lineFile_ = file;
            lineSection_ = section;
            lineCount_ = 0;
        }
        if (lineCount_++ % 4 == 0) std::fprintf(f_, "\n");
        std::uint32_t shown = address ? address - bases_[kLinkSecText] : 0;
        std::fprintf(f_, " %5ld %04X:%08lX", static_cast<long>(line), segment_[section],
                     static_cast<unsigned long>(shown));
    }

    std::FILE* f_;
    const std::uint32_t* bases_;
    int segment_[kUnitSections];
    const UnitRecord* lineUnit_ = nullptr;
    std::string lineFile_;
    int lineSection_ = -1;
    int lineCount_ = 0;
};

}  // namespace

std::uint8_t MapAcbpOfAlign(std::uint32_t align) {
    if (align <= 1) return 0x29;
    if (align == 2) return 0x49;
    if (align <= 4) return 0xA9;
    if (align <= 16) return 0x69;
    return 0x89;
}

MapFileHooks mapFileHooks = {};

void CreateMapFile(const char* outputName, const std::uint32_t* bases, std::uint32_t entryAddress,
                   MapLineSource lines) {
    if (!lines) lines = mapFileHooks.lineNumbers;
    std::uint8_t level = compOptions.mapFile;
    if (level == 0) return;
    char name[kFnMax];
    MakeExtOutputFileName(name, outputName, ".map");
    if (uremove(name) != 0 && errno != ENOENT) Fatal(kMsgMapCannotCreate, name);
    std::FILE* f = ufopen(name, "w+");
    if (!f) Fatal(kMsgMapCannotCreate, name);
    std::setvbuf(f, nullptr, _IOFBF, kMapBuffer);
    MapWriter map(f, bases);
    map.Segments();
    map.Details();
    if (level >= kMapPublics) map.Publics();
    if (level >= kMapDetailed) map.LineNumbers(lines);
    map.ResourceFiles();
    map.EntryPoint(entryAddress);
    if (std::fclose(f) != 0) Error(kMsgMapCloseError, name);
}
