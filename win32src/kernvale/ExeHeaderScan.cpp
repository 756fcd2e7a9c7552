#include "ExeHeaderScan.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DbkOs.h"
#include "DbkTrace.h"

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr size_t peHeaderSize = 248;  // signature, file header and the 32-bit optional header
constexpr size_t fileHeaderAt = 4;
constexpr size_t optionalHeaderAt = 24;
constexpr size_t dataDirectoriesAt = optionalHeaderAt + 96;
constexpr int importDirectory = 1;
constexpr int runtimeDirectory = 14;
constexpr size_t sectionEntrySize = 40;
constexpr size_t runtimeHeaderSize = 72;
constexpr size_t importDescriptorSize = 20;
constexpr size_t maxNameLength = 254;

struct Section {
    uint32_t virtualSize, virtualAddress, rawOffset;
};

class ImageFile {
public:
    explicit ImageFile(const char* path) : f(path ? openWithWidePath(path, L"rb") : nullptr) {}
    ~ImageFile() {
        if (f) std::fclose(f);
    }
    bool open() const { return f != nullptr; }
    // Bytes read at an offset; fewer at the end of the file.
    size_t readAt(uint64_t offset, void* buf, size_t n) {
        if (_fseeki64(f, int64_t(offset), SEEK_SET) != 0) return 0;
        return std::fread(buf, 1, n, f);
    }
    // A text of at most maxNameLength characters.
    std::string textAt(uint64_t offset) {
        char buf[maxNameLength + 1];
        size_t n = readAt(offset, buf, maxNameLength);
        buf[n] = 0;
        return std::string(buf, std::strlen(buf));
    }

private:
    FILE* f;
};

// The file offset of an address, by the section that holds it; false when none does.
bool fileOffset(const std::vector<Section>& sections, uint32_t address, uint32_t& offset) {
    for (const Section& s : sections) {
        if (s.virtualAddress <= address && uint64_t(address) < uint64_t(s.virtualAddress) + s.virtualSize) {
            offset = address + s.rawOffset - s.virtualAddress;
            return true;
        }
    }
    return false;
}

// Whether the image imports _CorExeMain or _CorDllMain from the runtime library first.
bool importsRuntimeEntry(ImageFile& file, const std::vector<Section>& sections, uint32_t importAddress) {
    uint32_t at = 0;
    if (!fileOffset(sections, importAddress, at)) return false;
    for (uint64_t pos = at;; pos += importDescriptorSize) {
        uint8_t d[importDescriptorSize];
        if (file.readAt(pos, d, sizeof d) != sizeof d) return false;
        uint32_t nameTable = le32(d);
        if (nameTable == 0) return false;
        uint32_t nameAt = 0;
        if (!fileOffset(sections, le32(d + 12), nameAt)) continue;
        if (_stricmp(file.textAt(nameAt).c_str(), "mscoree.dll") != 0) continue;
        uint32_t tableAt = 0;
        uint8_t entry[4];
        if (!fileOffset(sections, nameTable, tableAt) || file.readAt(tableAt, entry, 4) != 4) continue;
        uint32_t first = le32(entry);
        if (first & 0x80000000u) continue;  // by ordinal
        uint32_t hintAt = 0;
        if (!fileOffset(sections, first, hintAt)) continue;
        std::string name = file.textAt(uint64_t(hintAt) + 2);
        if (name == "_CorExeMain" || name == "_CorDllMain") return true;
    }
}

}  // namespace

int scanExeHdr(const char* path, uint32_t* entryTok) {
    if (entryTok) *entryTok = 0;
    ImageFile file(path);
    if (!file.open()) return ExeHdr_NONE;
    uint8_t dos[64];
    if (file.readAt(0, dos, sizeof dos) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z') return ExeHdr_NONE;
    // The header offset is a 32-bit field: images whose header lies past 64 KB are images too.
    uint32_t peAt = le32(dos + 60);
    uint8_t pe[peHeaderSize];
    if (file.readAt(peAt, pe, sizeof pe) != sizeof pe || std::memcmp(pe, "PE\0\0", 4) != 0) return ExeHdr_NONE;
    const uint8_t* dirs = pe + dataDirectoriesAt;
    uint32_t runtimeAddress = le32(dirs + 8 * runtimeDirectory);
    uint32_t runtimeSize = le32(dirs + 8 * runtimeDirectory + 4);
    if (runtimeAddress == 0 && runtimeSize == 0) return ExeHdr_PE;

    uint16_t nSections = le16(pe + fileHeaderAt + 2);
    uint16_t optionalSize = le16(pe + fileHeaderAt + 16);
    std::vector<Section> sections;
    uint64_t tableAt = uint64_t(peAt) + optionalHeaderAt + optionalSize;
    for (uint16_t i = 0; i < nSections; ++i) {
        uint8_t s[sectionEntrySize];
        if (file.readAt(tableAt + i * sectionEntrySize, s, sizeof s) != sizeof s) break;
        sections.push_back({le32(s + 8), le32(s + 12), le32(s + 20)});
    }

    uint32_t headerAt = 0;
    if (fileOffset(sections, runtimeAddress, headerAt)) {
        uint8_t header[runtimeHeaderSize];
        if (file.readAt(headerAt, header, sizeof header) == sizeof header) {
            uint32_t token = le32(header + 20);
            if (token != 0) {
                if (entryTok) *entryTok = token;
                if (dbkDebugEnabled) dbkOds("scanExeHdr: entry tok 0x%x", unsigned(token));
                return ExeHdr_MANAGED;
            }
        }
    }
    uint32_t importAddress = le32(dirs + 8 * importDirectory);
    uint32_t importSize = le32(dirs + 8 * importDirectory + 4);
    if ((importAddress != 0 || importSize != 0) && importsRuntimeEntry(file, sections, importAddress))
        return ExeHdr_MANAGED;
    return ExeHdr_PE;
}
