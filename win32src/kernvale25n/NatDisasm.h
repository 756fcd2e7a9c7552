// The native kernel's disassembler cursors: the kernel's disassembler object over a native process
// (the process's own cursor, which disasmAt and the step handlers share) or over one of its threads
// (whose registers it reads). Every cursor method is guarded and locked like any API call; names in
// operand texts appear only for a procedure's first byte.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ApiLock.h"
#include "DisasmSite.h"
#include "IDisasm.h"

namespace kvn {

class NatProc;
class NatThread;

// A native process as its cursors see it: memory, symbols and options of the process, and the
// session's entry discipline.
class NatDisasmProcSite : public DisasmProcSite {
public:
    explicit NatDisasmProcSite(NatProc& p) : proc(p) {}
    bool sessionAborted() override;
    void apiEnter(const char* name) override;
    void apiLeave(const char* name) override;
    int32_t getMem(const DbkProcAddr_t& addr, int32_t count, uint8_t* buf) override;
    HRESULT getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) override;
    DbkProcTy_t procType() override;
    const char* disasmHexConstOption() override;
    bool namesProcedureEntriesOnly() override { return true; }
    DbkProcAddr_t enclosingProcedure(const DbkProcAddr_t& addr) override;

    NatProc& proc;

private:
    std::vector<std::unique_ptr<ApiLock>> held;  // one per nested guarded call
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
