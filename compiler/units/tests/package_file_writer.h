#pragma once
// The tests' own writer of compiled package files ("PKX0"): a header, the library name, the
// required names, the directory and the unit images in directory order, laid out as the compiler's
// reader expects them. A header count can be made to disagree with what is written.

#include <cstdint>
#include <string>
#include <vector>

struct PackageFileUnit {
    std::string name;
    std::string ns;  // empty: the unit's own name
    std::vector<std::uint8_t> image;
    std::uint32_t timeStamp = 0;
    std::uint32_t optionsFingerprint = 0;
    std::uint32_t unitFlags = 0;
    std::uint32_t linkBase = 0;  // link addresses linkBase, linkBase + 1, ...
};

struct PackageFileContents {
    std::string libraryName;
    std::vector<std::string> required;
    std::vector<PackageFileUnit> units;
    std::uint32_t flags = 0;
    std::uint32_t imageBase = 0x400000;
    // The required count the header states; -1: as many as are written.
    std::int64_t requiredCount = -1;
};

std::vector<std::uint8_t> WritePackageFile(const PackageFileContents& contents);

// Little-endian words of a file's bytes.
std::uint32_t PackageWord(const std::vector<std::uint8_t>& bytes, std::size_t offset);
void SetPackageWord(std::vector<std::uint8_t>* bytes, std::size_t offset, std::uint32_t value);
