// Process, module and path functions of the Win64 libraries, a search along a path list and the
// software exception that marks an internal failure.
#pragma once

#include <cstdint>
#include <cstdio>

namespace w64 {

unsigned long os_threadid();
uint32_t os_pid();
unsigned long os_tickcount();

// The module whose file os_dllfilename names; a library's DllMain sets it at load.
void os_setDllModule(void* module);
// Full path (at most 260 characters) of this library or of the host program, cut to size - 1 and
// ended by a zero byte; nothing is written for a null buffer or a size below 1.
void os_dllfilename(char* buffer, int32_t size);
void os_exefilename(char* buffer, int32_t size);

// The part after the last backslash (only backslash counts), or the whole path.
const char* os_basename(const char* path);
// The part after the last '.', scanning back; null when a '/' or the start comes first.
const char* os_extname(const char* path);

void flushFILE(FILE* f);

// The code of the software exception that precedes an internal-failure report.
constexpr uint32_t kInternalFailureException = 0x192F;
// Raises it, without flags or arguments.
void os_raiseException();

int is_space(char ch);

// The first element of a delimiter-separated list holding file, as a new "element/file" string
// the caller frees with free(); null when none does.
char* findFile(const char* file, const char* list, char delimiter);
// Whether a file exists at the UTF-8 path.
bool mbFPathAccess(const char* path);

}  // namespace w64
