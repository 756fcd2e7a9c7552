// Output files of a compiled unit.

#include "unit_output_files.h"

#include <cstdio>
#include <cstring>

#include "compiler_files.h"
#include "diagnostics.h"
#include "memory.h"
#include "options.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_file_loading.h"
#include "unit_image.h"
#include "unit_image_stream.h"
#include "unit_integers.h"

UnitOutputServices unitOutputServices;

namespace {

enum : std::int32_t {
    kMsgCannotCreateOutput = ErrId(121),  // F2039
    kMsgWriteError = ErrId(124),          // x2042
    kMsgCloseError = ErrId(125),          // x2043
};

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr FileHandle kNoOutputFile = static_cast<FileHandle>(-1);

FileHandle CreateOutputFile(const char* path) {
    FileHandle f = FileCreate(path);
    if (f == kNoOutputFile) Fatal(kMsgCannotCreateOutput, path);
    return f;
}

void WriteOutputBytes(FileHandle f, const char* path, const void* data, std::int32_t size) {
    if (size > 0 && FileWrite(f, data, size) != size) {
        FileClose(f);
        Fatal(kMsgWriteError, path);
    }
}

void WriteSymbolReport(const char* name, UnitRecord* unit, bool nameHasExtension) {
    char path[kOutputNameMax];
    static constexpr char kReportExtension[] = ".symbol_report";
    BuildOutputFileName(path, name, kReportExtension, nameHasExtension);
    std::printf("writing report: %s\n", path);
    std::fflush(stdout);
    // A name cut to the longest path would be some other file's.
    std::size_t len = std::strlen(path);
    constexpr std::size_t kExtLen = sizeof kReportExtension - 1;
    if (len < kExtLen || std::strcmp(path + len - kExtLen, kReportExtension) != 0) Fatal(kMsgCannotCreateOutput, path);
    FileHandle f = CreateOutputFile(path);
    WriteOutputBytes(f, path, kXmlDeclaration, static_cast<std::int32_t>(sizeof kXmlDeclaration - 1));
    if (unitOutputServices.dumpUnitImports && unitOutputServices.dumpUnitImports(f, unit) != 0) {
        FileClose(f);
        Fatal(kMsgWriteError, path);
    }
    if (FileClose(f) != 0) Fatal(kMsgCloseError, path);
}

}  // namespace

void WriteFile(const char* name, const char* extension, const void* data, std::int32_t size, bool nameHasExtension) {
    char path[kOutputNameMax];
    BuildOutputFileName(path, name, extension, nameHasExtension);
    FileHandle f = CreateOutputFile(path);
    WriteOutputBytes(f, path, data, size);
    if (FileClose(f) != 0) Fatal(kMsgCloseError, path);
}

void WriteUnit(const char* name, UnitRecord* unit, bool nameHasExtension) {
    if (unitOutputServices.writeUnitCG) unitOutputServices.writeUnitCG(unit);
    std::uint8_t* image = WrUnit(unit, kSectUnitFile);
    if (compOptions.featureFlags & kFeatureSymbolReport) {
        try {
            WriteSymbolReport(name, unit, nameHasExtension);
        } catch (...) {
            MemFree(image);
            throw;
        }
    }
    std::uint32_t length = 0;
    const std::uint8_t* lengthWord = image + 4;
    Arith_RdRaw32(&lengthWord, image + 8, &length);
    try {
        WriteFile(name, ".xqu", image, static_cast<std::int32_t>(length), nameHasExtension);
    } catch (...) {
        MemFree(image);
        throw;
    }
    MemFree(image);
}

void InitDisassembly(UnitRecord* unit, const char* name, bool nameHasExtension) {
    if (!(defOptions.outputFlags & kOutputListing)) return;
    char path[kOutputNameMax];
    BuildOutputFileName(path, name, ".lst", nameHasExtension);
    FileHandle f = CreateOutputFile(path);
    std::size_t n = std::strlen(path) + 1;
    unit->listingName = static_cast<char*>(MemAlloc(n));
    std::memcpy(unit->listingName, path, n);
    unit->listingFile = f;
    // The unit's routines are listed from its first one on.
    if (unitOutputServices.setDisassemblyStream) unitOutputServices.setDisassemblyStream(f);
}

void ShutdownDisassembly(UnitRecord* unit) {
    if (unit->listingName || unit->listingFile != kNoOutputFile) {
        char* path = unit->listingName;
        FileHandle f = unit->listingFile;
        unit->listingFile = kNoOutputFile;
        unit->listingName = nullptr;
        bool failed = f != kNoOutputFile && FileClose(f) != 0;
        if (failed) {
            if (unitOutputServices.setDisassemblyStream) unitOutputServices.setDisassemblyStream(kNoOutputFile);
            char shown[kOutputNameMax];
            std::snprintf(shown, sizeof shown, "%s", path ? path : "");
            MemFree(path);
            Fatal(kMsgWriteError, shown);
        }
        MemFree(path);
    }
    if (unitOutputServices.setDisassemblyStream) unitOutputServices.setDisassemblyStream(kNoOutputFile);
}

void SetCurrentDisassemblyStream() {
    UnitRecord* unit = symtabState.curUnit;
    if (unitOutputServices.setDisassemblyStream)
        unitOutputServices.setDisassemblyStream(unit ? unit->listingFile : kNoOutputFile);
}
