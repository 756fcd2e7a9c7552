#include "FakeW32Image.h"

#include <algorithm>
#include <cstring>

namespace fakew32 {

namespace {

uint32_t fakeImgU32(const std::vector<uint8_t>& f, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= f.size()) std::memcpy(&v, f.data() + at, 4);
    return v;
}

uint16_t fakeImgU16(const std::vector<uint8_t>& f, size_t at) {
    uint16_t v = 0;
    if (at + 2 <= f.size()) std::memcpy(&v, f.data() + at, 2);
    return v;
}

void fakeImgPut32(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }
void fakeImgPut16(std::vector<uint8_t>& f, size_t at, uint16_t v) { std::memcpy(f.data() + at, &v, 2); }

uint32_t fakeImgProtect(uint32_t characteristics) {
    const bool x = characteristics & 0x20000000, w = characteristics & 0x80000000;
    if (x) return w ? kvn::kW32PageExecuteReadWrite : kvn::kW32PageExecuteRead;
    return w ? kvn::kW32PageReadWrite : kvn::kW32PageReadOnly;
}

std::string fakeImgString(const FakeW32Memory& m, uint32_t address) {
    std::string s;
    for (char c; s.size() < 256 && m.peek(address + uint32_t(s.size()), &c, 1) && c;) s += c;
    return s;
}

}  // namespace

bool fakeMapImage(FakeW32Memory& memory, const std::vector<uint8_t>& file, const FakeImportResolver& resolve,
                  FakeImage& out, std::string& why) {
    return fakeMapImageAt(memory, file, 0, resolve, out, why);
}

bool fakeMapImageAt(FakeW32Memory& memory, const std::vector<uint8_t>& file, uint32_t at,
                    const FakeImportResolver& resolve, FakeImage& out, std::string& why) {
    if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return why = "no MZ header", false;
    const uint32_t pe = fakeImgU32(file, 0x3C);
    if (fakeImgU32(file, pe) != 0x4550 || fakeImgU16(file, pe + 4) != 0x14C) return why = "not PE32 i386", false;
    const uint32_t nSections = fakeImgU16(file, pe + 6);
    const uint32_t optSize = fakeImgU16(file, pe + 20);
    const size_t opt = pe + 24;
    if (fakeImgU16(file, opt) != 0x10B) return why = "not a PE32 optional header", false;
    const uint32_t entryRva = fakeImgU32(file, opt + 16);
    const uint32_t preferred = fakeImgU32(file, opt + 28);
    const uint32_t base = at ? at : preferred;
    const uint32_t sizeOfImage = fakeImgU32(file, opt + 56);
    const uint32_t sizeOfHeaders = fakeImgU32(file, opt + 60);
    const uint32_t importRva = fakeImgU32(file, opt + 96 + 8);
    const uint32_t relocRva = fakeImgU32(file, opt + 96 + 40), relocSize = fakeImgU32(file, opt + 96 + 44);
    const bool strippedRelocs = (fakeImgU16(file, pe + 22) & 1) != 0;
    if (base != preferred && (strippedRelocs || !relocRva)) return why = "no base relocations", false;
    if (!memory.commit(base, sizeOfImage, kvn::kW32PageReadWrite)) return why = "image base taken", false;
    memory.poke(base, file.data(), std::min<size_t>(sizeOfHeaders, file.size()));
    struct Sec {
        uint32_t rva, size, prot;
    };
    std::vector<Sec> secs;
    for (uint32_t i = 0; i < nSections; ++i) {
        const size_t s = opt + optSize + 40 * i;
        const uint32_t vsize = fakeImgU32(file, s + 8), rva = fakeImgU32(file, s + 12);
        const uint32_t rawSize = fakeImgU32(file, s + 16), rawPtr = fakeImgU32(file, s + 20);
        const uint32_t n = std::min(rawSize, vsize ? vsize : rawSize);
        if (rawPtr + size_t(n) > file.size()) return why = "section past the file", false;
        memory.poke(base + rva, file.data() + rawPtr, n);
        secs.push_back({rva, std::max(vsize, rawSize), fakeImgProtect(fakeImgU32(file, s + 36))});
    }
    if (base != preferred) {
        const uint32_t delta = base - preferred;
        for (uint32_t block = relocRva; block + 8 <= relocRva + relocSize;) {
            const uint32_t page = memory.peek32(base + block), blockSize = memory.peek32(base + block + 4);
            if (blockSize < 8 || block + blockSize > relocRva + relocSize)
                return why = "bad base relocation block", false;
            for (uint32_t e = 8; e + 2 <= blockSize; e += 2) {
                uint16_t entry = 0;
                memory.peek(base + block + e, &entry, 2);
                const uint32_t type = entry >> 12, where = base + page + (entry & 0xFFF);
                if (type == 0) continue;  // padding
                if (type != 3) return why = "base relocation of type " + std::to_string(type), false;
                memory.poke32(where, memory.peek32(where) + delta);
            }
            block += blockSize;
        }
    }
    for (uint32_t d = importRva; importRva && memory.peek32(base + d + 12); d += 20) {
        const std::string dll = fakeImgString(memory, base + memory.peek32(base + d + 12));
        uint32_t lookup = memory.peek32(base + d);
        const uint32_t iat = memory.peek32(base + d + 16);
        if (!lookup) lookup = iat;
        for (uint32_t k = 0;; ++k) {
            const uint32_t thunk = memory.peek32(base + lookup + 4 * k);
            if (!thunk) break;
            if (thunk & 0x80000000u) return why = "import by ordinal from " + dll, false;
            const std::string fn = fakeImgString(memory, base + thunk + 2);
            const uint32_t to = resolve(dll, fn);
            if (!to) return why = "unbound import " + dll + "!" + fn, false;
            memory.poke32(base + iat + 4 * k, to);
        }
    }
    memory.protect(base, sizeOfHeaders ? sizeOfHeaders : 1, kvn::kW32PageReadOnly, nullptr);
    for (const Sec& s : secs) memory.protect(base + s.rva, s.size, s.prot, nullptr);
    out.base = base;
    out.size = sizeOfImage;
    out.entry = entryRva ? base + entryRva : 0;
    return true;
}

std::vector<uint8_t> fakeDllFile(const std::string& dllName, uint32_t base, const std::vector<uint8_t>& code,
                                 const std::vector<std::pair<std::string, uint32_t>>& exports) {
    // Layout: headers in the first 0x400 bytes of the file (RVA 0), the code at RVA 0x1000 and the
    // export directory after it in the same section.
    const uint32_t pe = 0x40, opt = pe + 24, sect = opt + 224;
    std::vector<std::pair<std::string, uint32_t>> sorted(exports);
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint8_t> exp;
    const uint32_t expRva = 0x1000 + ((uint32_t(code.size()) + 15) & ~15u);
    const uint32_t n = uint32_t(sorted.size());
    const uint32_t funcs = expRva + 40, names = funcs + 4 * n, ords = names + 4 * n, strs = ords + 2 * n;
    exp.resize(strs - expRva);
    std::string strings = dllName + '\0';
    std::vector<uint32_t> nameRvas;
    for (auto& e : sorted) {
        nameRvas.push_back(strs + uint32_t(strings.size()));
        strings += e.first + '\0';
    }
    exp.insert(exp.end(), strings.begin(), strings.end());
    fakeImgPut32(exp, 12, strs);  // Name
    fakeImgPut32(exp, 16, 1);     // Base
    fakeImgPut32(exp, 20, n);
    fakeImgPut32(exp, 24, n);
    fakeImgPut32(exp, 28, funcs);
    fakeImgPut32(exp, 32, names);
    fakeImgPut32(exp, 36, ords);
    for (uint32_t i = 0; i < n; ++i) {
        fakeImgPut32(exp, funcs - expRva + 4 * i, 0x1000 + sorted[i].second);
        fakeImgPut32(exp, names - expRva + 4 * i, nameRvas[i]);
        fakeImgPut16(exp, ords - expRva + 2 * i, uint16_t(i));
    }
    std::vector<uint8_t> body(code);
    body.resize(expRva - 0x1000, 0xCC);
    body.insert(body.end(), exp.begin(), exp.end());
    const uint32_t rawSize = (uint32_t(body.size()) + 0x1FF) & ~0x1FFu;
    const uint32_t virtSize = (uint32_t(body.size()) + 0xFFF) & ~0xFFFu;
    std::vector<uint8_t> f(0x400 + rawSize, 0);
    f[0] = 'M';
    f[1] = 'Z';
    fakeImgPut32(f, 0x3C, pe);
    fakeImgPut32(f, pe, 0x4550);
    fakeImgPut16(f, pe + 4, 0x14C);
    fakeImgPut16(f, pe + 6, 1);
    fakeImgPut16(f, pe + 20, 224);
    fakeImgPut16(f, pe + 22, 0x2102);  // executable, 32-bit, DLL
    fakeImgPut16(f, opt, 0x10B);
    fakeImgPut32(f, opt + 28, base);
    fakeImgPut32(f, opt + 32, 0x1000);
    fakeImgPut32(f, opt + 36, 0x200);
    fakeImgPut16(f, opt + 40, 4);
    fakeImgPut32(f, opt + 56, 0x1000 + virtSize);
    fakeImgPut32(f, opt + 60, 0x400);
    fakeImgPut16(f, opt + 68, 3);  // console
    fakeImgPut32(f, opt + 92, 16);
    fakeImgPut32(f, opt + 96, expRva);
    fakeImgPut32(f, opt + 100, uint32_t(exp.size()));
    std::memcpy(f.data() + sect, ".text", 5);
    fakeImgPut32(f, sect + 8, virtSize);
    fakeImgPut32(f, sect + 12, 0x1000);
    fakeImgPut32(f, sect + 16, rawSize);
    fakeImgPut32(f, sect + 20, 0x400);
    fakeImgPut32(f, sect + 36, 0x60000020);  // code, execute, read
    std::memcpy(f.data() + 0x400, body.data(), body.size());
    return f;
}

}  // namespace fakew32
