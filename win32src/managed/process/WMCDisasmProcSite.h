// A managed process as its disassemblers see it: the process base's entry discipline, type,
// symbols and options, with memory read as the native code of managed functions, as the
// process's getMem reads it.
#pragma once

#include <cstdint>

#include "ProcDisasmSite.h"

class IProc;
class WMCProcServices;

class WMCDisasmProcSite : public ProcDisasmSite {
public:
    WMCDisasmProcSite(IProc& p, WMCProcServices& s) : ProcDisasmSite(p), services(s) {}

    // Only managed addresses are read, from their function's code as the server reports it.
    int32_t getMem(const DbkProcAddr_t& addr, int32_t count, uint8_t* buf) override;

    WMCProcServices& services;
};
