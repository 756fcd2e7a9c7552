// File names under Windows rules on every build: splitting, joining, absolute forms and the length limit.

#include "file_names.h"

#include <cstring>
#include <initializer_list>

#include "utf8_files.h"

std::uint8_t fnMBCSMap[256];
std::uint8_t fnASCIIUpperMap[256];
bool fnMBCSMapInited = false;

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }
bool IsDirEnd(char c) { return c == '\\' || c == '/' || c == ':'; }
bool IsFileNameLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsCont(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

void EnsureMaps() {
    if (!fnMBCSMapInited) FnInitMBCSMap();
}

// Bytes a lead byte announces for its character.
int AnnouncedLength(unsigned char b) {
    if (b >= 0xC0 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF7) return 4;
    if (b >= 0xF8 && b <= 0xFB) return 5;
    if (b >= 0xFC && b <= 0xFD) return 6;
    return 1;
}

int Len(const char* s) { return static_cast<int>(std::strlen(s)); }

int CurrentDriveSystem() {
    char cwd[kFnMax];
    if (!ugetcwd(cwd, kFnMax)) return 0;
    if (IsFileNameLetter(cwd[0]) && cwd[1] == ':') return cwd[0] & ~0x20;
    return 0;
}

void DriveDirSystem(int drive, char* out) {
    if (!ugetcurdir(drive, out)) out[0] = '\0';
}

}  // namespace

const FnCurrentDirs kFnSystemCurrentDirs = {CurrentDriveSystem, DriveDirSystem};
FnCurrentDirs fnCurrentDirs = kFnSystemCurrentDirs;

// Lead bytes of two-, three- and four-byte UTF-8 sequences.
void FnInitMBCSMap() {
    for (int b = 0; b < 256; ++b) {
        fnMBCSMap[b] = (b >= 0xC2 && b <= 0xF4) ? 1 : 0;
        fnASCIIUpperMap[b] = static_cast<std::uint8_t>((b >= 'a' && b <= 'z') ? b - 32 : b);
    }
    fnMBCSMapInited = true;
}

void FnResetState() {
    fnMBCSMapInited = false;
    fnCurrentDirs = kFnSystemCurrentDirs;
    FnInitMBCSMap();
}

bool FnIsMBCSLeadByte(unsigned char b) {
    EnsureMaps();
    return fnMBCSMap[b] != 0;
}

const char* FnNextChar(const char* p) {
    if (!*p) return p;
    ++p;
    while (IsCont(static_cast<unsigned char>(*p))) ++p;
    return p;
}

const char* FnPrevChar(const char* start, const char* p) {
    if (p <= start) return start;
    --p;
    while (p > start && IsCont(static_cast<unsigned char>(*p))) --p;
    return p;
}

int FnCharLen(const char* p) {
    if (!FnIsMBCSLeadByte(static_cast<unsigned char>(*p))) return 1;
    return static_cast<int>(FnNextChar(p) - p);
}

char* FnStrChr(const char* s, int c) {
    if (c < 0x80) return const_cast<char*>(std::strchr(s, c));
    for (const char* p = s; *p; p = FnNextChar(p))
        if (static_cast<unsigned char>(*p) == c) return const_cast<char*>(p);
    return nullptr;
}

char* FnStrRChr(const char* s, int c) {
    if (c < 0x80) return const_cast<char*>(std::strrchr(s, c));
    const char* found = nullptr;
    for (const char* p = s; *p; p = FnNextChar(p))
        if (static_cast<unsigned char>(*p) == c) found = p;
    return const_cast<char*>(found);
}

int FnTrimTrailGarbage(char* s, int length) {
    s[length] = '\0';
    if (length == 0) return 0;
    const char* last = FnPrevChar(s, s + length);
    int have = static_cast<int>(s + length - last);
    unsigned char lead = static_cast<unsigned char>(*last);
    // A stray continuation byte at the start counts as a character of its own.
    if (IsCont(lead)) return length;
    if (AnnouncedLength(lead) != have || (AnnouncedLength(lead) > 1 && FnCharLen(last) != have)) {
        length = static_cast<int>(last - s);
        s[length] = '\0';
    }
    return length;
}

int FnStrMaxNCpy(char* dst, const char* src, int n, int size) {
    if (size <= 0) return 0;
    int len = 0;
    while (len < n && len < size - 1 && src[len]) ++len;
    std::memmove(dst, src, static_cast<std::size_t>(len));
    dst[len] = '\0';
    // Only a copy that was cut can end in the middle of a character.
    if (len == size - 1 || (len == n && src[len])) return FnTrimTrailGarbage(dst, len);
    return len;
}

int FnStrMaxCpy(char* dst, const char* src, int size) { return FnStrMaxNCpy(dst, src, 0x7FFFFFFF, size); }

int FnStrMaxNCat(char* dst, const char* src, int n, int size) {
    int have = Len(dst);
    if (have >= size - 1) return have;
    return have + FnStrMaxNCpy(dst + have, src, n, size - have);
}

int FnStrMaxCat(char* dst, const char* src, int size) { return FnStrMaxNCat(dst, src, 0x7FFFFFFF, size); }

int FnCpy(char* dst, const char* src) { return FnStrMaxCpy(dst, src, kFnMax); }
int FnCat(char* dst, const char* src) { return FnStrMaxCat(dst, src, kFnMax); }

int FnCutNameLen(const char* s, int length, int max) {
    int limit = length < max ? length : max;
    int pos = 0;
    while (pos < limit && s[pos]) {
        int next = static_cast<int>(FnNextChar(s + pos) - s);
        if (next > limit) break;
        pos = next;
    }
    return pos;
}

int FnFindNamePos(const char* s, int length) {
    int pos = 0;
    for (int i = 0; i < length; ++i)
        if (IsDirEnd(s[i])) pos = i + 1;
    return pos;
}

int FnFindExtPos(const char* s, int length) {
    int name = FnFindNamePos(s, length);
    for (int i = length - 1; i >= name; --i)
        if (s[i] == '.') return i;
    return length;
}

const char* FnFindExt(const char* s) { return s + FnFindExtPos(s, Len(s)); }
const char* FnFindName(const char* s) { return s + FnFindNamePos(s, Len(s)); }

char* FnSepExt(const char* s, char* out) {
    FnCpy(out, FnFindExt(s));
    return out;
}

char* FnSepName(const char* s, char* out) {
    int len = Len(s);
    int name = FnFindNamePos(s, len);
    int ext = FnFindExtPos(s, len);
    FnStrMaxNCpy(out, s + name, ext - name, kFnMax);
    return out;
}

char* FnSepDir(const char* s, char* out) {
    int name = FnFindNamePos(s, Len(s));
    FnStrMaxNCpy(out, s, name, kFnMax);
    return out;
}

void FnDefExt(char* path, const char* ext) {
    if (*FnFindExt(path) == '\0') FnCat(path, ext);
}

void FnSetExt(char* path, const char* ext) {
    int len = Len(path);
    path[FnFindExtPos(path, len)] = '\0';
    FnCat(path, ext);
}

int FnTerminatePath(char* path) {
    int len = Len(path);
    if (len == 0 || len >= kFnMax - 1) return len;
    if (len == 2 && IsFileNameLetter(path[0]) && path[1] == ':') return len;
    if (IsSep(path[len - 1])) return len;
    path[len++] = '\\';
    path[len] = '\0';
    return len;
}

int FnRemoveTrailSlash(char* path) {
    int len = Len(path);
    int prefix = (len >= 2 && IsFileNameLetter(path[0]) && path[1] == ':') ? 2 : 0;
    if (len > prefix && IsSep(path[len - 1])) path[--len] = '\0';
    return len;
}

int FnMergeEx(char* out, const char* dir, const char* part1, const char* part2, const char* part3, const char* part4) {
    char buf[kFnMax];
    buf[0] = '\0';
    if (dir && *dir) {
        FnCpy(buf, dir);
        FnTerminatePath(buf);
    }
    for (const char* part : {part1, part2, part3, part4})
        if (part) FnCat(buf, part);
    return FnCpy(out, buf);
}

int FnMerge(char* out, const char* dir, const char* name, const char* ext) {
    return FnMergeEx(out, dir, name, ext, nullptr, nullptr);
}

void FnExpand(const char* src, char* dst) {
    if (src != dst) FnCpy(dst, src);
}

int FnCompareN(const char* a, const char* b, int n) {
    EnsureMaps();
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    int i = 0;
    while (i < n) {
        if (*p < 0x80) {
            int d = fnASCIIUpperMap[*p] - fnASCIIUpperMap[*q];
            if (d != 0 || *p == 0) return d;
            ++p, ++q, ++i;
            continue;
        }
        // A multi-byte character compares byte by byte over its length in a.
        int len = FnCharLen(reinterpret_cast<const char*>(p));
        for (int k = 0; k < len && i < n; ++k, ++p, ++q, ++i) {
            int d = *p - *q;
            if (d != 0) return d;
        }
    }
    return 0;
}

int FnCompare(const char* a, const char* b) { return FnCompareN(a, b, 0x7FFFFFFF); }

void FnMake8dot3(const char* path, char* out) {
    int len = Len(path);
    int name = FnFindNamePos(path, len);
    int ext = FnFindExtPos(path, len);
    char buf[kFnMax];
    FnStrMaxNCpy(buf, path, name, kFnMax);
    int nameLen = FnCutNameLen(path + name, ext - name, 8);
    FnStrMaxNCat(buf, path + name, nameLen, kFnMax);
    int extLen = FnCutNameLen(path + ext, len - ext, 4);
    FnStrMaxNCat(buf, path + ext, extLen, kFnMax);
    FnCpy(out, buf);
}

void FnAbs(const char* path, char* out) {
    char src[kFnMax];
    FnCpy(src, path);
    for (char* p = src; *p; ++p)
        if (*p == '/') *p = '\\';
    char root[kFnMax] = "";
    const char* rest = src;
    bool unc = false;
    if (src[0] == '\\' && src[1] == '\\') {
        // \\server\share: up to the separator after the share name.
        const char* server = src + 2;
        const char* sep = std::strchr(server, '\\');
        const char* end = sep ? std::strchr(sep + 1, '\\') : nullptr;
        if (!end) end = src + Len(src);
        FnStrMaxNCpy(root, src, static_cast<int>(end - src), kFnMax);
        rest = end;
        unc = true;
    } else if (IsFileNameLetter(src[0]) && src[1] == ':') {
        root[0] = src[0];
        root[1] = ':';
        root[2] = '\0';
        rest = src + 2;
    } else {
        int drive = fnCurrentDirs.currentDrive();
        if (drive == 0) {
            char full[kFnMax * 4];
            int n = uGetFullPathName(src, sizeof full, full, nullptr);
            if (n <= 0 || n >= static_cast<int>(sizeof full)) {
                FnCpy(out, src);
                return;
            }
            FnCpy(out, full);
            return;
        }
        root[0] = static_cast<char>(drive);
        root[1] = ':';
        root[2] = '\0';
    }
    int rootLen = Len(root);
    char acc[kFnMax] = "";
    int accLen = 0;
    if (*rest == '\\') {
        acc[accLen++] = '\\';
        acc[accLen] = '\0';
        ++rest;
    } else if (!unc) {
        char cur[kFnMax];
        int letter = root[0] & ~0x20;
        int current = fnCurrentDirs.currentDrive();
        fnCurrentDirs.driveDir(letter == current ? 0 : letter - 'A' + 1, cur);
        acc[accLen++] = '\\';
        acc[accLen] = '\0';
        if (*cur) {
            accLen = FnStrMaxCat(acc, cur, kFnMax - rootLen);
            if (accLen < kFnMax - rootLen - 1) {
                acc[accLen++] = '\\';
                acc[accLen] = '\0';
            }
        }
    }
    while (*rest) {
        const char* sep = std::strchr(rest, '\\');
        int compLen = sep ? static_cast<int>(sep - rest) + 1 : Len(rest);
        if (sep && compLen == 2 && rest[0] == '.') {
            // ".\" is dropped
        } else if (sep && compLen == 3 && rest[0] == '.' && rest[1] == '.') {
            if (accLen > 1) {
                int i = accLen - 1;  // the final separator
                while (i > 0 && acc[i - 1] != '\\') --i;
                accLen = i;
                acc[accLen] = '\0';
            }
        } else if (compLen == 1 && sep) {
            // an empty component between two separators
        } else {
            if (rootLen + accLen + compLen >= kFnMax) break;
            std::memcpy(acc + accLen, rest, static_cast<std::size_t>(compLen));
            accLen += compLen;
            acc[accLen] = '\0';
        }
        rest += compLen;
    }
    FnCpy(out, root);
    FnCat(out, acc);
}

void FnRel(const char* path, char* out) {
    char cwd[kFnMax];
    if (!ugetcwd(cwd, kFnMax)) {
        FnExpand(path, out);
        return;
    }
    int n = FnTerminatePath(cwd);
    if (FnCompareN(path, cwd, n) == 0) {
        char buf[kFnMax];
        FnCpy(buf, path + n);
        FnCpy(out, buf);
    } else {
        FnExpand(path, out);
    }
}

int FnSearchPath(const char* path, const char* name, const char* ext, int size, char* buffer, char** filePart) {
    return uSearchPath(path, name, ext, size, buffer, filePart);
}
