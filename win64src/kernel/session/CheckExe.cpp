// The check of a program before the debug server is asked to start it.
#include "CheckExe.h"

#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DbkTrace.h"
#include "WideText.h"

namespace w64 {

namespace {

constexpr uint16_t pe32PlusOptionalHeaderSize = 240;

bool readAt(std::FILE* f, long offset, void* buf, size_t n) {
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

}  // namespace

bool isPE32PlusFile(std::FILE* f) {
    uint8_t dos[64];
    if (!readAt(f, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    uint32_t peOffset;
    std::memcpy(&peOffset, dos + 0x3C, sizeof peOffset);
    // The signature, then the file header, whose optional-header size sits at offset 16.
    uint8_t nt[24];
    if (peOffset > 0x10000000u || !readAt(f, long(peOffset), nt, sizeof nt)) return false;
    if (std::memcmp(nt, "PE\0\0", 4) != 0) return false;
    uint16_t optSize;
    std::memcpy(&optSize, nt + 4 + 16, sizeof optSize);
    return optSize == pe32PlusOptionalHeaderSize;
}

DbkRetVal checkExe(const char* path, bool) {
    wchar_t* wpath = mbstr2wchar(path ? path : "");
    // Existence is what can be tested: Windows has no execute permission to ask for.
    if (!wpath || _waccess(wpath, 0) != 0) {
        if (dbkDebugEnabled) dbkOds("unable to execute %s", path ? path : "<null>");
        std::free(wpath);
        return DbkRetVal(DbkErr_PROC_INVALID_EXEPATH, false);
    }
    std::FILE* f = _wfopen(wpath, L"rb");
    std::free(wpath);
    if (!f) {
        if (dbkDebugEnabled) dbkOds("unable to open for reading %s: %s", path, std::strerror(errno));
        return DbkRetVal(DbkErr_PROC_INVALID_EXEPATH, false);
    }
    bool ok = isPE32PlusFile(f);
    std::fclose(f);
    return ok ? DbkRetVal() : DbkRetVal(DbkErr_PROC_INVALID_EXEHDR, false);
}

}  // namespace w64
