// The native kernel's disassembler cursors: the kernel's disassembler object over a native process
// (the process's own cursor, which disasmAt and the step handlers share) or over one of its threads
// (whose registers it reads). Every cursor method is guarded and locked like any API call; names in
// operand texts appear only for a procedure's first byte.
#pragma once

#include <cstdint>
#include <optional>

#include "DisasmSite.h"
#include "IDisasm.h"
#include "ProcDisasmSite.h"

namespace kvn {

class NatProc;
class NatThread;

// A native process as its cursors see it: the process base's site, with names only at a
// procedure's first byte.
class NatDisasmProcSite : public ProcDisasmSite {
public:
    explicit NatDisasmProcSite(NatProc& p);
    bool namesProcedureEntriesOnly() override { return true; }
};

// A native thread as its cursor sees it: its process and its register context.
class NatDisasmThreadSite : public DisasmThreadSite {
public:
    NatDisasmThreadSite(NatThread& t, DisasmProcSite* p) : thread(t), proc(p) {}
    DisasmProcSite* procSite() override { return proc; }
    DbkCpuTy_t cpuType() override;
    const RegState& regs() override;

private:
    NatThread& thread;
    DisasmProcSite* proc;
    RegState none{};
};

// The sites a cursor reads through, made before the cursor that holds pointers to them.
struct NatDisasmSites {
    explicit NatDisasmSites(NatProc& p) : procSite(p) {}
    explicit NatDisasmSites(NatThread& t);
    NatDisasmProcSite procSite;
    std::optional<NatDisasmThreadSite> threadSite;
};

class NatDisasm : private NatDisasmSites, public IDisasm {
public:
    explicit NatDisasm(NatProc& proc);
    explicit NatDisasm(NatThread& thread);

    // Guarded and locked here too, where the root kernel reads the fields unlocked.
    HRESULT DBK_CALL getNextAddr(DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL getNumArgs(int32_t* numArgsPtr) override;

    // A process cursor has no registers: every one reads as an invalid address.
    x86::ProcAddr ReadProcRegister(x86::RegName_t r) override;
    // Any process whose type is known runs 32-bit code here.
    bool IsStack32() override;
};

}  // namespace kvn
