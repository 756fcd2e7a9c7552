// The static library: a header page, each unit's module from a page boundary, a closing page,
// then the dictionary from a 512-byte boundary. When the page numbers do not fit 16 bits the whole
// file is written again with larger pages.

#include "package_library.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "compile_context.h"
#include "compile_engine.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "header_file.h"
#include "library_dictionary.h"
#include "omf_module.h"
#include "omf_module_state.h"
#include "omf_records.h"
#include "options.h"
#include "package_headers.h"
#include "package_import_library.h"
#include "package_units.h"
#include "symbol.h"
#include "unit.h"
#include "utf8_files.h"

namespace omflib {

namespace {

constexpr std::uint8_t kObjOutputObjects = 0x03;
constexpr std::uint8_t kObjOutputPackageLibrary = 0x20;
constexpr std::uint8_t kLibHeader = 0xF0;
constexpr std::uint8_t kLibEnd = 0xF1;
// The page size tried first: 16-bit page numbers then reach 32 x 65536 bytes, 2 MB, before the
// library has to be written again.
constexpr std::uint32_t kFirstLibraryPage = 32;
// The largest page a library may have; PageRecord can still store its length, 0x8000 - 3, in two
// bytes.
constexpr std::uint32_t kMaxPage = 0x8000;
constexpr int kWPageTooLarge = 8600;
constexpr int kLiNotPackage = 1270;
constexpr int kLfNoName = 1277;
constexpr std::int32_t kMsgCannotCreate = ErrId(121);
constexpr int kObjDirList = 0;

// Shared by WriteLibrary, which adds the modules, and the public sink, which captures nothing and
// so needs it at namespace scope. It is cleared at the start of each pass and when the writing
// ends, whether it succeeds or fails.
Dictionary dictionary;

// The count is signed so that the last step may take it below zero: 600 bytes go out as 512 and
// 88, and a count of 0 writes nothing.
void Zeros(std::FILE* stream, std::int64_t n) {
    static const char zeros[512] = {};
    for (; n > 0; n -= static_cast<std::int64_t>(sizeof zeros))
        std::fwrite(zeros, 1, static_cast<std::size_t>(n < 512 ? n : 512), stream);
}

// A record of one page less its three header bytes, all zero.
void PageRecord(std::FILE* stream, std::uint8_t type, std::uint32_t page) {
    // The length is stored low byte first and leaves out the head itself: a page of 32 gives 29,
    // stored as 1D 00.
    std::uint8_t head[3] = {type, static_cast<std::uint8_t>((page - 3) & 0xFF),
                            static_cast<std::uint8_t>((page - 3) >> 8)};
    std::fwrite(head, 1, 3, stream);
    Zeros(stream, page - 3);
}

// Adds nothing on a boundary; at offset 100 with pages of 32 the remainder is 4, so 28 zeros
// follow.
void PadToPage(std::FILE* stream, std::uint32_t page) {
    long at = std::ftell(stream);
    if (at % page) Zeros(stream, page - at % page);
}

const char* ModuleName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

// One whole pass at the given page size. The result is the offset just past the closing page, from
// which the caller judges whether every page number fitted.
std::int64_t WriteLibrary(std::FILE* stream, UnitRecord* package, std::uint32_t page) {
    dictionary.Clear();
    PageRecord(stream, kLibHeader, page);
    for (UnitRecord* unit : PackageUnits(package, false)) {
        long at = std::ftell(stream);
        // The module is entered before it is written, because its publics reach the dictionary
        // through the sink during the writing and belong to the module entered last. The division
        // is exact, as each module starts on a page boundary. A number too large for the cast
        // occurs only in a pass whose size makes the caller write again.
        dictionary.AddModule(ModuleName(unit), static_cast<std::uint16_t>(at / page));
        omf::WriteObjModule(stream, unit);
        PadToPage(stream, page);
    }
    PageRecord(stream, kLibEnd, page);
    return std::ftell(stream);
}

// Stores the value low byte first and leaves the stream just behind it, so the caller must seek
// before writing anything else.
void Put32(std::FILE* stream, long at, std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    std::fseek(stream, at, SEEK_SET);
    std::fwrite(b, 1, 4, stream);
}

void WriteDictionary(std::FILE* stream) {
    long at = std::ftell(stream);
    if (at % kDictBlockSize) Zeros(stream, kDictBlockSize - at % kDictBlockSize);
    long offset = std::ftell(stream);
    std::uint32_t blocks = 0;
    std::vector<std::uint8_t> bytes = dictionary.Build(&blocks);
    // Both fields lie in the zero body of the header page, right behind its three-byte head. They
    // can be filled in only now, when the dictionary's offset and block count are known.
    Put32(stream, 3, static_cast<std::uint32_t>(offset));
    Put32(stream, 7, blocks);
    std::fseek(stream, offset, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

// A path as the librarian reads it: quoted when a blank would split it.
std::string RspPath(const std::string& path) { return path.find(' ') == std::string::npos ? path : "\"" + path + "\""; }

}  // namespace

// Doubles at least once, since it is called when the given page was too small: 200 x 65536 bytes
// from 32 goes through 64 and 128 to 256. The padding that larger pages add is not counted, so the
// caller has to measure the next pass again.
std::uint32_t LibraryPageSize(std::int64_t size, std::uint32_t page) {
    page *= 2;
    while (page < 0x7FFF && static_cast<std::int64_t>(page) * 65536 <= size) page *= 2;
    if (page > kMaxPage) InternalError("W", kWPageTooLarge);
    return page;
}

void GenPackageLibFile(UnitRecord* package, const char* name) {
    std::FILE* stream = omf::CreateObjOutputFile(name, ".lib");
    char path[260];
    // Kept because the failure path deletes the file by name after closing it.
    FnStrMaxCpy(path, omf::outputName, sizeof path);
    omf::libraryMode = true;
    omf::libraryPublicSink = [](const char* publicName) { dictionary.AddPublic(publicName); };
    try {
        std::uint32_t page = kFirstLibraryPage;
        for (;;) {
            std::int64_t size = WriteLibrary(stream, package, page);
            // The limit itself is already too large: exactly 2097152 bytes on 32-byte pages leads
            // to a pass with 64.
            if (size < static_cast<std::int64_t>(page) * 65536) break;
            // The file is overwritten without being cut. Modules of unchanged length take at least
            // as much room on larger pages, so the new pass covers the old bytes.
            std::fseek(stream, 0, SEEK_SET);
            page = LibraryPageSize(size, page);
        }
        WriteDictionary(stream);
    } catch (...) {
        // The mode and the sink are global to the module writer, so they are reset before the
        // error travels on. The file is closed before it is removed, as Windows does not delete a
        // file that is open this way.
        omf::libraryMode = false;
        omf::libraryPublicSink = nullptr;
        dictionary.Clear();
        std::fclose(stream);
        std::remove(path);
        throw;
    }
    omf::libraryMode = false;
    omf::libraryPublicSink = nullptr;
    dictionary.Clear();
    std::fclose(stream);
}

std::string LibRspText(const std::vector<std::string>& objectPaths) {
    std::string text;
    for (const std::string& p : objectPaths) text += "-+" + RspPath(p) + " ";
    return text + "\n";
}

void GenLibRspFile(UnitRecord* package) {
    if (!(package->flags & kUnitPackage)) InternalError("LI", kLiNotPackage);
    const char* name = ModuleName(package);
    // A leading dot is not part of the file name; a name that is only a dot counts as empty.
    if (*name == '.') ++name;
    if (!*name) InternalError("LF", kLfNoName);
    std::vector<std::string> paths;
    for (UnitRecord* unit : PackageUnits(package, false)) {
        char found[260] = "";
        std::string objName = std::string(ModuleName(unit)) + ".obj";
        if (compOptions.objOutputDir[0] &&
            GetTimeStamp(compOptions.objOutputDir, kObjDirList, objName.c_str(), found) != 0 && found[0]) {
            paths.push_back(found);
        } else {
            // An object file that was not found is still listed, at the place where it is
            // expected. The directory is joined as it stands, so it must already end in a
            // separator.
            const char* dir = compOptions.unitOutputDir[0] ? compOptions.unitOutputDir : ".\\";
            paths.push_back(std::string(dir) + objName);
        }
    }
    char file[260] = "";
    // Without a directory the buffer stays empty and the file name is relative to the current
    // directory.
    if (compOptions.exeOutputDir[0]) {
        FnStrMaxCpy(file, compOptions.exeOutputDir, sizeof file);
        std::size_t n = std::strlen(file);
        if (n && file[n - 1] != '\\' && file[n - 1] != '/') FnStrMaxCat(file, "\\", sizeof file);
    }
    FnStrMaxCat(file, name, sizeof file);
    FnStrMaxCat(file, ".lsp", sizeof file);
    std::FILE* stream = ufopen(file, "w");
    if (!stream) Fatal(kMsgCannotCreate, file);
    std::string text = LibRspText(paths);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fclose(stream);
}

}  // namespace omflib

namespace {

// The static library takes precedence when both kinds of output are set. Without a source name it
// writes nothing, while the response file, named after the package, is still written.
void WritePackageLibraryOutput(UnitRecord* unit) {
    std::uint8_t output = compOptions.objOutput;
    CompileContext* context = FindCompileContext(unit);
    const char* source = context ? (context->sourcePath ? context->sourcePath : context->sourceName) : nullptr;
    if (output & omflib::kObjOutputPackageLibrary) {
        if (!source) return;
        // Headers come first, so a fatal error in one of them ends the work before a library is
        // created.
        omflib::GenPackageHeaderFiles(unit, source);
        omflib::GenPackageLibFile(unit, source);
    } else if (output & omflib::kObjOutputObjects) {
        omflib::GenLibRspFile(unit);
        if (source) GenHeaderFile(unit, source);
    }
}

// Every package compiled for C++ use gets its import library once its exports are made.
void WriteImportLibraryOutput(UnitRecord* unit) {
    if (compOptions.objOutput & (omflib::kObjOutputPackageLibrary | omflib::kObjOutputObjects))
        omflib::GenImportLibrary(unit);
}

}  // namespace

void InstallPackageLibraryOutput() {
    compileEngineServices.writePackageHeaders = WritePackageLibraryOutput;
    compileEngineServices.writeImportLibrary = WriteImportLibraryOutput;
}
