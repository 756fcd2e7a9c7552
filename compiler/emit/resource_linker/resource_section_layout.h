#pragma once
// The resource linker's own work: the entries of 32-bit ".res" files read back, and the image's
// resource section laid out from them in the standard form, the directory tree of types, names and
// languages (named entries before numbered ones, each group in ascending order), the data entries,
// the names' counted strings and the data, each piece on an 8-byte boundary.

#include <cstdint>
#include <string>
#include <vector>

// A resource's type or name: a number, or a name of 16-bit characters.
struct BoundResKey {
    bool numbered = true;
    std::uint16_t id = 0;
    std::u16string name;
};

// A resource of a ".res" file.
struct BoundResource {
    BoundResKey type;
    BoundResKey name;
    std::uint16_t language = 0;
    std::string data;
};

// The resources of a ".res" file's bytes, without the empty entry that opens such a file; false
// when an entry runs past the file or its header is malformed (what came before it is kept).
bool ReadBoundResources(const std::string& bytes, std::vector<BoundResource>* entries);

// The laid-out section: its bytes (all of them, the last piece unpadded) and the resources that
// were left out because an earlier one had the same type, name and language.
struct BoundResSection {
    std::string bytes;
    std::vector<BoundResource> duplicates;
};

// The section for the entries in their order, its data entries addressed from the section's RVA;
// false when it would not fit the image's 32-bit addresses.
bool LayOutResSection(const std::vector<BoundResource>& entries, std::uint32_t rva, BoundResSection* section);

// A key as a text for messages: "#12" or the name.
std::string BoundResKeyText(const BoundResKey& key);
