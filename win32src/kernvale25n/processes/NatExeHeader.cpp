#include "NatExeHeader.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "DbkTrace.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

uint16_t exeHdrWord(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t exeHdrDword(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

namespace kvn {

std::FILE* openExeForScan(const char* path) {
    if (!path) return nullptr;
#ifdef _WIN32
    int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (dbkDebugEnabled) dbkOds("CreateFile failed rc 0x%x", unsigned(GetLastError()));
        return nullptr;
    }
    int fd = _open_osfhandle(intptr_t(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return nullptr;
    }
    std::FILE* fp = _fdopen(fd, "rb");
    if (dbkDebugEnabled)
        dbkOds("CreateFile handle 0x%x h 0x%x fp 0x%x", unsigned(uintptr_t(h)), unsigned(fd), unsigned(uintptr_t(fp)));
    if (!fp) _close(fd);
    return fp;
#else
    std::FILE* fp = std::fopen(path, "rb");
    if (!fp && dbkDebugEnabled) dbkOds("CreateFile failed rc 0x%x", 2u);
    return fp;
#endif
}

bool scanExeHdr(const char*, std::FILE* file) {
    unsigned char hdr[34];
    std::memset(hdr, 0, sizeof hdr);
    size_t nread = std::fread(hdr, 1, sizeof hdr, file);
    if (exeHdrWord(hdr) != 0x5A4D) {
        if (dbkDebugEnabled) dbkOds("scanexehdr bad magic nread %d", int(nread));
        return false;
    }
    // A relocation table inside the old header means an MS-DOS program without a new header.
    if (exeHdrWord(hdr + 24) < 0x40) return false;
    unsigned char off[4] = {0, 0, 0, 0};
    if (std::fseek(file, 0x3C, SEEK_SET) != 0 || std::fread(off, 1, sizeof off, file) != sizeof off) return false;
    unsigned char sig[2] = {0, 0};
    if (std::fseek(file, long(exeHdrDword(off)), SEEK_SET) != 0 || std::fread(sig, 1, sizeof sig, file) != sizeof sig)
        return false;
    return exeHdrWord(sig) == 0x4550;
}

}  // namespace kvn
