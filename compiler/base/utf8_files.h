// UTF-8 front ends of the file system: each wrapper converts its UTF-8 names and calls the
// system's wide-character function. On the Linux host build names keep the Windows form in the
// compiler and '\' becomes '/' only here, at the system call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// ---- conversions (system-heap strings, null for null input) -------------------------------

char16_t* Utf8ToWideFileName(const char* name);
char* WideToUtf8FileName(const char16_t* name);
char16_t* AnsiToWideFileName(const char* name);
char* WideToAnsiFileName(const char16_t* name);
char* Utf8ToAnsiFileName(const char* name);
char* AnsiToUtf8FileName(const char* name);
void FreeWideFileName(char16_t* name);
void FreeAnsiFileName(char* name);
void FreeUtf8FileName(char* name);

#ifndef _WIN32
// The host's form of a name: Windows separators become '/'.
std::string HostFileName(const char* name);
#endif

// UTF-8 length of n UTF-16 units.
int wlen_to_ulen(const char16_t* wide, int n);
// Copies src when it fits in size bytes; otherwise size bytes with the last (possibly cut)
// character cleared, so the result ends on a character boundary.
void utf8str_copy_buf(char* dst, int size, const char* src);

// ---- file system calls --------------------------------------------------------------------

// The status record of the system's wide stat with 64-bit times and a 32-bit size.
struct UStat {
    std::uint32_t st_dev;
    std::uint16_t st_ino;
    std::uint16_t st_mode;
    std::int16_t st_nlink;
    std::int16_t st_uid;
    std::int16_t st_gid;
    std::uint32_t st_rdev;
    std::int32_t st_size;
    std::int64_t st_atime_;
    std::int64_t st_mtime_;
    std::int64_t st_ctime_;
};

std::FILE* ufopen(const char* name, const char* mode);
int uremove(const char* name);
int uunlink(const char* name);
int uchdir(const char* dir);
int uchmod(const char* name, int mode);
int ustat(const char* name, UStat* out);
char* ugetcwd(char* dst, int size);
char* ugetcurdir(int drive, char* dst);
int TouchFile(const char* name);
int uGetFullPathName(const char* name, int size, char* dst, char** filePart);
int uGetTempPath(int size, char* dst);
int uGetTempFileName(const char* dir, const char* prefix, unsigned unique, char* dst);
int uSearchPath(const char* path, const char* name, const char* ext, int size, char* buffer, char** filePart);
// Lists a directory: fn(context, name, isDirectory) for every entry other than . and ..
// Returns false when the directory cannot be read.
bool uListDir(const char* dir, void (*fn)(void* context, const char* name, bool isDir), void* context);
// The DOS date-time of every stamp the compiler compares: date in the high 16 bits,
// (year - 1980) << 9 | month << 5 | day; time hour << 11 | minute << 5 | second / 2.
std::uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second);
// A time as a local DOS date and time (date in the high 16 bits); 0 before 1980.
std::uint32_t DosTimeOf(std::int64_t seconds);
// Last-write time of a file as a local DOS date and time (date in the high 16 bits), 0 when
// it does not exist or is a directory.
std::uint32_t uFileDosTime(const char* name);
