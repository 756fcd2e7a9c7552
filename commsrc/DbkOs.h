// Operating-system facts the kernel asks for, behind one small interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

uint32_t os_threadid();
uint32_t os_tickcount();  // milliseconds
uint64_t os_fasttick();   // the performance counter, 0 when there is none
uint32_t os_pid();

// Full path of this library / of the host executable (UTF-8, at most 260 characters), copied
// into buffer cut to size - 1 characters; answers the untruncated length, 0 when unknown.
int os_dllfilename(char* buffer, int size);
int os_exefilename(char* buffer, int size);
// This library's load address.
void* os_dllbase();

// The part after the last backslash; the whole path when there is none.
const char* os_basename(const char* path);
// The extension of the last path component (text after its last dot), or null.
const char* os_extname(const char* path);

int32_t interLockedIncrement(int32_t* counter);
int32_t interLockedDecrement(int32_t* counter);

// The first directory of a separator-separated list that holds name: a malloc'ed
// "directory/name" (free it with free), rest just after that directory's separator.
// Null when no directory has the file.
char* findFile(const char* name, const char* dirList, const char** rest, char separator);

// Opens a file given by a UTF-8 path with a wide mode string; null when it cannot.
FILE* openWithWidePath(const char* path, const wchar_t* mode);

// Environment variable as UTF-8 into buffer; false when unset. A value longer than the buffer
// is cut to size - 1 characters.
bool os_getenv(const char* name, char* buffer, int size);
bool os_getenvAll(const char* name, std::string& value);
