// File names: NUL-terminated UTF-8 strings of at most 259 bytes in 260-byte buffers, with the
// Windows rules on every build: '\' and '/' separate directories, ':' ends a drive, names
// compare without regard to ASCII case. No routine cuts a multi-byte character in half.
#pragma once

#include <cstdint>

constexpr int kFnMax = 260;  // buffer size; names hold at most kFnMax - 1 bytes

extern std::uint8_t fnMBCSMap[256];
extern std::uint8_t fnASCIIUpperMap[256];
extern bool fnMBCSMapInited;

void FnInitMBCSMap();
void FnResetState();

// ---- characters ---------------------------------------------------------------------------

bool FnIsMBCSLeadByte(unsigned char b);
const char* FnNextChar(const char* p);
const char* FnPrevChar(const char* start, const char* p);
int FnCharLen(const char* p);
char* FnStrChr(const char* s, int c);
char* FnStrRChr(const char* s, int c);
int FnTrimTrailGarbage(char* s, int length);
int FnStrMaxCpy(char* dst, const char* src, int size);
int FnStrMaxNCpy(char* dst, const char* src, int n, int size);
int FnStrMaxCat(char* dst, const char* src, int size);
int FnStrMaxNCat(char* dst, const char* src, int n, int size);
int FnCpy(char* dst, const char* src);
int FnCat(char* dst, const char* src);
int FnCutNameLen(const char* s, int length, int max);

// ---- name parts ---------------------------------------------------------------------------

int FnFindExtPos(const char* s, int length);
int FnFindNamePos(const char* s, int length);
const char* FnFindExt(const char* s);
const char* FnFindName(const char* s);
char* FnSepExt(const char* s, char* out);
char* FnSepName(const char* s, char* out);
char* FnSepDir(const char* s, char* out);
void FnDefExt(char* path, const char* ext);
void FnSetExt(char* path, const char* ext);
int FnMerge(char* out, const char* dir, const char* name, const char* ext);
int FnMergeEx(char* out, const char* dir, const char* part1, const char* part2, const char* part3, const char* part4);
int FnTerminatePath(char* path);
int FnRemoveTrailSlash(char* path);
void FnExpand(const char* src, char* dst);
int FnCompare(const char* a, const char* b);
int FnCompareN(const char* a, const char* b, int n);
void FnMake8dot3(const char* path, char* out);
void FnAbs(const char* path, char* out);
void FnRel(const char* path, char* out);
int FnSearchPath(const char* path, const char* name, const char* ext, int size, char* buffer, char** filePart);

// Where FnAbs gets the current drive and directories. currentDrive returns the upper-case
// drive letter or 0 when the process has none; driveDir writes the current directory of a
// drive (0 the current one, 1 A, ...) without drive, colon and leading separator.
struct FnCurrentDirs {
    int (*currentDrive)();
    void (*driveDir)(int drive, char* out);
};
extern FnCurrentDirs fnCurrentDirs;
// The operating system's answers (the default).
extern const FnCurrentDirs kFnSystemCurrentDirs;
