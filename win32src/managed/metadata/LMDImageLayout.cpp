/*
 * Finds the metadata by following the file's own structures: DOS header, NT and optional headers,
 * CLR header, metadata root, then the list of streams. Each stage gives the position of the next
 * and is bounds-checked before it is read, so the steps depend on their order. Addresses in these
 * headers refer to the loaded image, and lmdFileOffset turns them into file offsets through the
 * section table. The string heap is not copied: the pointer handed out lies in the caller's bytes
 * and is good only while they stay.
 */
#include "LMDImageLayout.h"

#include <cstring>

#include "DbkTrace.h"

namespace {

// Put together from single bytes, so p needs no alignment and the value is read as little-endian.
uint32_t lmdU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t lmdU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Whether [at, at + n) lies inside a block of size bytes.
bool lmdInside(size_t at, size_t n, size_t size) { return at <= size && n <= size - at; }

bool lmdRefuse(const char* why) {
    if (dbkDebugEnabled) dbkOds("%s", why);
    return false;
}

constexpr uint32_t peSignature = 0x00004550;        // "PE\0\0"
constexpr uint32_t metadataSignature = 0x424A5342;  // "BSJB"
constexpr uint16_t pe32Magic = 0x10B, pe32PlusMagic = 0x20B;
constexpr uint32_t comDescriptorEntry = 14;
constexpr size_t sectionHeaderSize = 40;
constexpr size_t corHeaderSize = 72;

}  // namespace

size_t lmdFileOffset(const uint8_t* bytes, size_t size, uint32_t rva, size_t needed) {
    if (size < 0x40) return 0;
    size_t pe = lmdU32(bytes + 0x3C);
    if (!lmdInside(pe, 24, size)) return 0;
    size_t nSections = lmdU16(bytes + pe + 6);
    // The section table follows the 4-byte signature, the 20-byte file header and an optional
    // header of the length stored at pe + 20.
    size_t sections = pe + 24 + lmdU16(bytes + pe + 20);
    if (!lmdInside(sections, nSections * sectionHeaderSize, size)) return 0;
    for (size_t i = 0; i < nSections; ++i) {
        const uint8_t* s = bytes + sections + i * sectionHeaderSize;
        uint32_t virtualSize = lmdU32(s + 8), va = lmdU32(s + 12), rawSize = lmdU32(s + 16), raw = lmdU32(s + 20);
        // A virtual size of 0 falls back to the raw size; with a span of 0 no address could match
        // the section.
        uint32_t span = virtualSize ? virtualSize : rawSize;
        if (rva < va || rva - va >= span) continue;
        uint32_t into = rva - va;
        // Bytes past the section's raw data are zeros in memory but not in the file.
        if (into >= rawSize || needed > rawSize - into) return 0;
        // With va 0x2000, raw 0x200 and rva 0x2010, into is 0x10 and the file offset 0x210.
        size_t at = size_t(raw) + into;
        return at && lmdInside(at, needed, size) ? at : 0;
    }
    return 0;
}

// Fields of out are filled as they are found, so after a false return it may hold part of a
// layout.
bool lmdReadImageLayout(const uint8_t* bytes, size_t size, LMDImageLayout& out) {
    if (size < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return lmdRefuse("no DOS header");
    size_t pe = lmdU32(bytes + 0x3C);
    if (!lmdInside(pe, 24, size) || lmdU32(bytes + pe) != peSignature) return lmdRefuse("no NT headers");
    size_t opt = pe + 24, optSize = lmdU16(bytes + pe + 20);
    if (!lmdInside(opt, optSize, size) || optSize < 2) return lmdRefuse("no optional header");
    // The data directories follow the optional header's fixed part, whose length is its own in
    // PE32+ (64-bit image base and stack sizes).
    uint16_t magic = lmdU16(bytes + opt);
    size_t countAt = magic == pe32Magic ? 92 : magic == pe32PlusMagic ? 108 : 0;
    if (!countAt || optSize < countAt + 4) return lmdRefuse("unknown optional header");
    uint32_t nDirs = lmdU32(bytes + opt + countAt);
    // Entries take 8 bytes each and start after the 4-byte count: entry 14 lies at opt + 92 + 4 +
    // 112 = opt + 208 in PE32 and at opt + 224 in PE32+.
    size_t dir = opt + countAt + 4 + comDescriptorEntry * 8;
    if (nDirs <= comDescriptorEntry || dir + 8 > opt + optSize) return lmdRefuse("no COR20 HEADER");
    out.corRva = lmdU32(bytes + dir);
    out.corSize = lmdU32(bytes + dir + 4);
    if (!out.corRva) return lmdRefuse("no COR20 HEADER");
    if (dbkDebugEnabled) dbkOds("cor rva 0x%x size 0x%x", unsigned(out.corRva), unsigned(out.corSize));
    size_t cor = lmdFileOffset(bytes, size, out.corRva, corHeaderSize);
    if (!cor) return lmdRefuse("COR20 HEADER outside the file");
    out.runtimeMajor = lmdU16(bytes + cor + 4);
    out.runtimeMinor = lmdU16(bytes + cor + 6);
    if (dbkDebugEnabled) dbkOds(" ver %d.%d.", int(out.runtimeMajor), int(out.runtimeMinor));
    uint32_t mdRva = lmdU32(bytes + cor + 8), mdSize = lmdU32(bytes + cor + 12);
    size_t root = mdSize >= 20 ? lmdFileOffset(bytes, size, mdRva, mdSize) : 0;
    if (!root || lmdU32(bytes + root) != metadataSignature) return lmdRefuse("no metadata root");
    // Everything below lies inside the metadata block [root, root + mdSize).
    uint32_t versionLength = lmdU32(bytes + root + 12);
    // mdSize is at least 20 here, so the subtraction cannot wrap. The 20 bytes are the 16 before
    // the version text and the 4 after it, which end with the stream count.
    if (versionLength > mdSize - 20) return lmdRefuse("bad metadata version length");
    const char* version = reinterpret_cast<const char*>(bytes + root + 16);
    out.mdVersion.assign(version, strnlen(version, versionLength));
    if (dbkDebugEnabled) dbkOds("md version %s", out.mdVersion.c_str());
    size_t at = 16 + size_t(versionLength);
    uint32_t nStreams = lmdU16(bytes + root + at + 2);
    at += 4;
    for (uint32_t i = 0; i < nStreams; ++i) {
        // A stream header takes at least 9 bytes: offset, size and one byte of name.
        if (!lmdInside(at, 9, mdSize)) return lmdRefuse("stream header outside the metadata");
        uint32_t offset = lmdU32(bytes + root + at), streamSize = lmdU32(bytes + root + at + 4);
        const char* name = reinterpret_cast<const char*>(bytes + root + at + 8);
        size_t nameLength = strnlen(name, mdSize - at - 8);
        // Reaching the limit means no NUL was found, and the strcmp below would run past the
        // block.
        if (nameLength == mdSize - at - 8) return lmdRefuse("stream name outside the metadata");
        if (dbkDebugEnabled)
            dbkOds("string[%d] stream name %s off 0x%x size 0x%x", int(i), name, unsigned(offset),
                   unsigned(streamSize));
        if (!lmdInside(offset, streamSize, mdSize)) return lmdRefuse("stream outside the metadata");
        if (std::strcmp(name, "#Strings") == 0) {
            out.strings = reinterpret_cast<const char*>(bytes + root + offset);
            out.stringsSize = streamSize;
            out.stringsOffset = uint32_t(root + offset);
        }
        // The name and its NUL are padded to a multiple of 4: "#Strings" has 8 characters and
        // takes 12 bytes, so the next header is 20 bytes on.
        at += 8 + ((nameLength + 4) & ~size_t(3));
    }
    return true;
}

const char* lmdHeapString(const char* heap, uint32_t heapSize, uint32_t index) {
    if (!heap || index >= heapSize) return nullptr;
    // The search for the NUL stops at the heap's end, so a returned string can be read as an
    // ordinary C string.
    const void* end = std::memchr(heap + index, 0, heapSize - index);
    return end ? heap + index : nullptr;
}
