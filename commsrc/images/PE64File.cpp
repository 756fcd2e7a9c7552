// The PE32+ image reader: headers and sections, exports with forwarders, the COFF string table,
// the module name and the debug-information kind. Every read driven by the image's own contents
// is bounded, so a damaged image gives a module that is not OK or an empty table.
#include "PE64File.h"

#include <algorithm>
#include <cstring>

#include "DbkTrace.h"
#include "IProc.h"

namespace {

uint16_t pe64Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t pe64Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint16_t cpuAmd64 = 0x8664;
constexpr uint16_t pe32PlusMagic = 523;
constexpr uint16_t optHeaderSize = 240;
constexpr uint16_t pe64FileIsDll = 0x2000;
// The table starts after the 4-byte signature, the 20-byte file header and the 240-byte optional
// header: 4 + 20 + 240 = 264.
constexpr uint32_t pe64SectionTableOffset = 264;
constexpr uint32_t pe64SectionHdrSize = 40;
constexpr uint32_t pe64SectionContainsCode = 0x20;
constexpr uint32_t exportDirSize = 40;
constexpr uint32_t runtimeFunctionSize = 12;
// String tables beyond this size come from a damaged image.
constexpr uint32_t maxStringTable = 64u << 20;
constexpr size_t maxModuleName = 255;

// Setting bit 0x20 folds ASCII letters to lower case, which is enough for section names and
// extensions. A string shorter than the prefix fails at its zero byte.
bool pe64StartsWithNoCase(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix)
        if (!*s || (*s | 0x20) != (*prefix | 0x20)) return false;
    return true;
}

// The prefix test comes first: it proves that a has at least strlen(b) characters, so the index
// that follows stays inside the string.
bool pe64EqualsNoCase(const char* a, const char* b) { return pe64StartsWithNoCase(a, b) && a[strlen(b)] == '\0'; }

bool fileExists(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

}  // namespace

// The optional header's size alone decides here; crackPEheader checks the processor type and magic
// number later. The stream's position is moved and not put back.
bool isPE64File(FILE* f) {
    uint8_t eh[64];
    uint8_t pe[136];
    if (!f || fread(eh, 1, sizeof eh, f) != sizeof eh) return false;
    if (fseek(f, long(int32_t(pe64Le32(eh + 60))), SEEK_SET) != 0) return false;
    if (fread(pe, 1, sizeof pe, f) != sizeof pe) return false;
    uint16_t size = pe64Le16(pe + 20);
    if (dbkDebugEnabled) dbkOds("isPE64File optheaderSize %d", int(size));
    return size == optHeaderSize;
}

PE64File::PE64File(IProc* owner, PE64MemoryReader memoryReader, uint64_t loadAddress, FILE* file, const char* path)
    : ExeFile(owner, path ? path : "", loadAddress), reader(std::move(memoryReader)), hf(file) {
    if (dbkDebugEnabled)
        dbkOds("PE64File ctor dbkPid %d, base 0x%llx, path %s", owner ? int(owner->_dbkProcId) : 0,
               (unsigned long long)loadAddress, fullNameOfFile);
}

PE64File::~PE64File() {
    if (dbkDebugEnabled) dbkOds("PE64File::~PE64File() dtor path %s", fullNameOfFile);
    delete symTab;
    delete stringTab;
    if (hf && fclose(hf) != 0 && dbkDebugEnabled) dbkOds("ERROR hFile close %p", static_cast<void*>(hf));
}

// A partial read counts as a failure. The reader takes a signed count, so larger requests are
// refused before the cast.
bool PE64File::read(uint64_t address, void* buf, uint32_t n) const {
    return n <= 0x7fffffffu && reader(address, buf, int32_t(n)) == int32_t(n);
}

uint32_t PE64File::edField(int off) const { return pe64Le32(ed + off); }
uint32_t PE64File::peField32(int off) const { return pe64Le32(pe + off); }
uint16_t PE64File::peField16(int off) const { return pe64Le16(pe + off); }
bool PE64File::isLibrary() const { return (peField16(22) & pe64FileIsDll) != 0; }

bool PE64File::crackPEheader(uint64_t base) {
    // Every failure empties both section lists, this class's and the base's, so that no sections
    // of a half-read image remain.
    auto fail = [this](const char* why) {
        if (dbkDebugEnabled) {
            if (why) dbkOds("%s", why);
            dbkOds("ERROR: crackPEheader error");
        }
        objects.clear();
        clearObjects();
        return false;
    };
    if (!read(base, eh, sizeof eh)) return fail(nullptr);
    uint64_t peAt = base + uint64_t(int64_t(int32_t(pe64Le32(eh + 60))));
    if (!read(peAt, pe, sizeof pe)) return fail("invalid exe header size");
    if (peField16(4) != cpuAmd64) return fail("cpu type not AMD64");
    if (peField16(24) != pe32PlusMagic) return fail("ERROR: PE32+ magic number");
    // The 16 directory entries follow the 136 header bytes directly, and 136 + 128 = 264 is where
    // the section table begins.
    uint8_t dirs[128];
    if (!read(peAt + sizeof pe, dirs, sizeof dirs)) return fail("invalid rvatable size");
    for (int i = 0; i < 16; ++i) rvaTable[i] = {pe64Le32(dirs + 8 * i), pe64Le32(dirs + 8 * i + 4)};
    uint16_t nobjects = peField16(6);
    if (dbkDebugEnabled) dbkOds("PE nObjects %d", int(nobjects));
    // An image without exports skips this read. The directory copy starts zero-filled, so the
    // function and name counts then stay 0.
    if (rvaTable[0].rva != 0) {
        if (!read(base + rvaTable[0].rva, ed, sizeof ed)) return fail("invalid export dir");
        addrSize = int32_t(edField(20));
        nameSize = ordSize = int32_t(edField(24));
    }
    if (rvaTable[6].rva != 0 && dbkDebugEnabled) dbkOds("DEBUG rva 0x%x", rvaTable[6].rva);

    bool dwarf = false;
    bool pdata = false;
    objects.clear();
    for (uint32_t i = 0; i < nobjects; ++i) {
        uint8_t oe[pe64SectionHdrSize];
        if (!read(peAt + pe64SectionTableOffset + i * pe64SectionHdrSize, oe, sizeof oe))
            return fail("invalid obj read");
        // A section name of exactly 8 characters has no zero byte in the header; the ninth byte
        // here ends it.
        char raw[9] = {};
        memcpy(raw, oe, 8);
        std::string name = raw;
        // A name such as "/4" means offset 4 in the string table. pe64Init therefore creates that
        // table before it calls this method. Without a module file the name comes out empty.
        if (raw[0] == '/') name = stringTab->getName(uint32_t(strtoul(raw + 1, nullptr, 10)));
        if (!dwarf && pe64StartsWithNoCase(name.c_str(), ".debug_")) {
            dwarf = true;
            if (dbkDebugEnabled) dbkOds("DWARF section found");
        }
        if (pe64EqualsNoCase(name.c_str(), ".pdata")) {
            pdata = true;
            if (dbkDebugEnabled) dbkOds("PDATA section found");
        }
        bool isCode = (pe64Le32(oe + 36) & pe64SectionContainsCode) != 0;
        // Only code and the program's own data sections are kept: read-only data, imports,
        // relocations and debug sections are not.
        const char* rest = raw + 1;
        bool kept = raw[0] != '.' || pe64StartsWithNoCase(rest, "text") || pe64StartsWithNoCase(rest, "code") ||
                    pe64StartsWithNoCase(rest, "tls") || pe64StartsWithNoCase(rest, "data");
        if (!kept && !isCode) continue;
        PE64Section s{base + pe64Le32(oe + 12), pe64Le32(oe + 16), isCode, name};
        if (dbkDebugEnabled)
            dbkOds("Virtual flat address of segment #%2u ('%8s') = 0x%llx-> 0x%llx", i, raw, (unsigned long long)s.base,
                   (unsigned long long)(s.base + s.len));
        objects.push_back(s);
    }
    // DWARF sections count only together with .pdata; with either one missing, pe64Init goes on to
    // look for a companion symbol file.
    foundDwarf = dwarf && pdata;
    clearObjects();
    for (const PE64Section& s : objects) info.objects.push_back(new ObjInfo{s.base, s.len, s.isText ? 1 : 0, nullptr});
    return true;
}

DbkEvalTy_t PE64File::findDbgSyms(const char* path) const {
    if (foundDwarf) return DbkEval_KVC;
    std::string p = path ? path : "";
    size_t slash = p.find_last_of("/\\");
    size_t dot = p.rfind('.');
    // A dot before the last slash belongs to a directory: "dir.x/prog" has no extension to
    // replace, so no companion file is looked for.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return DbkEval_ASM;
    // For "dir/prog.exe" this tries "dir/prog.rsm", then "dir/prog.xqg". Both give the same kind,
    // so the order shows only in the trace.
    for (const char* ext : {"rsm", "xqg"}) {
        std::string companion = p.substr(0, dot + 1) + ext;
        if (fileExists(companion)) {
            if (dbkDebugEnabled) dbkOds("findDbgSyms: %s: found %s symbols", path, ext);
            return DbkEval_OSTREL;
        }
    }
    return DbkEval_ASM;
}

std::string PE64File::pemodname(int32_t& unknownModuleCount) {
    if (rvaTable[0].rva != 0) {
        uint8_t dir[exportDirSize];
        if (read(baseAddress + rvaTable[0].rva, dir, sizeof dir)) {
            if (dbkDebugEnabled) dbkOds("IMAGE_EXPORT_DIRECTORY nFunc %d", int(pe64Le32(dir + 20)));
            std::string name;
            uint64_t at = baseAddress + pe64Le32(dir + 12);
            char c;
            while (name.size() < maxModuleName && read(at + name.size(), &c, 1) && c != '\0') name += c;
            // A name cut off at 255 characters leaves its last character in c, so it is refused
            // and the module gets a numbered name instead. When the very first read fails, name is
            // empty and c is not looked at.
            if (!name.empty() && c == '\0') return name;
        }
    }
    char buf[40];
    // The counter belongs to the caller and goes up before use: starting from 0, the first
    // nameless library becomes UNKNOWN_MODULE_1.
    snprintf(buf, sizeof buf, "UNKNOWN_MODULE_%d", int(++unknownModuleCount));
    if (dbkDebugEnabled)
        dbkOds("unknown module name %s readCount %d exprva 0x%x", buf, int(unknownModuleCount), rvaTable[0].rva);
    return buf;
}

void PE64File::setModName(const std::string& name) {
    // Longer names are cut so that the closing zero still fits in the buffer.
    size_t n = std::min(name.size(), sizeof modNameBuf - 1);
    memcpy(modNameBuf, name.data(), n);
    modNameBuf[n] = '\0';
}

// The order matters: the string table must exist before the headers are cracked, and the export
// table needs the directory entries and counts that cracking fills in. A failed crack returns
// before the export table is replaced or the name is set.
bool PE64File::pe64Init(int32_t& unknownModuleCount) {
    delete stringTab;
    stringTab = new PE64StringTab(*this);
    if (!crackPEheader(baseAddress)) {
        _isOK = false;
        return false;
    }
    info.wasCracked = true;
    // DWARF wins over companion files and is also recorded in the process. A companion file
    // changes only this module's kind, and without a path the kind stays as it was.
    if (foundDwarf) {
        evalTy = DbkEval_KVC;
        if (proc) proc->_initEvalTy = DbkEval_KVC;
    } else if (fullNameOfFile[0]) {
        evalTy = findDbgSyms(fullNameOfFile);
    }
    delete symTab;
    symTab = new ExpSymTab(*this);
    // Asking for the count makes the table copy the exports now. The result is ignored, so a bad
    // export table does not make the module fail.
    symTab->nsyms();
    // Each runtime-function entry takes 12 bytes, so a directory of 1200 bytes gives 100 entries.
    if (exceptionDirRVA() != 0) runNFuncs = int32_t(rvaTable[3].size / runtimeFunctionSize);

    std::string name;
    // Without a module file neither branch runs: even a library is then called UNKNOWN, and the
    // counter is not touched.
    if (hf && isLibrary())
        name = pemodname(unknownModuleCount);
    else if (hf)
        name = uiName();
    if (name.empty()) name = "UNKNOWN";
    setModName(name);
    // The extension is taken from the stored name, after any cut to the buffer's size.
    const char* dot = strrchr(modNameBuf, '.');
    if (dot && pe64EqualsNoCase(dot + 1, "vkp")) {
        _isXQCVKP = true;
        if (dbkDebugEnabled) dbkOds("flagged as vkp %s", modNameBuf);
    }
    entryAddress = baseAddress + peField32(40);
    _isOK = true;
    if (dbkDebugEnabled) dbkOds("PE64init(%s) OK %d", modNameBuf, 1);
    return true;
}

uint64_t PE64File::getSymAddr(const char* name) {
    if (!symTab) return 0;
    const ExpSym* sym = symTab->find(name);
    if (!sym) return 0;
    uint64_t address = sym->rva() + baseAddress;
    // A forwarder's address points at its text, not at code. The resolver gets that address; when
    // there is no resolver or it answers 0, the address of the text is what the caller receives.
    if (symTab->isForwarder(sym->rva())) {
        if (dbkDebugEnabled) dbkOds("%s->forwarder symbol", name);
        uint64_t resolved = resolveForwarder ? resolveForwarder(address) : 0;
        if (resolved != 0) address = resolved;
    }
    return address;
}

// Unlike getSymAddr, this does not follow forwarders. The name handed out points into the export
// table's copy, so it must not be used after the table is replaced or deleted.
bool PE64File::getSym(const char* name, Sym& sym) {
    const ExpSym* found = symTab ? symTab->find(name) : nullptr;
    if (!found) return false;
    sym.name = found->name();
    sym.addr = found->rva() + baseAddress;
    sym.size = 0;
    sym.flags = 0;
    return true;
}

int32_t PE64File::getNearestSymName(uint64_t address, char*, int32_t) {
    if (dbkDebugEnabled) dbkOds("PE64File::getNearestSymName(0x%llx)", (unsigned long long)address);
    return 0;
}

ExportLayout PE64File::exportLayout() const {
    ExportLayout lay;
    lay.base = baseAddress;
    lay.dirRva = rvaTable[0].rva;
    lay.dirSize = rvaTable[0].size;
    lay.dataSize = rvaTable[0].size;
    lay.nFuncs = addrSize;
    lay.nNames = nameSize;
    lay.funcsRva = edField(28);
    lay.namesRva = edField(32);
    lay.ordsRva = edField(36);
    return lay;
}

void PE64StringTab::read() {
    // Marked as done before anything can fail, so a file without a usable table is tried once and
    // getName then answers "" each time.
    readDone = true;
    size = -1;
    data.clear();
    FILE* f = _pe.hf;
    if (!f) return;
    // The string table lies right behind the symbol records of 18 bytes each: a symbol table at
    // 4096 with 10 records puts it at 4096 + 180 = 4276. The 64-bit arithmetic keeps the product
    // from wrapping.
    uint64_t at = uint64_t(_pe.peField32(12)) + uint64_t(_pe.peField32(16)) * 18;
    if (at == 0) return;
    uint8_t sizeField[4];
    if (fseek(f, long(at), SEEK_SET) != 0 || fread(sizeField, 1, 4, f) != 4) return;
    uint32_t n = pe64Le32(sizeField);
    // The stored size includes its own 4 bytes, so a smaller value is impossible, and n - 4 below
    // would wrap.
    if (n < 4 || n > maxStringTable) return;
    // A size beyond the file's end comes from a damaged image.
    long here = ftell(f);
    // The file's length is checked before memory is taken for n bytes; afterwards the position
    // returns to just behind the size field.
    if (here < 0 || fseek(f, 0, SEEK_END) != 0) return;
    long end = ftell(f);
    if (end < 0 || uint64_t(end) < at + n || fseek(f, here, SEEK_SET) != 0) return;
    // The extra zero byte ends the last name even when the table in the file does not.
    data.assign(size_t(n) + 1, 0);
    memcpy(data.data(), sizeField, 4);
    if (fread(data.data() + 4, 1, n - 4, f) != n - 4) {
        data.clear();
        return;
    }
    // Set only after the whole table is in; until then -1 makes getName refuse every offset.
    size = int32_t(n);
}

const char* PE64StringTab::getName(uint32_t offset) {
    if (!readDone) read();
    if (size < 0 || offset >= uint32_t(size)) return "";
    return data.data() + offset;
}
