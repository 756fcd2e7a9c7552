// Reading a package file's container into its record, and the packed directory of a file being
// written.

#include "package_file.h"

#include <cstring>
#include <string>

#include "compiler_files.h"
#include "diagnostics.h"
#include "file_names.h"
#include "memory.h"
#include "name_hash.h"
#include "package_records.h"
#include "symbol.h"

namespace {

// Loads a compiled package file's directory into a package record, and finds and patches entries
// in a packed directory held in memory. ReadPackageFile reads no further than the directory's end
// and fills the record only after the whole parse came out Good. FixupDirEntry finds a unit's
// entry with GetDirEntry and stores the offset through PutWord, low byte first whatever the host's
// byte order.
void PutWord(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

PackageFileCheck ReadPackageFile(PackageRecord* package, FileHandle file) {
    // Seeking to the end yields the size, and the second seek returns to the start for the header
    // read. The signed comparison also rejects a negative result.
    std::int32_t fileSize = FileSeek(file, 0, 2);
    if (fileSize < static_cast<std::int32_t>(kPkgHeaderSize) || FileSeek(file, 0, 0) != 0)
        return PackageFileCheck::NotAPackage;
    std::uint8_t header[kPkgHeaderSize];
    if (FileRead(file, header, kPkgHeaderSize) != static_cast<std::int32_t>(kPkgHeaderSize))
        return PackageFileCheck::NotAPackage;
    if (std::memcmp(header, "PKX0", 4) != 0) return PackageFileCheck::NotAPackage;
    std::uint32_t dirEnd = PackageFileDirectoryEnd(header, static_cast<std::uint32_t>(fileSize));
    if (!dirEnd) return PackageFileCheck::Malformed;
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(dirEnd));
    std::memcpy(bytes, header, kPkgHeaderSize);
    std::int32_t rest = static_cast<std::int32_t>(dirEnd - kPkgHeaderSize);
    PackageFileLayout layout;
    // Stays Malformed when the read below comes up short, so a truncated file never reaches the
    // parser.
    PackageFileCheck check = PackageFileCheck::Malformed;
    if (FileRead(file, bytes + kPkgHeaderSize, rest) == rest)
        check = ParsePackageFile(bytes, dirEnd, static_cast<std::uint32_t>(fileSize), &layout);
    if (check == PackageFileCheck::Good) {
        package->imageBase = layout.imageBase;
        package->flags = layout.flags | (package->flags & (kPkgForDebugger | kPkgExplicitFile));
        if (!package->libraryName[0]) {
            // The parsed names are views without a terminator, so the zero byte is added by hand
            // here, and the names below are copied into strings before they are passed on.
            std::memcpy(package->libraryName, layout.libraryName.data(), layout.libraryName.size());
            package->libraryName[layout.libraryName.size()] = '\0';
        }
        for (std::string_view name : layout.required) AddRequires(package, std::string(name).c_str());
        for (const PackageFileEntry& e : layout.entries) {
            PackageDirNode* node = NewDirNode(std::string(e.name).c_str(), std::string(e.namespaceName).c_str());
            node->imageOffset = e.imageOffset;
            node->timeStamp = e.timeStamp;
            node->optionsFingerprint = e.optionsFingerprint;
            std::memcpy(node->linkAddresses, e.linkAddresses, sizeof node->linkAddresses);
            node->unitFlags = e.unitFlags;
            // Each node goes to the front of the list, so file entries A, B, C end up as C, B, A.
            node->next = package->contains;
            package->contains = node;
        }
    }
    // The layout's views point into this buffer, so it can be freed only after the last of them
    // was used.
    MemFree(bytes);
    return check;
}

std::uint8_t* GetDirEntry(const char* name, std::uint8_t* directory, std::uint32_t size) {
    std::uint8_t* p = directory;
    std::uint8_t* end = directory + size;
    while (p < end) {
        std::uint32_t entrySize = PackedDirEntrySize(p, end);
        // A size of 0 means the entry runs past the end; stopping here also keeps the loop from
        // standing still.
        if (!entrySize) return nullptr;
        if (NameCmp(reinterpret_cast<const char*>(p + kPkgEntryFixedSize), name) == 0) return p;
        p += entrySize;
    }
    return nullptr;
}

void FixupDirEntry(const UnitRecord* unit, std::uint32_t offset, std::uint8_t* directory, std::uint32_t size) {
    std::uint8_t* entry = GetDirEntry(unit->unitSym ? unit->unitSym->name : unit->name, directory, size);
    if (!entry) InternalError("P", kPNoDirEntry);
    // The image offset is the entry's first word, so the entry's address is the target: 0x1234 is
    // stored as 34 12 00 00.
    PutWord(entry, offset);
}
