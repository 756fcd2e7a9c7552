#include "NullExeFile.h"

#include "DbkTrace.h"

NullExeFile::NullExeFile(IProc* proc, const char* name, uint64_t baseAddress) : ExeFile(proc, name, baseAddress) {}

NullExeFile::~NullExeFile() {
    if (dbkDebugEnabled) dbkOds("NullExeFile::~NullExeFile()");
}

int32_t NullExeFile::getNearestSymName(uint64_t, char* buffer, int32_t size) {
    // No name: an empty text for a caller that prints the buffer anyway.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
}
