// Names of the Win64 kernel's and server's codes for the trace log; each answers a fixed text for
// a code it does not know.
#pragma once

#include <cstdint>

namespace w64 {

const char* pCntrlCmdStr(uint32_t op);
const char* pidMapProcEvStateStr(uint32_t state);
const char* osContStr(uint32_t cont);
const char* memProtStr(uint32_t kind);
const char* dbgEvStr(int ev);
const char* hndlrOpStr(int op);
// Win32 debug event codes.
const char* dbgEvName(uint32_t code);

// Memory protection flags as in mmap.
enum MmProt : uint32_t {
    MmProt_READ = 1,
    MmProt_WRITE = 2,
    MmProt_EXEC = 4,
};
// The set flags' names, or "PROT_NONE"; one buffer, valid until the next call.
const char* mmProtStr(uint32_t prot);

}  // namespace w64
