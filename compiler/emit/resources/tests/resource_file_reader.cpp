// A reader of ".res" entries for the tests.

#include "resource_file_reader.h"

namespace {

// Reads the low byte first. The casts to an unsigned byte keep values above 0x7F from being
// sign-extended where char is signed.
std::uint32_t U16(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8;
}

std::uint32_t U32(const std::string& s, std::size_t at) { return U16(s, at) | U16(s, at + 2) << 16; }

}  // namespace

std::vector<ResEntry> ReadResEntries(const std::string& bytes, std::string* error) {
    std::vector<ResEntry> out;
    std::size_t at = 0;
    // An entry must start on a four-byte boundary and have 32 bytes left, the size of the smallest
    // header.
    while (at < bytes.size()) {
        if (at % 4 || at + 32 > bytes.size()) {
            *error = "entry at " + std::to_string(at) + " misplaced or cut short";
            return out;
        }
        ResEntry e{};
        e.offset = at;
        e.dataSize = U32(bytes, at);
        e.headerSize = U32(bytes, at + 4);
        if (U16(bytes, at + 8) != 0xFFFF) {
            *error = "type not an ordinal";
            return out;
        }
        e.type = static_cast<std::uint16_t>(U16(bytes, at + 10));
        std::size_t p = at + 12;
        if (U16(bytes, p) == 0xFFFF) {
            e.ordinal = static_cast<std::uint16_t>(U16(bytes, p + 2));
            p += 4;
        } else {
            while (U16(bytes, p) != 0) {
                e.name += static_cast<char>(U16(bytes, p));
                p += 2;
            }
            p += 2;
            // A text name is padded to four bytes: "NINE" with its NUL ends at 12 + 10 = 22,
            // rounded to 24, and the 16 fixed bytes behind it make a header of 40. An ordinal
            // needs no padding: 12 + 4 + 16 = 32.
            p = (p + 3) & ~std::size_t{3};
        }
        if (p + 16 != at + e.headerSize) {
            *error = "header size " + std::to_string(e.headerSize) + " does not match its fields";
            return out;
        }
        e.memoryFlags = static_cast<std::uint16_t>(U16(bytes, p + 4));
        std::size_t data = at + e.headerSize;
        if (data + e.dataSize > bytes.size()) {
            *error = "data cut short";
            return out;
        }
        e.data = bytes.substr(data, e.dataSize);
        out.push_back(e);
        // The data size leaves out the padding between entries, so the next start is rounded up.
        at = (data + e.dataSize + 3) & ~std::size_t{3};
    }
    return out;
}
