// A process whose memory is a byte image laid out at chosen addresses, a test over one such
// process with a folder for image files, and a builder of small 32-bit PE images.
#pragma once

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Fixtures.h"

class MemProc : public TestProc {
public:
    using TestProc::TestProc;
    int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) override {
        ++reads;
        auto it = regions.upper_bound(addr);
        if (it == regions.begin()) return 0;
        --it;
        const std::vector<uint8_t>& bytes = it->second;
        uint64_t off = uint64_t(addr) - it->first;
        if (off >= bytes.size()) return 0;
        size_t n = std::min<size_t>(size_t(count), bytes.size() - size_t(off));
        std::memcpy(buf, bytes.data() + off, n);
        return int32_t(n);
    }
    uint32_t osProcId() override { return pid; }
    std::map<uint32_t, std::vector<uint8_t>> regions;
    uint32_t pid = 0;  // no process: the memory-map dump finds nothing to walk
    int reads = 0;
};

class MemProcTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        session = new TestSession;
        proc = new MemProc(session, 1, nullptr);
    }
    void TearDown() override {
        static_cast<IDbkProc*>(proc)->Release();
        static_cast<IDbkSession*>(session)->Release();
        LogTest::TearDown();
    }
    // Writes the bytes to a file of the test's folder and answers its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (tmp.path / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    TestSession* session = nullptr;
    MemProc* proc = nullptr;
    TempDir tmp;
};

// A minimal PE32 image: headers, the given sections (raw data filled with a pattern) and,
// when asked, an export directory naming the module inside the first section.
struct PeSection {
    std::string name;  // raw header name, at most 8 bytes
    uint32_t va, vsize, rawSize, characteristics;
};

inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

inline std::vector<uint8_t> buildPe(const std::vector<PeSection>& secs, bool isDll, const char* exportName,
                                    uint32_t imageBase = 0x400000) {
    const uint32_t peOff = 0x80, hdrSize = 0x400;
    std::vector<uint8_t> b(hdrSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, peOff);
    std::memcpy(&b[peOff], "PE\0\0", 4);
    put16(b, peOff + 4, 0x14C);
    put16(b, peOff + 6, uint32_t(secs.size()));
    put16(b, peOff + 20, 224);
    put16(b, peOff + 22, 0x0102 | (isDll ? 0x2000 : 0));
    put16(b, peOff + 24, 0x10B);
    put32(b, peOff + 24 + 28, imageBase);
    put32(b, peOff + 24 + 60, hdrSize);
    put32(b, peOff + 24 + 92, 16);
    uint32_t raw = hdrSize, imageSize = 0x1000;
    for (size_t i = 0; i < secs.size(); ++i) {
        size_t h = peOff + 248 + i * 40;
        std::memcpy(&b[h], secs[i].name.data(), std::min<size_t>(8, secs[i].name.size()));
        put32(b, h + 8, secs[i].vsize);
        put32(b, h + 12, secs[i].va);
        put32(b, h + 16, secs[i].rawSize);
        put32(b, h + 20, secs[i].rawSize ? raw : 0);
        put32(b, h + 36, secs[i].characteristics);
        b.resize(raw + secs[i].rawSize, uint8_t(0x90 + i));
        raw += secs[i].rawSize;
        imageSize = std::max(imageSize, secs[i].va + std::max(secs[i].vsize, secs[i].rawSize));
    }
    put32(b, peOff + 24 + 56, (imageSize + 0xFFF) & ~0xFFFu);
    if (exportName && !secs.empty()) {
        // The export directory at the start of the first section, its name right after it.
        uint32_t rawPtr = get32(b, peOff + 248 + 20), va = secs[0].va;
        std::memset(&b[rawPtr], 0, 40);
        put32(b, rawPtr + 12, va + 40);
        std::strcpy(reinterpret_cast<char*>(&b[rawPtr + 40]), exportName);
        put32(b, peOff + 24 + 96, va);
        put32(b, peOff + 24 + 100, 40 + uint32_t(std::strlen(exportName)) + 1);
    }
    return b;
}

// The file laid out in memory as the loader would: headers at the base, each section's raw
// data at base + its address, the rest of the image zero.
inline std::vector<uint8_t> loadLayout(const std::vector<uint8_t>& file) {
    uint32_t peOff = get32(file, 0x3C);
    uint32_t imageSize = get32(file, peOff + 24 + 56);
    uint32_t hdrSize = get32(file, peOff + 24 + 60);
    std::vector<uint8_t> mem(imageSize, 0);
    std::memcpy(mem.data(), file.data(), std::min<size_t>(hdrSize, file.size()));
    uint16_t n = get16(file, peOff + 6);
    for (uint16_t i = 0; i < n; ++i) {
        size_t h = peOff + 248 + size_t(i) * 40;
        uint32_t vsize = get32(file, h + 8), va = get32(file, h + 12), rawSize = get32(file, h + 16),
                 rawPtr = get32(file, h + 20);
        uint32_t count = std::min(rawSize, vsize ? vsize : rawSize);
        if (rawPtr + uint64_t(count) > file.size() || va + uint64_t(count) > mem.size()) continue;
        std::memcpy(mem.data() + va, file.data() + rawPtr, count);
    }
    return mem;
}

// One export written by writeExports: a name (empty for ordinal only) and either a code RVA or
// the forwarding text.
struct PeExport {
    std::string name;
    uint32_t rva;
    std::string forward;
};

// Writes an export directory with its arrays and texts at the start of section secIndex (whose
// raw data must hold them) and points the export data directory at it. Names are written in the
// given order, which should be sorted; the ordinal of export i is i.
inline void writeExports(std::vector<uint8_t>& b, size_t secIndex, const char* dllName,
                         const std::vector<PeExport>& exports) {
    const uint32_t peOff = get32(b, 0x3C);
    const size_t h = peOff + 248 + secIndex * 40;
    const uint32_t va = get32(b, h + 12), raw = get32(b, h + 20);
    const uint32_t n = uint32_t(exports.size());
    uint32_t nNamed = 0;
    for (const PeExport& e : exports) nNamed += e.name.empty() ? 0 : 1;
    const uint32_t funcs = 40, names = funcs + 4 * n, ords = names + 4 * nNamed;
    uint32_t text = ords + 2 * nNamed;
    auto putText = [&](const std::string& s) {
        uint32_t at = text;
        std::memcpy(&b[raw + at], s.c_str(), s.size() + 1);
        text += uint32_t(s.size()) + 1;
        return va + at;
    };
    std::memset(&b[raw], 0, 40);
    put32(b, raw + 12, putText(dllName));
    put32(b, raw + 16, 1);
    put32(b, raw + 20, n);
    put32(b, raw + 24, nNamed);
    put32(b, raw + 28, va + funcs);
    put32(b, raw + 32, va + names);
    put32(b, raw + 36, va + ords);
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const PeExport& e = exports[i];
        put32(b, raw + funcs + 4 * i, e.forward.empty() ? e.rva : putText(e.forward));
        if (e.name.empty()) continue;
        put32(b, raw + names + 4 * k, putText(e.name));
        put16(b, raw + ords + 2 * k, i);
        ++k;
    }
    put32(b, peOff + 24 + 96, va);
    put32(b, peOff + 24 + 100, text);
}
