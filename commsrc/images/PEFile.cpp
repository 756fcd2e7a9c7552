// The PE32 header reader: headers, kept sections, export name and symbol-file lookup.
#include "PEFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "IProc.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Offsets inside the 120-byte PE header (signature, file header, fixed optional header).
constexpr uint32_t peNumberOfSections = 6;
constexpr uint32_t peCharacteristics = 22;
constexpr uint32_t peSizeOfImage = 80;
constexpr uint32_t peAddressOfEntryPoint = 40;
constexpr uint16_t fileIsDll = 0x2000;
// The section headers follow the 120-byte header and the 16 data-directory entries.
constexpr uint32_t sectionTableOffset = 248;
constexpr uint32_t sectionHdrSize = 40;
constexpr uint32_t sectionContainsCode = 0x20;
constexpr uint32_t exportNameRva = 12;
constexpr int maxModName = 254;
constexpr uint32_t exportDirBytes = 40;
// The linker's stamp in the DOS header: a mark byte, a version byte and one of two signatures.
constexpr uint32_t stampMarkAt = 0x1E, stampVersionAt = 0x1F, stampSignatureAt = 0x20;
constexpr uint8_t stampMark = 0xFB, stampNewVersion = 0x40;

// Both strings must end together: "text" does not equal "text1". Setting bit 0x20 folds ASCII
// case.
bool equalsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

bool startsWithNoCase(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix)
        if (!*s || (*s | 0x20) != (*prefix | 0x20)) return false;
    return true;
}

bool fileExists(const char* path) {
    FILE* f = openWithWidePath(path, L"rb");
    if (!f) return false;
    fclose(f);
    return true;
}

void closeHandle(intptr_t h) {
#ifdef _WIN32
    CloseHandle(reinterpret_cast<HANDLE>(h));
#else
    close(int(h));
#endif
}

// A stream that owns the handle: closing the stream closes the handle.
FILE* streamOnHandle(intptr_t h) {
#ifdef _WIN32
    int fd = _open_osfhandle(h, _O_RDONLY | _O_BINARY);
    // Until this call succeeds the handle is still ours to close. After it the descriptor owns the
    // handle, so closing the descriptor below closes both.
    if (fd < 0) {
        closeHandle(h);
        return nullptr;
    }
    FILE* f = _fdopen(fd, "rb");
    if (!f) _close(fd);
    return f;
#else
    FILE* f = fdopen(int(h), "rb");
    // A failed fdopen leaves the descriptor open, so it is closed here. Either way the caller no
    // longer owns the handle.
    if (!f) closeHandle(h);
    return f;
#endif
}

// Both 0 and -1 stand for no handle; on Windows -1 is INVALID_HANDLE_VALUE.
bool noHandle(intptr_t h) { return h == 0 || h == -1; }

}  // namespace

// Reads the image from one of three sources: the debuggee's memory, a handle this constructor
// takes over, or a path it opens. The stream and the section headers live only during
// construction; what later calls need is kept in the members.
PEFile::PEFile(int32_t io, IProc* proc, uint32_t base, intptr_t fileHandle, const char* pathArg)
    : ExeFile(proc, pathArg ? pathArg : "", base), ioType(io), ourProc(proc), imageBase(base) {
    if (dbkDebugEnabled)
        dbkOds("PEfile::PEfile ioType %d HF 0x%x base 0x%x fullName %s", int(io), unsigned(fileHandle), unsigned(base),
               pathArg ? pathArg : "");
    bool canRead = true;
    if (io == ioMemory) {
        dbkAssert(ourProc && imageBase);
        // The same condition is tested again after the assertion, so that construction goes on
        // without reading the image if dbkAssert returns.
        canRead = ourProc && imageBase;
    } else if (io == ioHandle) {
        ioFP = noHandle(fileHandle) ? nullptr : streamOnHandle(fileHandle);
        dbkAssert(ioFP);
        canRead = ioFP != nullptr;
    } else {
        if (pathArg) ioFP = openWithWidePath(pathArg, L"rb");
        if (!ioFP) {
            // errno is saved at once, because the stat call below may overwrite it.
            int err = errno;
            struct stat st {};
            int status = pathArg ? stat(pathArg, &st) : -1;
            if (dbkDebugEnabled)
                dbkOds("XXX %d %d, %s %s", status, int(st.st_size), strerror(err), pathArg ? pathArg : "");
        }
        dbkAssert(ioFP);
        canRead = ioFP != nullptr;
    }
    // This comes before cracking: crackPEheader changes the kind only while it is still
    // DbkEval_ASM, so a companion symbol file takes precedence over debug sections.
    if (pathArg && *pathArg) evalTy = findDbgSyms(pathArg);
    if (canRead) crackPEheader();
    // For an image opened by path, the file name replaces the export name that cracking may have
    // stored: "dir/foo.dll" gives "foo". When imageFileName returns the path's own start, the name
    // becomes UNKNOWN.
    if (io == ioPath && pathArg) {
        const char* name = imageFileName(pathArg);
        if (name == pathArg) {
            strcpy(modNameBuf, "UNKNOWN");
        } else {
            const char* dot = strrchr(name, '.');
            size_t n = dot ? size_t(dot - name) : strlen(name);
            if (n > maxModName) n = maxModName;
            memcpy(modNameBuf, name, n);
            modNameBuf[n] = '\0';
        }
        if (dbkDebugEnabled) dbkOds("fullName %s modName %s", fullNameOfFile, modNameBuf);
    }
    dumpProcessVm(ourProc);
    // From here on readAt fails for an image read from a file. In memory mode the process still
    // serves the later export reads.
    if (ioFP) fclose(ioFP);
    ioFP = nullptr;
    free(sectionHdrs);
    sectionHdrs = nullptr;
}

// Two sources work together here: the module file supplies the headers used for naming, while the
// export directory, the sections and the symbols come from the debuggee's memory. The name must be
// settled before cracking, which leaves it alone in this mode.
PEFile::PEFile(IProc* proc, uint32_t base, intptr_t fileHandle, const char* pathArg, int32_t& unknownModules)
    : ExeFile(proc, pathArg ? pathArg : "", base),
      ioType(ioMemory),
      ourProc(proc),
      imageBase(base),
      nativeNaming(true) {
    if (dbkDebugEnabled)
        dbkOds("PEfile::PEfile HF 0x%x base 0x%x fullName %s", unsigned(fileHandle), unsigned(base),
               pathArg ? pathArg : "");
    if (pathArg && *pathArg) evalTy = findDbgSyms(pathArg);
    // A given handle is preferred to the path, and the stream made from it takes over its
    // ownership.
    if (!noHandle(fileHandle))
        ioFP = streamOnHandle(fileHandle);
    else if (pathArg && *pathArg)
        ioFP = openWithWidePath(pathArg, L"rb");
    if (ioFP) {
        if (readModNameFromFile()) {
            const char* dot = strrchr(modNameBuf, '.');
            if (dot && equalsNoCase(dot + 1, "vkp")) {
                isPackage = true;
                if (dbkDebugEnabled) dbkOds("flagged as vkp %s", modNameBuf);
            }
        } else {
            // The number is used up even when the module turns out to be a program and gets the
            // name from the process's create path just below.
            snprintf(modNameBuf, sizeof modNameBuf, "UNKNOWN_MODULE_%d", int(++unknownModules));
            if (dbkDebugEnabled)
                dbkOds("unknown module name %s readCount %d exprva 0x%x", modNameBuf, int(unknownModules),
                       unsigned(le32(dataDirs)));
            // readModNameFromFile stores the file's header before it looks for exports, so this
            // flag can be tested even after it has returned false for lack of a name.
            if (!(le16(peHdr + peCharacteristics) & fileIsDll)) {
                const char* exe = ourProc && ourProc->_createPath ? imageFileName(ourProc->_createPath) : "";
                // The precision limits the copy to 254 characters; an empty or absent create path
                // gives UNKNOWN.
                snprintf(modNameBuf, sizeof modNameBuf, "%.*s", maxModName, *exe ? exe : "UNKNOWN");
            }
        }
        fclose(ioFP);
        ioFP = nullptr;
    } else {
        strcpy(modNameBuf, "UNKNOWN");
    }
    // Cracking reads the headers again, this time from memory, and overwrites the copies that were
    // taken from the file.
    if (ourProc && imageBase) crackPEheader();
    free(sectionHdrs);
    sectionHdrs = nullptr;
    dumpProcessVm(ourProc);
}

bool PEFile::readModNameFromFile() {
    if (dbkDebugEnabled) dbkOds("pemodname");
    uint8_t dos[64], nt[120], dirs[128];
    if (fseek(ioFP, 0, SEEK_SET) != 0 || fread(dos, 1, sizeof dos, ioFP) != sizeof dos) return false;
    // The offset at 0x3C leads to the PE header; the directories are read straight after it, since
    // they follow its 120 bytes.
    if (fseek(ioFP, long(le32(dos + 0x3C)), SEEK_SET) != 0 || fread(nt, 1, sizeof nt, ioFP) != sizeof nt ||
        fread(dirs, 1, sizeof dirs, ioFP) != sizeof dirs)
        return false;
    // Both copies are made before the checks that can still fail, because the constructor needs
    // the characteristics and the export address after a false return.
    memcpy(peHdr, nt, sizeof nt);
    memcpy(dataDirs, dirs, sizeof dirs);
    uint32_t exportRva = le32(dirs);
    uint8_t dir[exportDirBytes];
    // The directory is read from the loaded image, where an RVA only has to be added to the base;
    // in the file it would first have to be mapped through the sections.
    if (exportRva == 0 || !ourProc || ourProc->getMemInternal(imageBase + exportRva, dir, sizeof dir) != sizeof dir)
        return false;
    if (dbkDebugEnabled) dbkOds("IMAGE_EXPORT_DIRECTORY nFunc %d", int(le32(dir + 20)));
    // The name is the debuggee's: read byte by byte to its end, within the name buffer.
    uint32_t at = imageBase + le32(dir + exportNameRva);
    int n = 0;
    char c = 0;
    while (n < maxModName && ourProc->getMemInternal(at + uint32_t(n), &c, 1) == 1 && c) modNameBuf[n++] = c;
    modNameBuf[n] = '\0';
    // An empty name counts as none. A name that reaches 254 characters is kept in its cut form.
    return n > 0;
}

PEFile::~PEFile() {
    if (dbkDebugEnabled) dbkOds("PEFile::~PEFile 0x%x", unsigned(imageBase));
}

// The meaning of offset depends on the source: a distance from the load address in memory, or a
// position in the file. An address taken from the headers must go through readRva, which handles
// both.
bool PEFile::readAt(uint32_t offset, void* buf, uint32_t n) {
    if (ioType == ioMemory) return ourProc->getMemInternal(imageBase + offset, buf, int32_t(n)) == int32_t(n);
    if (!ioFP || fseek(ioFP, long(offset), SEEK_SET) != 0) return false;
    return fread(buf, 1, n, ioFP) == n;
}

// For a file, this needs the section headers already loaded, since they tell where each address
// range is stored.
bool PEFile::readRva(uint32_t rva, void* buf, uint32_t n) {
    if (ioType == ioMemory) return readAt(rva, buf, n);
    for (uint32_t i = 0; i < nSections; ++i) {
        const uint8_t* s = sectionHdrs + i * sectionHdrSize;
        uint32_t va = le32(s + 12), vsize = le32(s + 8), rawSize = le32(s + 16), rawPtr = le32(s + 20);
        // Either size can be the larger: the raw size is rounded up to the file's alignment, while
        // the virtual size may include data the file does not hold.
        uint32_t span = vsize > rawSize ? vsize : rawSize;
        // With a section at address 0x2000 stored at file position 0x600, RVA 0x2010 is 0x10 into
        // the section and is read at 0x610.
        if (rva >= va && rva - va < span) {
            uint32_t inSection = rva - va;
            if (inSection + n > rawSize) return false;  // not backed by the file
            return readAt(rawPtr + inSection, buf, n);
        }
    }
    return false;
}

// Fills the header copies, the kept sections and the export counts. Each failed read returns at
// once, before the image is marked readable or its sections cracked; lookupExport depends on the
// latter mark.
void PEFile::crackPEheader() {
    clearObjects();
    if (dbkDebugEnabled) dbkOds("PEFile::crackPEheader( baseAddr 0x%x)", unsigned(imageBase));
    if (!readAt(0, dosHdr, sizeof dosHdr)) return;
    uint16_t signature = le16(dosHdr + stampSignatureAt);
    // The signature is accepted with its two bytes in either order. When the mark is there,
    // exactly one of the two flags ends up set, depending on the version byte.
    if (dosHdr[stampMarkAt] == stampMark && (signature == 0x6A72 || signature == 0x726A)) {
        linkerStampNew = dosHdr[stampVersionAt] >= stampNewVersion;
        linkerStampOld = !linkerStampNew;
    }
    uint32_t peOffset = le32(dosHdr + 0x3C);
    if (!readAt(peOffset, peHdr, sizeof peHdr) || !readAt(peOffset + sizeof peHdr, dataDirs, sizeof dataDirs)) return;
    // An image without an entry point (a resource-only DLL) has none to give.
    const uint32_t entryRva = le32(peHdr + peAddressOfEntryPoint);
    entryAddress = entryRva ? uint64_t(imageBase) + entryRva : 0;
    uint32_t exportRva = le32(dataDirs), exportSize = le32(dataDirs + 4);
    // A native image whose directory size is missing still has its exports (their section tells the size).
    bool hasExports = exportRva != 0 && (exportSize != 0 || nativeNaming);

    nSections = le16(peHdr + peNumberOfSections);
    // The extra byte keeps the request above zero: for an image without sections malloc(0) may
    // return null, which would look like a lack of memory.
    sectionHdrs = static_cast<uint8_t*>(malloc(size_t(nSections) * sectionHdrSize + 1));
    if (!sectionHdrs) return;
    for (uint32_t i = 0; i < nSections; ++i)
        if (!readAt(peOffset + sectionTableOffset + i * sectionHdrSize, sectionHdrs + i * sectionHdrSize,
                    sectionHdrSize))
            return;
    // This must follow the loop above, because readRva maps the address through the section
    // headers when the image comes from a file.
    if (hasExports && !readRva(exportRva, exportDir, sizeof exportDir)) return;
    nExpFuncs = le32(exportDir + 20);
    nExpNames = le32(exportDir + 24);

    std::vector<ObjInfo*> kept;
    for (uint32_t i = 0; i < nSections; ++i) {
        const uint8_t* s = sectionHdrs + i * sectionHdrSize;
        char name[9];
        memcpy(name, s, 8);
        name[8] = '\0';
        // Only the default kind is replaced, so a kind found from a companion file stays.
        if (evalTy == DbkEval_ASM && startsWithNoCase(name, ".debug")) evalTy = DbkEval_KVC;
        uint32_t characteristics = le32(s + 36);
        bool isCode = (characteristics & sectionContainsCode) != 0;
        // Dotted names must match whole here: ".data" is kept, but ".rdata" and ".data1" are
        // dropped unless they are marked as code. A name without a leading dot is always kept.
        bool keep = name[0] != '.' || equalsNoCase(name + 1, "text") || equalsNoCase(name + 1, "CODE") ||
                    equalsNoCase(name + 1, "tls") || equalsNoCase(name + 1, "data") || isCode;
        if (!keep) continue;
        uint32_t va = le32(s + 12);
        if (dbkDebugEnabled)
            dbkOds("Virtual flat address of segment #%2u ('%8s') = 0x%08X( + %p)-> 0x%08X\r\n", unsigned(kept.size()),
                   name, unsigned(va), reinterpret_cast<void*>(uintptr_t(imageBase)), unsigned(imageBase + va));
        // The length is the virtual size, the extent in memory, rather than the size stored in the
        // file.
        kept.push_back(new ObjInfo{imageBase + va, le32(s + 8), isCode ? 1 : 0, nullptr});
    }
    info.objects = std::move(kept);
    info.wasCracked = true;
    sectionsCracked = true;

    if (nativeNaming) {
        isReadable = true;
        return;  // the native constructor names the module from the file
    }
    // The module's own name comes from its export directory. Without one a DLL is called UNKNOWN,
    // while a program's name is left as it was.
    if (hasExports) {
        uint32_t nameRva = le32(exportDir + exportNameRva);
        int n = 0;
        char c = 0;
        while (n < maxModName && readRva(nameRva + uint32_t(n), &c, 1) && c) modNameBuf[n++] = c;
        modNameBuf[n] = '\0';
    } else if (le16(peHdr + peCharacteristics) & fileIsDll) {
        strcpy(modNameBuf, "UNKNOWN");
    }
    isReadable = true;
}

DbkEvalTy_t PEFile::findDbgSyms(const char* path) {
    if (dbkDebugEnabled) dbkOds("findDbgSyms(%s)", path);
    static const struct {
        const char* ext;
        DbkEvalTy_t ty;
    } exts[] = {{"rsm", DbkEval_OSTREL}, {"xqg", DbkEval_OSTREL}, {"qds", DbkEval_KVC}};
    // The dot is looked for in the file name only, so a dot in a directory name is not taken for
    // an extension.
    const char* dot = strrchr(imageFileName(path), '.');
    // A path without an extension, or one that ends in a dot, gets no companion search.
    if (!dot || !dot[1]) return DbkEval_ASM;
    // The stem keeps its dot: "dir/foo.exe" becomes "dir/foo.", to which each extension is added.
    std::string stem(path, size_t(dot + 1 - path));
    // The first file that exists decides, so rsm and xqg come before qds when several lie side by
    // side.
    for (const auto& e : exts) {
        if (fileExists((stem + e.ext).c_str())) {
            if (dbkDebugEnabled) dbkOds("findDbgSyms: %s: found %s symbols", path, evalTypeStr(int(e.ty)));
            return e.ty;
        }
    }
    return DbkEval_ASM;
}

int32_t PEFile::getNSyms() {
    // Symbol questions are answered only for an image made by the native constructor; for others
    // these methods assert and give an empty answer.
    if (nativeNaming) return int32_t(namedExportCount());
    dbkAssert(!"PEFile::getNSyms()");
    return 0;
}
const char* PEFile::getSym(int32_t index) {
    if (nativeNaming) {
        const char* name = nullptr;
        // The range is tested here because namedExportItem asserts on an index out of range; such
        // an index gives null instead.
        if (index >= 0 && index < exports.nNamedSyms()) namedExportItem(uint32_t(index), &name);
        return name;
    }
    dbkAssert(!"PEFile::getSym()");
    return nullptr;
}
bool PEFile::getSym(const char*, Sym&) {
    dbkAssert(!"getSym()");
    return false;
}
uint64_t PEFile::getSymAddr(const char* name) {
    if (nativeNaming) return lookupExport(name);
    dbkAssert(!"getSymAddr()");
    return 0;
}
const char* PEFile::getSymName(uint64_t address) {
    // The cast would drop the upper half of a larger address, and the rest could match an
    // unrelated export.
    if (nativeNaming) return address <= UINT32_MAX ? exportName(uint32_t(address)) : nullptr;
    dbkAssert(!"getSymName()");
    return nullptr;
}
void* PEFile::getObjContents(int32_t) {
    dbkAssert(!"getObjContents()");
    return nullptr;
}
uint64_t PEFile::getAddrOfProcedure(uint64_t) {
    dbkAssert(!"getAddrOfProcedure()");
    return 0;
}
int32_t PEFile::getNearestSymName(uint64_t, char*, int32_t) {
    dbkAssert(!"getNearestSymName()");
    return 0;
}
int32_t PEFile::findObj(const char*) {
    dbkAssert(!"findObj()");
    return 0;
}

uint32_t PEFile::ordinalBase() const { return le32(exportDir + 16); }

uint32_t PEFile::imageSize() const { return le32(peHdr + peSizeOfImage); }

ExportLayout PEFile::exportLayout() const {
    ExportLayout lay;
    lay.base = imageBase;
    lay.dirRva = le32(dataDirs);
    lay.dirSize = le32(dataDirs + 4);
    lay.dataSize = lay.dirSize;
    // A size of 40 or less covers no more than the directory itself, so the length of the section
    // that starts at the same address is used as the amount to copy. dirSize still holds the
    // header's own value.
    if (lay.dataSize <= exportDirBytes) {
        // A linker that leaves the directory's size out: the section that starts with it tells.
        for (int32_t i = 0; i < nObjects(); ++i)
            if (object(i).base - imageBase == lay.dirRva) lay.dataSize = object(i).len;
    }
    lay.nFuncs = int32_t(nExpFuncs);
    lay.nNames = int32_t(nExpNames);
    lay.funcsRva = le32(exportDir + 28);
    lay.namesRva = le32(exportDir + 32);
    lay.ordsRva = le32(exportDir + 36);
    return lay;
}

bool PEFile::readExportBytes(uint64_t address, void* buf, uint32_t n) const {
    // Export data is served from a process's memory only; an image opened from a file or handle
    // makes the table's read fail. An address beyond 32 bits is refused rather than cut.
    if (ioType != ioMemory || !ourProc || n > 0x7fffffffu || address > UINT32_MAX) return false;
    return ourProc->getMemInternal(uint32_t(address), buf, int32_t(n)) == int32_t(n);
}

void PEFile::cppDebugHookAddrSet() {
    if (dbkDebugEnabled) {
        dbkOds("PEFile::cppDebugHookAddrSet(%s) mod %s", fullNameOfFile, modNameBuf);
        dbkOds("IMAGE_EXPORT_DIRECTORY nFunc %d nName %d expRVA 0x%x", int(nExpFuncs), int(nExpNames),
               unsigned(le32(dataDirs)));
    }
    // The lookup is made only for a plausible directory: it must exist, hold functions and names,
    // and have no more names than functions.
    if (le32(dataDirs) != 0 && nExpFuncs >= 1 && nExpNames > 0 && nExpNames <= nExpFuncs) {
        if (const ExpSym* hook = exports.find("___CPPdebugHook")) {
            cppDebugHook = imageBase + uint32_t(hook->rva());
            if (dbkDebugEnabled) dbkOds("___debugHook found addr 0x%X", unsigned(cppDebugHook));
        }
    }
    // Set whether or not the hook was found, so this tells that the search was made, not that it
    // succeeded.
    hookKnown = true;
}

// Turns a table entry into an address in the debuggee. An entry inside the export data is a
// forwarding text, which the resolver may replace by its target; without a resolver, or when it
// answers 0, the address of the text is returned.
uint32_t PEFile::exportSymAddress(const ExpSym& sym) {
    uint32_t address = imageBase + uint32_t(sym.rva());
    if (exports.isForwarder(sym.rva()) && resolveForwarder) {
        if (uint32_t resolved = resolveForwarder(address)) address = resolved;
    }
    return address;
}

// The result has two meanings. Without a visitor it is the address of the named export, or 0. With
// one, it is the 1-based position at which the visitor returned 0, or the count plus one: of 3
// exports, stopping at the second gives 2 and never stopping gives 4. Sections not cracked give 0
// in both cases.
uint32_t PEFile::lookupExport(const char* name, ExportVisitor visitor, void* user) {
    if (!sectionsCracked) return 0;
    if (!visitor) {
        const ExpSym* sym = exports.find(name);
        return sym ? exportSymAddress(*sym) : 0;
    }
    int32_t n = exports.nNamedSyms();
    for (int32_t i = 0; i < n; ++i) {
        const ExpSym* sym = exports.namedSym(i);
        uint32_t address = exportSymAddress(*sym);
        // An export whose address comes out as 0 is passed over without calling the visitor, but
        // it still counts in the position.
        if (address != 0 && visitor(sym->name(), address, user) == 0) return uint32_t(i + 1);
    }
    return uint32_t(n + 1);
}

uint32_t PEFile::namedExportCount() { return uint32_t(exports.nNamedSyms()); }

uint32_t PEFile::namedExportItem(uint32_t i, const char** name) {
    dbkAssert(int32_t(i) < exports.nNamedSyms());
    // Tested again after the assertion, so a bad index gives 0 and leaves name untouched if
    // dbkAssert returns.
    if (i >= uint32_t(exports.nNamedSyms())) return 0;
    const ExpSym* sym = exports.namedSym(int32_t(i));
    if (name) *name = sym->name();
    // This is the entry's own address; for a forwarder it is where the text lies.
    // namedExportTarget gives the resolved one.
    return imageBase + uint32_t(sym->rva());
}

// Differs from namedExportItem in two ways: forwarders are followed, and an index out of range
// gives 0 without an assertion.
uint32_t PEFile::namedExportTarget(uint32_t i, const char** name) {
    if (i >= uint32_t(exports.nNamedSyms())) return 0;
    const ExpSym* sym = exports.namedSym(int32_t(i));
    if (name) *name = sym->name();
    return exportSymAddress(*sym);
}

uint32_t PEFile::exportAddress(const char* name, int (*compare)(const char*, const char*)) {
    // The search is a bisection, so compare must agree with the order in which the image keeps its
    // names; another order can miss a name that is there.
    const ExpSym* sym = exports.find(name, compare);
    return sym ? exportSymAddress(*sym) : 0;
}

const char* PEFile::exportName(uint32_t address) {
    // With a slack of 0 only an export exactly at the address matches. Null can also mean an
    // export that has an ordinal but no name.
    const ExpSym* sym = exports.findByRva(address, 0);
    return sym ? sym->name() : nullptr;
}

std::vector<TextSegItem> PEFile::textSegments() {
    std::vector<TextSegItem> out;
    for (int32_t i = 0; i < nObjects(); ++i)
        if (object(i).isText) out.push_back({uint32_t(object(i).base), object(i).len, this});
    return out;
}
