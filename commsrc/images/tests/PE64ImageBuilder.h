// PE32+ images built for tests, laid out in memory as the loader maps them (file offset = RVA),
// and a debuggee memory that holds them at their load addresses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "PE64File.h"

namespace pe64test {

inline void putLe16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    putLe16(b, at, v & 0xffff);
    putLe16(b, at + 2, v >> 16);
}
inline void putText(std::vector<uint8_t>& b, size_t at, const std::string& s) {
    if (b.size() < at + s.size() + 1) b.resize(at + s.size() + 1);
    memcpy(b.data() + at, s.c_str(), s.size() + 1);
}

// One export of a built image: a name (empty for ordinal only) and either a code RVA or the
// forwarding text.
struct Export {
    std::string name;
    uint32_t rva;
    std::string forward;
};

struct Section {
    std::string name;  // longer than 8 characters goes to the string table
    uint32_t flags;
    uint32_t size;
};

constexpr uint32_t peAt = 0x40;
constexpr uint32_t sectionAlign = 0x1000;

// A PE32+ image whose file layout is its memory layout (file offset = RVA).
struct ImageBuilder {
    uint16_t machine = 0x8664;
    uint16_t magic = 0x20B;
    uint16_t optSize = 240;
    uint16_t flags = 0x2022;
    uint32_t entry = 0x1010;
    std::vector<Section> sections = {{".text", 0x60000020, 0x200}, {".data", 0xC0000040, 0x100}};
    bool withExports = true;
    std::string dllName = "built.dll";
    std::vector<Export> exports;
    uint32_t pdataSize = 0;

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> b(0x400, 0);
        b[0] = 'M';
        b[1] = 'Z';
        putLe32(b, 60, peAt);
        putLe32(b, peAt, 0x4550);
        putLe16(b, peAt + 4, machine);
        putLe16(b, peAt + 20, optSize);
        putLe16(b, peAt + 22, flags);
        putLe16(b, peAt + 24, magic);
        putLe32(b, peAt + 40, entry);
        std::vector<Section> all = sections;
        if (withExports) all.push_back({".edata", 0x40000040, 0});
        if (pdataSize) all.push_back({".pdata", 0x40000040, pdataSize});
        putLe16(b, peAt + 6, uint32_t(all.size()));
        std::string strings(4, '\0');
        uint32_t rva = sectionAlign;
        for (size_t i = 0; i < all.size(); ++i) {
            const Section& s = all[i];
            size_t hdr = peAt + 264 + 40 * i;
            std::vector<uint8_t> data(s.size, 0);
            if (s.name == ".edata") data = exportData(rva);
            if (s.name == ".edata") putLe32(b, peAt + 136, rva), putLe32(b, peAt + 140, uint32_t(data.size()));
            if (s.name == ".pdata") putLe32(b, peAt + 136 + 24, rva), putLe32(b, peAt + 140 + 24, s.size);
            std::string shortName = s.name;
            if (shortName.size() > 8) {
                shortName = "/" + std::to_string(strings.size());
                strings += s.name + '\0';
            }
            memcpy(b.data() + hdr, shortName.c_str(), shortName.size());
            putLe32(b, hdr + 8, uint32_t(data.size()));
            putLe32(b, hdr + 12, rva);
            putLe32(b, hdr + 16, uint32_t(data.size()));
            putLe32(b, hdr + 20, rva);
            putLe32(b, hdr + 36, s.flags);
            b.resize(rva);
            b.insert(b.end(), data.begin(), data.end());
            rva = (uint32_t(b.size()) + sectionAlign - 1) / sectionAlign * sectionAlign;
        }
        if (strings.size() > 4) {
            b.resize(rva);
            putLe32(b, peAt + 12, rva);  // an empty symbol table, then the string table
            putLe32(b, rva, uint32_t(strings.size()));
            b.insert(b.end(), strings.begin() + 4, strings.end());
        }
        return b;
    }

    // The export section at rva: directory, address, name and ordinal arrays, then the texts.
    std::vector<uint8_t> exportData(uint32_t rva) const {
        std::vector<uint8_t> d(40, 0);
        size_t n = exports.size();
        std::vector<size_t> named;
        for (size_t i = 0; i < n; ++i)
            if (!exports[i].name.empty()) named.push_back(i);
        std::sort(named.begin(), named.end(), [&](size_t a, size_t b) { return exports[a].name < exports[b].name; });
        uint32_t funcs = 40, names = funcs + uint32_t(4 * n), ords = names + uint32_t(4 * named.size());
        size_t text = ords + 2 * named.size();
        putLe32(d, 16, 1);
        putLe32(d, 20, uint32_t(n));
        putLe32(d, 24, uint32_t(named.size()));
        putLe32(d, 28, rva + funcs);
        putLe32(d, 32, rva + names);
        putLe32(d, 36, rva + ords);
        putLe32(d, 12, rva + uint32_t(text));
        putText(d, text, dllName);
        text += dllName.size() + 1;
        for (size_t i = 0; i < n; ++i) {
            if (exports[i].forward.empty()) {
                putLe32(d, funcs + 4 * i, exports[i].rva);
            } else {
                putLe32(d, funcs + 4 * i, rva + uint32_t(text));
                putText(d, text, exports[i].forward);
                text += exports[i].forward.size() + 1;
            }
        }
        for (size_t k = 0; k < named.size(); ++k) {
            putLe16(d, ords + 2 * k, uint32_t(named[k]));
            putLe32(d, names + 4 * k, rva + uint32_t(text));
            putText(d, text, exports[named[k]].name);
            text += exports[named[k]].name.size() + 1;
        }
        d.resize(text);
        return d;
    }
};

// A debuggee's memory holding images at their load addresses; reads stop at an image's end.
struct FakeMemory {
    std::map<uint64_t, std::vector<uint8_t>> images;
    int32_t read(uint64_t address, void* buf, int32_t count) const {
        auto it = images.upper_bound(address);
        if (it == images.begin()) return 0;
        --it;
        uint64_t off = address - it->first;
        if (off >= it->second.size()) return 0;
        size_t n = std::min<size_t>(size_t(count), it->second.size() - off);
        memcpy(buf, it->second.data() + off, n);
        return int32_t(n);
    }
    PE64MemoryReader reader() const {
        return [this](uint64_t a, void* b, int32_t c) { return read(a, b, c); };
    }
};

}  // namespace pe64test
