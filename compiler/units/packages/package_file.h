#pragma once
// The compiled package file ("PKX0", little-endian): a 32-byte header, the run-time library name,
// the names of the required packages, the directory of units and their images. The container is
// checked against the file's size before anything of it is used.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host_callbacks.h"
#include "unit.h"

struct PackageRecord;

constexpr std::uint32_t kPkgHeaderSize = 32;
constexpr std::uint32_t kPkgEntryFixedSize = 60;
constexpr std::uint32_t kPkgLibraryNameMax = 259;
// Required and unit names become file and package names: at most this many bytes.
constexpr std::size_t kPkgNameMax = 259;

// Header words by byte offset.
enum : std::uint32_t {
    kPkgHdrMagic = 0,
    kPkgHdrRequiredCount = 4,
    kPkgHdrUnitCount = 8,
    kPkgHdrDirSize = 12,
    kPkgHdrDirOffset = 16,
    kPkgHdrImageBase = 20,
    kPkgHdrFlags = 24,
    kPkgHdrLibNameLength = 28,
};

struct PackageFileEntry {
    std::uint32_t imageOffset;
    std::uint32_t timeStamp;
    std::uint32_t optionsFingerprint;
    std::uint32_t linkAddresses[kUnitSections];
    std::uint32_t unitFlags;
    std::string_view name;
    std::string_view namespaceName;  // empty when it is the name
};

// What a package file holds up to the end of its directory, in file order; views into the bytes.
struct PackageFileLayout {
    std::uint32_t requiredCount;
    std::uint32_t imageBase;
    std::uint32_t flags;
    std::uint32_t dirOffset;
    std::uint32_t dirSize;
    std::string_view libraryName;
    std::vector<std::string_view> required;
    std::vector<PackageFileEntry> entries;
};

enum class PackageFileCheck { Good, NotAPackage, Malformed };

// Bytes needed to parse the file: the header, then through the end of the directory; 0 when the
// header alone shows the file to be no package file or bad. header: kPkgHeaderSize bytes.
std::uint32_t PackageFileDirectoryEnd(const std::uint8_t* header, std::uint64_t fileSize);
// Parses the first size bytes of a file of fileSize bytes. Every count, offset and name is
// checked: the required names are those of the block before the directory, however many the
// header counts; each image offset lies after the directory and inside the file.
PackageFileCheck ParsePackageFile(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize,
                                  PackageFileLayout* out);

// The size of the packed directory entry at p, or 0 when it runs past end.
std::uint32_t PackedDirEntrySize(const std::uint8_t* p, const std::uint8_t* end);

// Reads the open file into the record: image base, flags (the record's own 0x20 and 0x40 kept),
// the library name unless it has one, the requires (reverse file order) and the directory (the
// same). Good, or why it is not read; the record is unchanged then.
PackageFileCheck ReadPackageFile(PackageRecord* package, FileHandle file);

// A packed directory (the file's form) walked entry by entry: the entry of the name, or null.
std::uint8_t* GetDirEntry(const char* name, std::uint8_t* directory, std::uint32_t size);
// Stores the image offset into the entry of the unit's name; none is internal error P.
void FixupDirEntry(const UnitRecord* unit, std::uint32_t offset, std::uint8_t* directory, std::uint32_t size);
