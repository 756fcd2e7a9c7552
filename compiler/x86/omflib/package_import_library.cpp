// The import library: a header page, each kept unit's module from a page boundary (an import
// module, or the unit's whole object module when it is copied whole), and a 4-byte closing record.
// The page starts at 16 and doubles until every module's page number fits 16 bits.

#include "package_import_library.h"

#include <cstring>
#include <string>
#include <vector>

#include "compile_driver.h"
#include "debug_object_form.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "export_sections.h"
#include "file_names.h"
#include "omf_data.h"
#include "omf_debug_segments.h"
#include "omf_module.h"
#include "omf_module_state.h"
#include "omf_records.h"
#include "options.h"
#include "package_exports.h"
#include "package_information.h"
#include "package_units.h"
#include "string_buffers.h"
#include "symbol.h"
#include "unit.h"
#include "unit_aliases.h"
#include "utf8_files.h"

namespace omflib {

namespace {

constexpr std::uint8_t kImportLibHeader = 0xF0;
constexpr std::uint8_t kImportLibEnd = 0xF1;
constexpr std::uint32_t kFirstImportPage = 16;
constexpr std::uint32_t kImportMemberMask = 0x8A;
constexpr std::uint32_t kImportMember = 0x08;
constexpr std::uint32_t kCopiedWhole = 0x280;
constexpr std::uint8_t kWholeModuleOptions = 0x0E;
constexpr std::uint32_t kPackageFlag = 0x0400;
constexpr std::uint8_t kFixData = 0x06;
constexpr std::int32_t kMsgNotFound = ErrId(26);
enum : int {
    kLiNoPackageName = 1132,
    kLiPageNumbers = 1180,
    kLiEmptyLibrary = 1055,
    kLiWholeModule = 1042,
    kLiNoInitEntry = 673,
    kLiNoFinalizationEntry = 674,
    kLiEmptyModule = 976,
    kLiNoPairInit = 453,
    kLiNoPairExit = 477,
};
// The segments of an import module: the two tables, then the debug information's.
constexpr std::uint32_t kSegDebugSymbols = 3;
constexpr std::uint32_t kSegDebugTypes = 4;
constexpr std::uint32_t kSegDebugNames = 5;

const char* UnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

std::int32_t Zeros(std::FILE* stream, std::uint32_t n) {
    static const std::uint8_t zeros[512] = {};
    if (stream)
        for (std::uint32_t left = n; left; left -= left < 512 ? left : 512)
            omf::WriteRaw(stream, zeros, left < 512 ? left : 512);
    return static_cast<std::int32_t>(n);
}

std::int32_t PadToPage(std::FILE* stream, std::int64_t at, std::uint32_t page) {
    return at % page ? Zeros(stream, static_cast<std::uint32_t>(page - at % page)) : 0;
}

std::int32_t Header(std::FILE* stream, std::uint32_t page) {
    std::uint8_t head[3] = {kImportLibHeader, static_cast<std::uint8_t>((page - 3) & 0xFF),
                            static_cast<std::uint8_t>((page - 3) >> 8)};
    if (stream) omf::WriteRaw(stream, head, 3);
    return 3 + Zeros(stream, page - 3);
}

std::int32_t End(std::FILE* stream) {
    static const std::uint8_t end[4] = {kImportLibEnd, 1, 0, 0};
    if (stream) omf::WriteRaw(stream, end, 4);
    return 4;
}

ExportEntry* ExportOf(UnitRecord* unit, const Symbol* routine, int error) {
    for (ExportEntry* e = unit->exports; e; e = e->next)
        if (e->symbol == routine) return e;
    InternalError("LI", error);
}

ExportEntry* FindExport(UnitRecord* unit, const char* symbolName) {
    for (ExportEntry* e = unit->exports; e; e = e->next)
        if (e->symbol && std::strcmp(e->symbol->name, symbolName) == 0) return e;
    return nullptr;
}

// One 6-byte table entry: its external, its data and the fixup of its address.
std::int32_t TableEntry(std::FILE* stream, std::uint32_t segment, std::uint32_t offset, std::uint32_t external,
                        const char* name) {
    omf::RecordBody extdef;
    extdef.Counted(name);
    extdef.Index(0);
    std::int32_t size = omf::WriteRecord(stream, omf::kEXTDEF, extdef);
    omf::RecordBody data;
    data.Index(segment);
    data.Word(offset);
    data.Byte(0);
    data.Byte(0);  // the initialization priority
    data.Dword(0);
    size += omf::WriteRecord(stream, omf::kLEDATA, data);
    omf::RecordBody fixup;
    // M = 1, location 9 (32-bit offset), at 2 in the data record.
    fixup.Byte(0x80 | (9 << 2) | 0);
    fixup.Byte(2);
    fixup.Byte(kFixData);
    fixup.Index(segment);
    fixup.Index(external);
    size += omf::WriteRecord(stream, omf::kFIXUPP32, fixup);
    return size;
}

std::int32_t WholeModule(std::FILE* stream, UnitRecord* unit) {
    std::uint8_t saved = compOptions.objOutput;
    compOptions.objOutput = kWholeModuleOptions;
    omf::MakeObjFileName(UnitName(unit), ".obj");
    std::int32_t size = omf::WriteObjModule(stream, unit);
    compOptions.objOutput = saved;
    if (size < 1) InternalError("LI", kLiWholeModule);
    return size;
}

std::string Named(const char* name, const char* extension) { return std::string(GetUnitAlias(name)) + extension; }

// The debug information of an import module: the unit's types and their names, without the
// routines, whose code the run-time package holds.
struct ImportDebug {
    bool on = false;
    DebugObjectInfo info;
    ImportDebug() = default;
    ImportDebug(const ImportDebug&) = delete;
    ImportDebug& operator=(const ImportDebug&) = delete;
    ~ImportDebug() {
        if (!on) return;
        omf::DisposeDebugChains();
        omf::FreeObjBuffers();
    }
};

std::int32_t ImportModule(std::FILE* stream, UnitRecord* unit, UnitRecord* package, const char* packageFile,
                          ImportDebug& debug);

}  // namespace

std::int32_t WriteImportModule(std::FILE* stream, UnitRecord* unit, UnitRecord* package, const char* packageFile) {
    ImportDebug debug;
    return ImportModule(stream, unit, package, packageFile, debug);
}

namespace {

std::int32_t ImportModule(std::FILE* stream, UnitRecord* unit, UnitRecord* package, const char* packageFile,
                          ImportDebug& debug) {
    omf::genObjUnit = unit;
    const char* unitName = UnitName(unit);
    ExportEntry* init = FindExport(unit, unitName);
    if (!init) InternalError("LI", kLiNoInitEntry);
    ExportEntry* exit = FindExport(unit, "Finalization");
    if (!exit) InternalError("LI", kLiNoFinalizationEntry);
    WalkedTable pairs;
    InitWalkedTable(&pairs);
    GatherUnitClassInitEntries(unit, &pairs);
    std::vector<Symbol*> classInits(pairs.ordered, pairs.ordered + (pairs.orderedCount / 2) * 2);
    ClearWalkedTable(&pairs);
    std::uint32_t tableLength = static_cast<std::uint32_t>(6 * (classInits.size() / 2 + 1));
    bool withDebug = false;
    if (compOptions.debugInfoFlags) {
        omf::AllocObjBuffers();
        debug.on = true;
        // Types only: they hold no addresses, so the symbols need no fixups here.
        withDebug = GenerateDebugInfoObj(unit, &debug.info, false);
        if (withDebug) omf::MakeDebugChains(debug.info);
    }
    std::int32_t size = omf::WriteTheadr(stream, FileNameOfIndex(unit, 0), false);
    size += omf::WriteTranslator(stream);
    size += omf::WriteOwnFlags(stream, omf::UnitFlagsWord(unit) | kPackageFlag);
    if (withDebug) {
        size += omf::WriteExternalDebugTypes(stream, debug.info);
        size += omf::WritePublicDebugTypes(stream, debug.info);
    }
    for (Symbol* required = package->packages; required; required = required->next)
        size += omf::WriteOwnFileName(stream, omf::kOwnDependency, Named(required->name, ".vki").c_str());
    {
        static const char* const names[] = {"",       "_INIT_",   "INITDATA", "_EXIT_",   "EXITDATA", "$$BSYMS",
                                            "DEBSYM", "$$BTYPES", "DEBTYP",   "$$BNAMES", "DEBNAM"};
        size += omf::WriteLNames(stream, names, withDebug ? 11 : 5);
        size += omf::WriteSegDef(stream, 4, tableLength, 2, 3);
        size += omf::WriteSegDef(stream, 4, tableLength, 4, 5);
        if (withDebug) {
            size += omf::WriteSegDef(stream, 4, static_cast<std::uint32_t>(debug.info.symbols.size()), 6, 7);
            size += omf::WriteSegDef(stream, 4, static_cast<std::uint32_t>(debug.info.types.size()) + 4, 8, 9);
            size += omf::WriteSegDef(stream, 4, static_cast<std::uint32_t>(debug.info.names.size()) + 1, 10, 11);
        }
    }
    size += omf::WriteOwnFileName(stream, omf::kOwnObjectName, (std::string(unitName) + ".obj").c_str());
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next)
        if (imp->kind == kSymUnit)
            size += omf::WriteOwnFileName(stream, omf::kOwnDependency, Named(imp->name, ".obj").c_str());
    for (ExportEntry* e = unit->exports; e; e = e->next) {
        if (e->symbol && e->symbol->kind == kSymAbsolute) {
            StrBuf version;
            StrBufInit(&version, &MemAllocator);
            VersionNameSB(&version, unit, e->symbol);
            size += omf::WriteImpDef(stream, version.data, packageFile, e->name);
            StrBufFree(&version);
        } else {
            size += omf::WriteImpDef(stream, e->name, packageFile, nullptr);
        }
    }
    // The class constructors run before the unit's initialization, the destructors after its
    // finalization in the opposite order.
    std::uint32_t external = 0, initAt = 0, exitAt = 0;
    for (std::size_t i = 0; i < classInits.size(); i += 2, initAt += 6)
        size += TableEntry(stream, 1, initAt, ++external, ExportOf(unit, classInits[i], kLiNoPairInit)->name);
    size += TableEntry(stream, 1, initAt, ++external, init->name);
    size += TableEntry(stream, 2, exitAt, ++external, exit->name);
    exitAt += 6;
    for (std::size_t i = classInits.size(); i >= 2; i -= 2, exitAt += 6)
        size += TableEntry(stream, 2, exitAt, ++external, ExportOf(unit, classInits[i - 1], kLiNoPairExit)->name);
    if (withDebug) {
        size += omf::FlushDebugSymbolsObj(stream, kSegDebugSymbols);
        size += omf::FlushDebugTypesObj(stream, kSegDebugTypes);
        size += omf::FlushDebugNamesObj(stream, kSegDebugNames);
    }
    if (debug.on) ShutdownDebugInfo();
    omf::RecordBody end;
    end.Byte(0);
    size += omf::WriteRecord(stream, omf::kMODEND32, end);
    if (size < 1) InternalError("LI", kLiEmptyModule);
    return size;
}

std::int64_t WriteLibrary(std::FILE* stream, const std::vector<UnitRecord*>& units, UnitRecord* package,
                          const char* packageFile, std::uint32_t page) {
    std::int64_t size = Header(stream, page);
    for (UnitRecord* unit : units) {
        size += (unit->flags & kCopiedWhole) == kCopiedWhole ? WholeModule(stream, unit)
                                                             : WriteImportModule(stream, unit, package, packageFile);
        size += PadToPage(stream, size, page);
    }
    size += End(stream);
    if (size < 1) InternalError("LI", kLiEmptyLibrary);
    return size;
}

}  // namespace

std::uint32_t ImportLibraryPageSize(std::int64_t size, std::size_t units) {
    std::uint32_t page = kFirstImportPage;
    while (static_cast<std::int64_t>(page) * 0xFFFF <
           size + static_cast<std::int64_t>(page - kFirstImportPage) * static_cast<std::int64_t>(units))
        page *= 2;
    return page;
}

void GenImportLibrary(UnitRecord* package) {
    const char* own = package->unitSym ? package->unitSym->name : nullptr;
    if (own && *own == '.') ++own;
    if ((package->flags & kUnitPackage) && (!own || !*own)) InternalError("LI", kLiNoPackageName);
    const char* name = GetUnitAlias(own ? own : package->name);
    char file[260] = "";
    if (compOptions.vkiOutputDir[0]) {
        FnStrMaxCpy(file, compOptions.vkiOutputDir, sizeof file);
        std::size_t n = std::strlen(file);
        if (file[n - 1] != '\\' && file[n - 1] != '/') FnStrMaxCat(file, "\\", sizeof file);
    }
    FnStrMaxCat(file, name, sizeof file);
    FnStrMaxCat(file, ".vki", sizeof file);
    char packageFile[kFnMax] = "";
    MakeLibPackageName(packageFile, name);
    std::vector<UnitRecord*> units;
    std::vector<UnitRecord*> order = PackageUnitOrder(package);
    for (UnitRecord* u : order)
        if (order.size() == 1 || (u->flags & kImportMemberMask) == kImportMember ||
            (u->flags & kCopiedWhole) == kCopiedWhole)
            units.push_back(u);
    UnitRecord* savedUnit = omf::genObjUnit;
    char savedOutput[sizeof omf::outputName];
    FnStrMaxCpy(savedOutput, omf::outputName, sizeof savedOutput);
    std::int64_t size = WriteLibrary(nullptr, units, package, packageFile, kFirstImportPage);
    std::uint32_t page = ImportLibraryPageSize(size, units.size());
    std::FILE* stream = ufopen(file, "wb");
    if (!stream) Fatal(kMsgNotFound, file);
    FnStrMaxCpy(omf::outputName, file, sizeof omf::outputName);
    try {
        size = WriteLibrary(stream, units, package, packageFile, page);
    } catch (...) {
        std::fclose(stream);
        omf::genObjUnit = savedUnit;
        throw;
    }
    std::fclose(stream);
    omf::genObjUnit = savedUnit;
    FnStrMaxCpy(omf::outputName, savedOutput, sizeof omf::outputName);
    if (size / page > 0xFFFF) InternalError("LI", kLiPageNumbers);
}

}  // namespace omflib
