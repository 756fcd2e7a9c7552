// The register context of one thread of a native 32-bit debuggee: the thread's CONTEXT as read,
// a working copy that is written back before the thread runs, and the same registers in the
// client's record (regs32). SSE registers are read and written at once, past the working copy.
// Reading and writing the whole context belong to the thread back end (get, set).
#pragma once

#include <cstdint>

#include "NatDebugApi.h"
#include "NatTContext.h"

namespace kvn {

class W32TContext : public NatTContext {
public:
    W32TContext(IThread* thread, NatHandle threadHandle);

    // IDbkTContextIA32
    HRESULT DBK_CALL cpuType(DbkCpuTy_t* cpuTyPtr) override;
    HRESULT DBK_CALL currAddr(DbkProcAddr_t* currAddrPtr) override;
    HRESULT DBK_CALL regs(RegState** regsPtr) override;
    HRESULT DBK_CALL getRegs(regs32* r32Ptr, BOOL* isValidPtr) override;
    HRESULT DBK_CALL setRegs(const regs32* r32Ptr) override;
    HRESULT DBK_CALL getXmmRegs(DbkXmmRegs_t* regsPtr, BOOL* isValid) override;
    HRESULT DBK_CALL setXmmRegs(const DbkXmmRegs_t* regsPtr) override;
    void* qi(REFIID iid) override;

    // Copies between the working context and regs32: toRegs takes the context in.
    void syncRegs(bool toRegs);
    // Reads the thread's context (ContextFlags 0x1000F) into context and origContext, sets
    // _haveContext and getContextFailed, and syncs toward regs32.
    virtual void get() = 0;
    // Writes the working context back before the thread runs and marks it not read.
    bool set() override = 0;
    bool traceBit() override;
    void toggleTraceBit(bool on) override;
    void adjustIpForAddrBreak() override;
    // save keeps the working context and regs32 once; !save puts the kept copy back.
    void saveContext(bool save);
    uint32_t currIp();
    uint64_t currAddr() override { return currIp(); }
    // The system's word on SSE, checked against the processor's.
    bool haveXmmRegs();
    // Traces each register of the working context that differs from the one read.
    void printChanges();

    bool doGet(uint32_t groups) override;
    using ITContext::get;
    using ITContext::regs;

    NatHandle hThread;
    int _haveContext = 0;
    int getContextFailed = 0;
    W32Context origContext{};
    W32Context savedContext{};
    RegState savedRegs{};
    int saved = 0;
    int firstReadDone = 0;
    uint32_t firstEsp = 0;
    W32Context context{};

protected:
    // What get does besides the OS call: the first ESP and the context's validity mask.
    void noteContextRead(bool ok);
};

}  // namespace kvn
