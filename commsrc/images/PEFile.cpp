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
constexpr uint16_t fileIsDll = 0x2000;
// The section headers follow the 120-byte header and the 16 data-directory entries.
constexpr uint32_t sectionTableOffset = 248;
constexpr uint32_t sectionHdrSize = 40;
constexpr uint32_t sectionContainsCode = 0x20;
constexpr uint32_t exportNameRva = 12;
constexpr int maxModName = 254;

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
    if (fd < 0) {
        closeHandle(h);
        return nullptr;
    }
    FILE* f = _fdopen(fd, "rb");
    if (!f) _close(fd);
    return f;
#else
    FILE* f = fdopen(int(h), "rb");
    if (!f) closeHandle(h);
    return f;
#endif
}

bool noHandle(intptr_t h) { return h == 0 || h == -1; }

}  // namespace

PEFile::PEFile(int32_t io, IProc* proc, uint32_t base, intptr_t fileHandle, const char* pathArg)
    : ExeFile(proc, pathArg ? pathArg : "", base), ioType(io), ourProc(proc), imageBase(base) {
    if (dbkDebugEnabled)
        dbkOds("PEfile::PEfile ioType %d HF 0x%x base 0x%x fullName %s", int(io), unsigned(fileHandle), unsigned(base),
               pathArg ? pathArg : "");
    bool canRead = true;
    if (io == ioMemory) {
        dbkAssert(ourProc && imageBase);
        canRead = ourProc && imageBase;
    } else if (io == ioHandle) {
        ioFP = noHandle(fileHandle) ? nullptr : streamOnHandle(fileHandle);
        dbkAssert(ioFP);
        canRead = ioFP != nullptr;
    } else {
        if (pathArg) ioFP = openWithWidePath(pathArg, L"rb");
        if (!ioFP) {
            int err = errno;
            struct stat st {};
            int status = pathArg ? stat(pathArg, &st) : -1;
            if (dbkDebugEnabled)
                dbkOds("XXX %d %d, %s %s", status, int(st.st_size), strerror(err), pathArg ? pathArg : "");
        }
        dbkAssert(ioFP);
        canRead = ioFP != nullptr;
    }
    if (pathArg && *pathArg) evalTy = findDbgSyms(pathArg);
    if (canRead) crackPEheader();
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
    if (ioFP) fclose(ioFP);
    ioFP = nullptr;
    free(sectionHdrs);
    sectionHdrs = nullptr;
}

PEFile::~PEFile() {
    if (dbkDebugEnabled) dbkOds("PEFile::~PEFile");
}

bool PEFile::readAt(uint32_t offset, void* buf, uint32_t n) {
    if (ioType == ioMemory) return ourProc->getMemInternal(imageBase + offset, buf, int32_t(n)) == int32_t(n);
    if (!ioFP || fseek(ioFP, long(offset), SEEK_SET) != 0) return false;
    return fread(buf, 1, n, ioFP) == n;
}

bool PEFile::readRva(uint32_t rva, void* buf, uint32_t n) {
    if (ioType == ioMemory) return readAt(rva, buf, n);
    for (uint32_t i = 0; i < nSections; ++i) {
        const uint8_t* s = sectionHdrs + i * sectionHdrSize;
        uint32_t va = le32(s + 12), vsize = le32(s + 8), rawSize = le32(s + 16), rawPtr = le32(s + 20);
        uint32_t span = vsize > rawSize ? vsize : rawSize;
        if (rva >= va && rva - va < span) {
            uint32_t inSection = rva - va;
            if (inSection + n > rawSize) return false;  // not backed by the file
            return readAt(rawPtr + inSection, buf, n);
        }
    }
    return false;
}

void PEFile::crackPEheader() {
    clearObjects();
    if (!readAt(0, dosHdr, sizeof dosHdr)) return;
    uint32_t peOffset = le32(dosHdr + 0x3C);
    if (!readAt(peOffset, peHdr, sizeof peHdr) || !readAt(peOffset + sizeof peHdr, dataDirs, sizeof dataDirs)) return;
    uint32_t exportRva = le32(dataDirs), exportSize = le32(dataDirs + 4);
    bool hasExports = exportRva != 0 && exportSize != 0;

    nSections = le16(peHdr + peNumberOfSections);
    sectionHdrs = static_cast<uint8_t*>(malloc(size_t(nSections) * sectionHdrSize + 1));
    if (!sectionHdrs) return;
    for (uint32_t i = 0; i < nSections; ++i)
        if (!readAt(peOffset + sectionTableOffset + i * sectionHdrSize, sectionHdrs + i * sectionHdrSize,
                    sectionHdrSize))
            return;
    if (hasExports && !readRva(exportRva, exportDir, sizeof exportDir)) return;

    std::vector<ObjInfo*> kept;
    for (uint32_t i = 0; i < nSections; ++i) {
        const uint8_t* s = sectionHdrs + i * sectionHdrSize;
        char name[9];
        memcpy(name, s, 8);
        name[8] = '\0';
        if (evalTy == DbkEval_ASM && startsWithNoCase(name, ".debug")) evalTy = DbkEval_KVC;
        uint32_t characteristics = le32(s + 36);
        bool isCode = (characteristics & sectionContainsCode) != 0;
        bool keep = name[0] != '.' || equalsNoCase(name + 1, "text") || equalsNoCase(name + 1, "CODE") ||
                    equalsNoCase(name + 1, "tls") || equalsNoCase(name + 1, "data") || isCode;
        if (!keep) continue;
        uint32_t va = le32(s + 12);
        if (dbkDebugEnabled)
            dbkOds("Virtual flat address of segment #%2u ('%8s') = 0x%08X( + %p)-> 0x%08X\r\n", unsigned(kept.size()),
                   name, unsigned(va), reinterpret_cast<void*>(uintptr_t(imageBase)), unsigned(imageBase + va));
        kept.push_back(new ObjInfo{imageBase + va, le32(s + 8), isCode ? 1 : 0, nullptr});
    }
    info.objects = std::move(kept);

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
    const char* dot = strrchr(imageFileName(path), '.');
    if (!dot || !dot[1]) return DbkEval_ASM;
    std::string stem(path, size_t(dot + 1 - path));
    for (const auto& e : exts) {
        if (fileExists((stem + e.ext).c_str())) {
            if (dbkDebugEnabled) dbkOds("findDbgSyms: %s: found %s symbols", path, evalTypeStr(int(e.ty)));
            return e.ty;
        }
    }
    return DbkEval_ASM;
}

int32_t PEFile::getNSyms() {
    dbkAssert(!"PEFile::getNSyms()");
    return 0;
}
const char* PEFile::getSym(int32_t) {
    dbkAssert(!"PEFile::getSym()");
    return nullptr;
}
bool PEFile::getSym(const char*, Sym&) {
    dbkAssert(!"getSym()");
    return false;
}
uint64_t PEFile::getSymAddr(const char*) {
    dbkAssert(!"getSymAddr()");
    return 0;
}
const char* PEFile::getSymName(uint64_t) {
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
