// The managed disassembler of a thread: the decoder reads the thread's registers as an IA-32
// register record made from the nine registers the process-control server reports (segment
// registers and flags are not reported and read 0).
#pragma once

#include "DisasmSite.h"
#include "WMCDisasm.h"

class WMCThread;

class WMCThreadDisasmSite : public DisasmThreadSite {
public:
    WMCThreadDisasmSite(WMCThread* thread, DisasmProcSite* proc) : thread(thread), proc(proc) {}
    DisasmProcSite* procSite() override { return proc; }
    DbkCpuTy_t cpuType() override { return DbkCpu_IA32; }
    // The thread's registers, fetched from the server when they are not loaded.
    const RegState& regs() override;

    WMCThread* thread;
    DisasmProcSite* proc;
    RegState ia32{};
};

// The site lives in the disassembler, ahead of it: the disassembler's base reads it when built.
struct WMCThreadDisasmSiteHolder {
    WMCThreadDisasmSite site;
};

class WMCThreadDisasm : private WMCThreadDisasmSiteHolder, public WMCDisasm {
public:
    WMCThreadDisasm(WMCThread* thread, DisasmProcSite* proc, WMCEvaluator* eval)
        : WMCThreadDisasmSiteHolder{WMCThreadDisasmSite(thread, proc)}, WMCDisasm(&site, eval) {}
};
