// The coverage library's name in the image, and the library updated by the link.

#include "library_update.h"

#include <cstdio>
#include <cstring>

#include "coverage_library.h"
#include "diagnostics.h"
#include "file_names.h"
#include "lookup_services.h"
#include "needed_symbols.h"
#include "probe_table.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"
#include "utf8_files.h"

namespace {

constexpr std::size_t kNameCut = kCvrNameBytes - 1;

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutProbeName(std::uint8_t* field, const char* name) {
    std::size_t n = name ? std::strlen(name) : 0;
    if (n > kNameCut) n = kNameCut;
    if (n) std::memcpy(field, name, n);
    field[n] = 0;
}

// A name as the standard file functions of this system take it.
std::string LibraryFileName(const std::string& name) {
#ifdef _WIN32
    char* ansi = Utf8ToAnsiFileName(name.c_str());
    std::string out = ansi ? ansi : name;
    FreeAnsiFileName(ansi);
    return out;
#else
    return HostFileName(name.c_str());
#endif
}

// Whether the unit's code goes into this image (not a run-time package's).
bool InThisImage(const UnitRecord* unit) { return !(unit->flags & kUnitInPackage); }

void LibraryNotCreated(const std::string& path) { Fatal(kMsgCoverageCannotCreate, path.c_str()); }

// Copies the library, when there is one, to the file beside it that the update works on.
bool CopyLibraryFile(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return true;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char piece[16384];
    std::size_t got;
    while (ok && (got = std::fread(piece, 1, sizeof piece, in)) > 0) ok = std::fwrite(piece, 1, got, out) == got;
    if (ok && std::ferror(in)) ok = false;
    std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    return ok;
}

}  // namespace

std::string CoverageLibraryName(const char* imageName) {
    char name[kFnMax];
    FnSepName(imageName, name);
    return std::string(name) + ".cvl";
}

std::string CoverageLibraryPath(const char* imageName) {
    char path[kFnMax];
    FnStrMaxCpy(path, imageName, kFnMax);
    FnSetExt(path, ".cvl");
    return path;
}

std::vector<std::uint8_t> CoverageModuleImage(const UnitRecord* unit) {
    if (unit->coverageEntryCount <= 0 || !unit->coverageEntries) InternalError("L", kLCoverageTableEmpty);
    const std::uint8_t* entries = unit->coverageEntries;
    std::uint32_t probes = 0;
    for (std::int32_t i = 0; i < unit->coverageEntryCount; ++i)
        if (entries[i * kProbeEntrySize] != kProbeMarker) ++probes;
    std::vector<std::uint8_t> image(kCvrHeaderSize + static_cast<std::size_t>(probes) * kCvrRecordSize, 0);
    PutLe32(image.data(), kCvrMagic);
    image[4] = static_cast<std::uint8_t>(kCvrVersion);
    PutLe32(image.data() + 8, probes);
    const char* unitName = unit->unitSym ? unit->unitSym->name : unit->name;
    const Symbol* routine = nullptr;
    std::uint8_t* record = image.data() + kCvrHeaderSize;
    for (std::int32_t i = 0; i < unit->coverageEntryCount; ++i) {
        const std::uint8_t* entry = entries + i * kProbeEntrySize;
        std::uint32_t word = 0;
        std::memcpy(&word, entry + 4, sizeof word);
        if (entry[0] == kProbeMarker) {
            routine = unit->coverageRoutines ? unit->coverageRoutines[word] : nullptr;
            continue;
        }
        PutLe32(record, word);
        PutLe32(record + 4, static_cast<std::uint32_t>(i));
        record[16] = entry[0];
        PutProbeName(record + 17, unitName);
        PutProbeName(record + 98, routine ? routine->name : "");
        record += kCvrRecordSize;
    }
    return image;
}

const char* WhompCoverageLibraryName(const char* imageName) {
    if (!CoverageOn()) return imageName;
    const char* const symbolName = "CoverageLibraryName";
    if (!sysinitUnit) {
        Error(kMsgCoverageRuntimeMissing, "SysInit", symbolName);
        return imageName;
    }
    Symbol* array = GetSymbol(sysinitUnit, symbolName);
    if (!array) return imageName;
    std::uint8_t* bits = array->type && array->type->form == kFormArray ? GetSymBits(sysinitUnit, array) : nullptr;
    if (!bits) {
        Error(kMsgCoverageRuntimeMissing, "System", symbolName);
        return imageName;
    }
    std::string name = CoverageLibraryName(imageName);
    char* ansi = Utf8ToAnsiFileName(name.c_str());
    std::size_t length = std::strlen(ansi ? ansi : name.c_str());
    if (array->type->size < 0 || length + 1 > static_cast<std::size_t>(array->type->size))
        Error(kMsgCoverageNameTooLong, ansi ? ansi : name.c_str());
    else
        std::memcpy(bits, ansi ? ansi : name.c_str(), length + 1);
    FreeAnsiFileName(ansi);
    return imageName;
}

// The update works on a copy beside the library, which replaces it only after a clean close: a
// failure leaves the library and its hits as they were.
void GenCoverageLibrary(const char* imageName) {
    if (!CoverageOn()) return;
    const std::string path = CoverageLibraryPath(imageName);
    const std::string file = LibraryFileName(path);
    std::string work;
    if (!CvlNameBeside(file.c_str(), &work) || !CopyLibraryFile(file, work)) {
        std::remove(work.c_str());
        LibraryNotCreated(path);
    }
    CvlLibrary* lib = CvlOpen(work.c_str(), false);
    if (!lib) {
        std::remove(work.c_str());
        LibraryNotCreated(path);
    }
    bool ok = true;
    for (UnitRecord* u = unitList; u && ok; u = u->next) {
        if (!InThisImage(u) || !u->coverageEntries) continue;
        std::vector<std::uint8_t> image = CoverageModuleImage(u);
        const char* key = u->unitSym ? u->unitSym->name : u->name;
        ok = CvlAddModule(lib, key, image.data(), static_cast<std::uint32_t>(image.size())) != 0;
    }
    if (!CvlClose(lib)) ok = false;
    if (!ok || !CvlReplaceFile(work.c_str(), file.c_str())) {
        std::remove(work.c_str());
        LibraryNotCreated(path);
    }
}
