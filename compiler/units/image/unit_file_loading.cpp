// Compiled units from files and the names of output files.

#include "unit_file_loading.h"

#include <cstring>

#include "compiler_files.h"
#include "diagnostics.h"
#include "file_names.h"
#include "lookup_services.h"
#include "memory.h"
#include "options.h"
#include "unit.h"
#include "unit_image.h"
#include "unit_image_tags.h"
#include "unit_integers.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

enum : std::int32_t {
    kMsgUnitFileNotFound = ErrId(26),  // x1026
    kMsgSeekError = ErrId(122),        // F2040
    kMsgReadError = ErrId(123),        // x2041
    kMsgBadUnitFormat = ErrId(130),    // F2048
    kMsgBadPackagedUnit = ErrId(295),  // E2213
};

constexpr std::int32_t kImageFileHeader = 12;
constexpr std::uint32_t kVersionAndTargetBits = 0x7F00;
constexpr std::uint32_t kVersion32 = 0x20;

std::uint32_t LoadWordAt(const std::uint8_t* p) {
    std::uint32_t v = 0;
    Arith_RdRaw32(&p, p + 4, &v);
    return v;
}

int MajorOf(std::uint32_t magic) { return static_cast<int>(magic >> 24); }
int MinorOf(std::uint32_t magic) { return static_cast<int>((magic >> 16) & 0xFF); }

// The image's length when the file can hold it: at least a header, no more than the bytes from
// the offset to the end of the file, never the all-ones word.
bool LoadLengthFits(FileHandle file, std::int32_t offset, std::uint32_t length) {
    if (length < static_cast<std::uint32_t>(kImageHeaderSize) || length == 0xFFFFFFFFu) return false;
    std::int32_t end = FileSeek(file, 0, 2);
    if (end < offset) return false;
    return length <= static_cast<std::uint32_t>(end - offset);
}

// The bad-format message for the image of that magic word: the versions, platforms and
// architectures this compiler expects and the image has.
[[noreturn]] void BadUnitFormat(const char* fileName, const char* unitName, bool packaged, std::uint32_t magic) {
    std::uint32_t own = CurrentUnitMagic();
    if (packaged)
        Fatal(kMsgBadPackagedUnit, fileName, unitName ? unitName : "", MajorOf(own), MinorOf(own),
              CompilerPlatform(own), CompilerArchitecture(own), MajorOf(magic), MinorOf(magic), CompilerPlatform(magic),
              CompilerArchitecture(magic));
    Fatal(kMsgBadUnitFormat, fileName, MajorOf(own), MinorOf(own), CompilerPlatform(own), CompilerArchitecture(own),
          MajorOf(magic), MinorOf(magic), CompilerPlatform(magic), CompilerArchitecture(magic));
}

}  // namespace

UnitRecord* LoadXQUfromHndl(FileHandle file, const char* fileName, const char* unitName, std::int32_t offset,
                            bool packaged, DamagedUnit damaged) {
    if (FileSeek(file, offset, 0) != offset) Fatal(kMsgSeekError, fileName);
    std::uint8_t header[kImageFileHeader];
    if (FileRead(file, header, kImageFileHeader) != kImageFileHeader) Fatal(kMsgReadError, fileName);
    std::uint32_t magic = LoadWordAt(header);
    std::uint32_t length = LoadWordAt(header + 4);
    if (UnitMagicAcceptable(magic)) {
        // A length the file cannot hold is a damaged image, as is one the reader rejects.
        UnitRecord* unit = nullptr;
        if (LoadLengthFits(file, offset, length)) {
            if (FileSeek(file, offset, 0) != offset) Fatal(kMsgSeekError, fileName);
            auto* image = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(length) + 1));
            if (FileRead(file, image, static_cast<std::int32_t>(length)) != static_cast<std::int32_t>(length)) {
                MemFree(image);
                Fatal(kMsgReadError, fileName);
            }
            // The reader unwinds only for the compile's own ends (a user break): the buffer goes then too.
            struct FreeImage {
                std::uint8_t* image;
                ~FreeImage() { MemFree(image); }
            } freeImage{image};
            unit = RdUnit(image, static_cast<std::int32_t>(length), ImageOrigin::kFile);
        }
        if (unit) {
            unit->state = 5;
        } else if (damaged == DamagedUnit::kReported) {
            BadUnitFormat(fileName, unitName, packaged, magic);
        }
        return unit;
    }
    if (packaged) BadUnitFormat(fileName, unitName, true, magic);
    std::uint32_t own = CurrentUnitMagic();
    // The string mode and architecture bits of this build: 0x2300 (0x2000 with Ansi strings) for
    // x64, without the 0x2000 architecture bit for x86.
    std::uint32_t target = own & kVersionAndTargetBits;
    if (systemUnit && MajorOf(magic) == static_cast<int>(kVersion32) && MinorOf(magic) == 0 &&
        (magic & kVersionAndTargetBits) == target)
        return nullptr;
    if (unitName && std::strcmp(unitName, "SysInit") != 0) BadUnitFormat(fileName, unitName, false, magic);
    return nullptr;
}

UnitRecord* UnitLoad(const char* path, const char* unitName, DamagedUnit damaged) {
    FileHandle file = FileOpen(path);
    if (file == static_cast<FileHandle>(-1)) {
        Error(kMsgUnitFileNotFound, path);
        return nullptr;
    }
    // The file is closed whichever way the load ends.
    struct CloseFile {
        FileHandle file;
        ~CloseFile() { FileClose(file); }
    } closeFile{file};
    UnitRecord* unit = LoadXQUfromHndl(file, path, unitName, 0, false, damaged);
    if (!unit) return nullptr;
    unit->state = 4;
    AttachUnit(unit);
    return unit;
}

UnitPackageLoading unitPackageLoading;

UnitRecord* CXLoadUnitFromPackage(void* package, const char* unitName) {
    UnitRecord* unit =
        unitPackageLoading.loadUnitFromPackage ? unitPackageLoading.loadUnitFromPackage(package, unitName) : nullptr;
    if (unit) unit->state = 4;
    return unit;
}

void BuildOutputFileName(char* destination, const char* name, const char* extension, bool nameHasExtension) {
    const char* fileName = FnFindName(name);
    if (compOptions.unitOutputDir[0]) {
        FnStrMaxCpy(destination, compOptions.unitOutputDir, kOutputNameMax);
    } else {
        FnStrMaxNCpy(destination, name, static_cast<int>(fileName - name), kOutputNameMax);
    }
    if (destination[0]) FnTerminatePath(destination);
    int dots = 0;
    for (const char* p = fileName; *p; ++p) dots += *p == '.';
    if (nameHasExtension && dots > 0) --dots;
    if (compOptions.defaultNamespace[0] && dots == 0) {
        FnStrMaxCat(destination, compOptions.defaultNamespace, kOutputNameMax);
        FnStrMaxCat(destination, ".", kOutputNameMax);
    }
    const char* end = nameHasExtension ? FnFindExt(fileName) : fileName + std::strlen(fileName);
    FnStrMaxNCat(destination, fileName, static_cast<int>(end - fileName), kOutputNameMax);
    FnStrMaxCat(destination, extension, kOutputNameMax);
}
