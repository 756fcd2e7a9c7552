// The package file's container parsed from its bytes: every count, offset and name checked
// against what the bytes and the file hold. Needs nothing of the rest of the compiler.

#include "package_file.h"

#include <cstring>
#include <utility>

#include "unit_image_tags.h"

namespace {

constexpr char kPkgMagic[4] = {'P', 'K', 'X', '0'};
// A read of the container larger than this is refused (the directory of a very large package
// stays far below it).
constexpr std::uint32_t kPkgDirectoryEndMax = 0x7FFFFFFFu;

std::uint32_t PkgFileWord(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The NUL-terminated name at p, before end; false when it has no NUL there or is too long.
bool TakeName(const std::uint8_t*& p, const std::uint8_t* end, std::string_view* name) {
    const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
    if (!nul) return false;
    std::size_t length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p);
    if (length > kPkgNameMax) return false;
    *name = std::string_view(reinterpret_cast<const char*>(p), length);
    p += length + 1;
    return true;
}

}  // namespace

std::uint32_t PackageFileDirectoryEnd(const std::uint8_t* header, std::uint64_t fileSize) {
    if (std::memcmp(header, kPkgMagic, sizeof kPkgMagic) != 0) return 0;
    std::uint64_t end = std::uint64_t{PkgFileWord(header + kPkgHdrDirOffset)} + PkgFileWord(header + kPkgHdrDirSize);
    if (end < kPkgHeaderSize || end > fileSize || end > kPkgDirectoryEndMax) return 0;
    return static_cast<std::uint32_t>(end);
}

PackageFileCheck ParsePackageFile(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize,
                                  PackageFileLayout* out) {
    if (size < kPkgHeaderSize) return PackageFileCheck::Malformed;
    if (std::memcmp(data, kPkgMagic, sizeof kPkgMagic) != 0) return PackageFileCheck::NotAPackage;
    PackageFileLayout layout{};
    layout.requiredCount = PkgFileWord(data + kPkgHdrRequiredCount);
    std::uint32_t unitCount = PkgFileWord(data + kPkgHdrUnitCount);
    layout.dirSize = PkgFileWord(data + kPkgHdrDirSize);
    layout.dirOffset = PkgFileWord(data + kPkgHdrDirOffset);
    layout.imageBase = PkgFileWord(data + kPkgHdrImageBase);
    layout.flags = PkgFileWord(data + kPkgHdrFlags);
    std::uint32_t libLength = PkgFileWord(data + kPkgHdrLibNameLength);
    std::uint64_t dirEnd = std::uint64_t{layout.dirOffset} + layout.dirSize;
    if (libLength > kPkgLibraryNameMax || dirEnd > size || dirEnd > fileSize) return PackageFileCheck::Malformed;
    std::uint32_t nameEnd = kPkgHeaderSize + libLength;
    if (layout.dirOffset <= nameEnd || data[nameEnd] != 0) return PackageFileCheck::Malformed;
    layout.libraryName = std::string_view(reinterpret_cast<const char*>(data + kPkgHeaderSize), libLength);
    if (layout.libraryName.find('\0') != std::string_view::npos) return PackageFileCheck::Malformed;

    // Every name of the block before the directory: a writer may count fewer than it writes.
    const std::uint8_t* p = data + nameEnd + 1;
    const std::uint8_t* dirStart = data + layout.dirOffset;
    while (p < dirStart) {
        std::string_view name;
        if (!TakeName(p, dirStart, &name) || name.empty()) return PackageFileCheck::Malformed;
        layout.required.push_back(name);
    }

    const std::uint8_t* end = dirStart + layout.dirSize;
    if (unitCount > layout.dirSize / (kPkgEntryFixedSize + 2)) return PackageFileCheck::Malformed;
    layout.entries.reserve(unitCount);
    for (std::uint32_t i = 0; i < unitCount; ++i) {
        if (end - p < static_cast<std::ptrdiff_t>(kPkgEntryFixedSize)) return PackageFileCheck::Malformed;
        PackageFileEntry e{};
        e.imageOffset = PkgFileWord(p);
        e.timeStamp = PkgFileWord(p + 4);
        e.optionsFingerprint = PkgFileWord(p + 8);
        for (int s = 0; s < kUnitSections; ++s) e.linkAddresses[s] = PkgFileWord(p + 12 + 4 * s);
        e.unitFlags = PkgFileWord(p + 56) & kUnitImageFlags;
        p += kPkgEntryFixedSize;
        if (!TakeName(p, end, &e.name) || !TakeName(p, end, &e.namespaceName)) return PackageFileCheck::Malformed;
        // The image lies after the directory, with at least its header inside the file.
        if (e.imageOffset < dirEnd || std::uint64_t{e.imageOffset} + kImageHeaderSize > fileSize ||
            e.imageOffset > 0x7FFFFFFFu)
            return PackageFileCheck::Malformed;
        layout.entries.push_back(e);
    }
    *out = std::move(layout);
    return PackageFileCheck::Good;
}

std::uint32_t PackedDirEntrySize(const std::uint8_t* p, const std::uint8_t* end) {
    if (end - p < static_cast<std::ptrdiff_t>(kPkgEntryFixedSize)) return 0;
    const std::uint8_t* q = p + kPkgEntryFixedSize;
    std::string_view name, ns;
    if (!TakeName(q, end, &name) || !TakeName(q, end, &ns)) return 0;
    return static_cast<std::uint32_t>(q - p);
}
