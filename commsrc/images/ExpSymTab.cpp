// The export table of one image: its copy, its checks and its lookups.
#include "ExpSymTab.h"

#include <algorithm>
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"

namespace {

uint16_t expTabLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t expTabLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t expTabDirSize = 40;
// Export data beyond this size comes from a damaged image.
constexpr uint32_t expTabMaxData = 64u << 20;

}  // namespace

void ExpSymTab::clear() {
    _secData.clear();
    _syms.clear();
    _rvaIndices.clear();
    _nameIndices.clear();
    _nnamedSyms = 0;
}

bool ExpSymTab::init() { return _nsyms >= 0 || doInit(); }

bool ExpSymTab::doInit() {
    clear();
    const ExportLayout lay = _image.exportLayout();
    _base = lay.base;
    int32_t nfuncs = lay.nFuncs;
    if (lay.dirRva == 0 || nfuncs <= 0) {
        _nsyms = 0;
        return true;
    }
    if (lay.dataSize <= expTabDirSize || lay.dataSize > expTabMaxData) {
        if (dbkDebugEnabled) dbkOds("ERROR: bogus export data");
        _nsyms = 0;
        return true;
    }
    uint32_t secLen = lay.dataSize - expTabDirSize;
    uint32_t secRva = lay.dirRva + expTabDirSize;
    if (dbkDebugEnabled) dbkOds("nSyms %d secDataSize %d", int(nfuncs), int(secLen));
    _secData.assign(size_t(secLen) + 1, 0);  // the extra zero is no part of the image
    bool ok = _image.readExportBytes(lay.base + secRva, _secData.data(), secLen);
    if (dbkDebugEnabled) dbkOds("export section data read %d expected %d", ok ? int(secLen) : 0, int(secLen));
    if (!ok) {
        clear();
        return false;  // tried again on the next use
    }
    auto inCopy = [&](uint32_t rva, uint64_t len) { return rva >= secRva && uint64_t(rva - secRva) + len <= secLen; };
    auto empty = [this] {
        clear();
        _nsyms = 0;
        return true;
    };
    int32_t nnamed = lay.nNames;
    if (nnamed < 0 || nnamed > nfuncs) nnamed = 0;
    if (!inCopy(lay.funcsRva, uint64_t(nfuncs) * 4)) return empty();
    if (nnamed > 0 && (!inCopy(lay.namesRva, uint64_t(nnamed) * 4) || !inCopy(lay.ordsRva, uint64_t(nnamed) * 2)))
        return empty();
    const uint8_t* funcs = _secData.data() + (lay.funcsRva - secRva);
    const uint8_t* names = _secData.data() + (lay.namesRva - secRva);
    const uint8_t* ords = _secData.data() + (lay.ordsRva - secRva);
    _syms.resize(size_t(nfuncs));
    for (int32_t i = 0; i < nfuncs; ++i) _syms[size_t(i)]._rva = expTabLe32(funcs + 4 * i);
    _nameIndices.reserve(size_t(nnamed));
    for (int32_t n = 0; n < nnamed; ++n) {
        uint32_t index = expTabLe16(ords + 2 * n);
        if (index >= uint32_t(nfuncs)) {
            clear();
            return false;
        }
        uint32_t nameRva = expTabLe32(names + 4 * n);
        if (!inCopy(nameRva, 1)) return empty();
        const uint8_t* name = _secData.data() + (nameRva - secRva);
        if (!memchr(name, 0, secLen - (nameRva - secRva))) continue;  // runs past the copy
        _syms[index]._name = reinterpret_cast<const char*>(name);
        _nameIndices.push_back(index);
    }
    _rvaIndices.resize(size_t(nfuncs));
    for (int32_t i = 0; i < nfuncs; ++i) _rvaIndices[size_t(i)] = uint32_t(i);
    std::stable_sort(_rvaIndices.begin(), _rvaIndices.end(),
                     [this](uint32_t a, uint32_t b) { return _syms[a]._rva < _syms[b]._rva; });
    _nsyms = nfuncs;
    _nnamedSyms = int32_t(_nameIndices.size());
    return true;
}

int32_t ExpSymTab::nsyms() { return init() ? _nsyms : 0; }

const ExpSym* ExpSymTab::getSym(int32_t n) {
    if (!init() || n < 0 || n >= _nsyms) return nullptr;
    return &_syms[size_t(n)];
}

int32_t ExpSymTab::nNamedSyms() { return init() ? _nnamedSyms : 0; }

const ExpSym* ExpSymTab::namedSym(int32_t n) {
    if (!init()) return nullptr;
    dbkAssert(n >= 0 && n < _nnamedSyms);
    if (n < 0 || n >= _nnamedSyms) return nullptr;
    return &_syms[_nameIndices[size_t(n)]];
}

const ExpSym* ExpSymTab::find(const char* key, int (*compare)(const char*, const char*)) {
    if (!init() || !key) return nullptr;
    if (!compare) compare = [](const char* a, const char* b) { return strcmp(a, b); };
    int32_t lo = 0, hi = _nnamedSyms - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        const ExpSym& sym = _syms[_nameIndices[size_t(mid)]];
        int c = compare(sym._name, key);
        if (c == 0) return &sym;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

const ExpSym* ExpSymTab::findByRva(uint64_t address, uint32_t slack) {
    if (!init() || address < _base) return nullptr;
    uint64_t target = address - _base;
    const ExpSym* below = nullptr;
    int32_t lo = 0, hi = _nsyms - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        const ExpSym& sym = _syms[_rvaIndices[size_t(mid)]];
        if (sym._rva == target) return &sym;
        if (sym._rva < target) {
            below = &sym;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (slack != 0 && below && below->_rva + slack >= target) return below;
    return nullptr;
}

bool ExpSymTab::isForwarder(uint64_t rva) const {
    const ExportLayout lay = _image.exportLayout();
    return rva >= lay.dirRva && rva < uint64_t(lay.dirRva) + lay.dirSize;
}
