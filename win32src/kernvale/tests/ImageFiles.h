// Small PE32 files for the image scan: one section holding, as asked, a runtime header and an
// import of the runtime's entry point.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

struct ImageSpec {
    uint32_t peOffset = 0x80;
    bool runtimeHeader = false;
    uint32_t entryToken = 0;
    std::string importLibrary;  // empty: no import directory
    std::string importName = "_CorExeMain";
    bool importByOrdinal = false;
};

inline std::vector<uint8_t> makeImage(const ImageSpec& spec) {
    constexpr uint32_t optionalSize = 224, sectionRva = 0x1000, sectionSize = 0x1000;
    std::vector<uint8_t> f(spec.peOffset + 24 + optionalSize + 40, 0);
    auto put32 = [&f](size_t at, uint32_t v) {
        if (f.size() < at + 4) f.resize(at + 4, 0);
        for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&f](size_t at, uint16_t v) {
        f[at] = uint8_t(v);
        f[at + 1] = uint8_t(v >> 8);
    };
    auto putText = [&f](size_t at, const std::string& s) {
        if (f.size() < at + s.size() + 1) f.resize(at + s.size() + 1, 0);
        std::memcpy(&f[at], s.c_str(), s.size() + 1);
    };
    f[0] = 'M';
    f[1] = 'Z';
    put32(60, spec.peOffset);
    size_t pe = spec.peOffset;
    std::memcpy(&f[pe], "PE\0\0", 4);
    put16(pe + 4, 0x14C);  // i386
    put16(pe + 6, 1);      // one section
    put16(pe + 20, optionalSize);
    put16(pe + 22, 0x102);
    size_t opt = pe + 24;
    put16(opt, 0x10B);
    put32(opt + 92, 16);  // directory count
    uint32_t raw = uint32_t((opt + optionalSize + 40 + 0x1FF) & ~size_t(0x1FF));
    size_t section = opt + optionalSize;
    std::memcpy(&f[section], ".text\0\0\0", 8);
    put32(section + 8, sectionSize);
    put32(section + 12, sectionRva);
    put32(section + 16, sectionSize);
    put32(section + 20, raw);
    f.resize(raw + sectionSize, 0);
    auto at = [&](uint32_t rva) { return size_t(raw + rva - sectionRva); };
    if (spec.runtimeHeader) {
        put32(opt + 96 + 8 * 14, sectionRva);
        put32(opt + 96 + 8 * 14 + 4, 72);
        put32(at(sectionRva), 72);
        put32(at(sectionRva) + 20, spec.entryToken);
    }
    if (!spec.importLibrary.empty()) {
        put32(opt + 96 + 8 * 1, 0x1100);
        put32(opt + 96 + 8 * 1 + 4, 40);
        put32(at(0x1100), 0x1200);       // name table
        put32(at(0x1100) + 12, 0x1300);  // library name
        put32(at(0x1100) + 16, 0x1200);
        put32(at(0x1200), spec.importByOrdinal ? 0x80000001u : 0x1400u);
        putText(at(0x1300), spec.importLibrary);
        put16(at(0x1400), 0);
        putText(at(0x1400) + 2, spec.importName);
    }
    return f;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
