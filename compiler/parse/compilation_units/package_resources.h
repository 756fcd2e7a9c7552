#pragma once
// The bytes of the resources that describe a compiled program, library or package to the IDE and
// to other compiles: PACKAGEINFO (flags, required packages, contained units), PACKAGEOPTIONS
// (the options a package was built with) and DESCRIPTION (the description in UTF-16).

#include <cstdint>
#include <string_view>
#include <vector>

struct OptionsRecord;

using ResourceBytes = std::vector<std::uint8_t>;

// Longest name a PACKAGEINFO entry holds; longer names are cut on a UTF-8 character boundary.
constexpr std::size_t kPackageInfoNameLimit = 254;

// Kinds of the compiled main unit, in the top two bits of the flags word.
enum : std::uint32_t {
    kPackageInfoPackage = 0x40000000,
    kPackageInfoLibrary = 0x80000000,
    kPackageInfoProgram = 0xC0000000,
};

// Bits of a unit entry's flags byte.
enum : std::uint8_t {
    kUnitEntryMain = 0x01,
    kUnitEntryPackage = 0x02,
    kUnitEntryWeak = 0x04,
    kUnitEntryOwnFlag = 0x08,
    kUnitEntryImplicit = 0x10,
};

// The flags word from the options in force and the kind.
std::uint32_t PackageInfoFlags(const OptionsRecord& options, std::uint32_t kind);
// Appends little-endian values.
void AppendUInt32(ResourceBytes& out, std::uint32_t value);
// Appends the name's hash byte, the name cut to kPackageInfoNameLimit bytes and a NUL.
void AppendPackageInfoName(ResourceBytes& out, std::string_view name);
// The content of PACKAGEOPTIONS.
ResourceBytes PackageOptionsResource(const OptionsRecord& options);
// The content of DESCRIPTION: the UTF-8 text as UTF-16 little-endian (at most 256 code units,
// invalid sequences as U+FFFD) and a terminating zero character.
ResourceBytes DescriptionResource(std::string_view utf8);
// The longest prefix of text of at most limit bytes that ends on a UTF-8 character boundary.
std::string_view CutUtf8(std::string_view text, std::size_t limit);
