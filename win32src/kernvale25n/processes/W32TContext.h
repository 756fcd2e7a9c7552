// The register context of one thread of a native 32-bit debuggee: the thread's CONTEXT as read,
// a working copy that is written back before the thread runs, and the same registers in the
// client's record (regs32). SSE registers are read and written at once, past the working copy.
// Reading and writing the whole context belong to the thread back end (get, set).
#pragma once

#include <cstdint>

#include "NatDebugApi.h"
#include "NatTContext.h"

class IEvaluator;

namespace kvn {

class W32Thread;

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
    // Reads the thread's registers (ContextFlags 0x1000F) when it stops, even when they were read
    // already; a failed read keeps the record and forbids the write-back. The first read fixes
    // stackStart; the evaluator at the new eip becomes the thread's.
    virtual void get();
    // Puts the debug registers in order, writes the registers back once before the thread runs
    // (never after a failed read), the interpreted thread's too, and allows a new wait-chain query.
    bool set() override;
    bool traceBit() override;
    void toggleTraceBit(bool on) override;
    void adjustIpForAddrBreak() override;
    // save keeps the working context and regs32 once; !save puts the kept copy back (around the
    // evaluator's function calls).
    void saveRunState(bool save);
    uint32_t currIp();
    uint64_t currAddr() override { return currIp(); }
    // The system's word on SSE, checked against the processor's.
    bool haveXmmRegs();
    // Traces each register of the working context that differs from the one read.
    void printChanges();

    bool doGet(uint32_t groups) override;

    // The evaluator of the code at eip (the images' choice), and the data breakpoints' setting of
    // the thread's debug registers before a write-back; empty until that code fills them.
    static IEvaluator* (*evaluatorAtEip)(W32Thread& thread, uint32_t eip);
    static void (*resetDRegs)(W32Thread& thread);
    using ITContext::get;
    using ITContext::regs;

    NatHandle hThread;
    int _haveContext = 0;
    int contextInvalid = 0;
    W32Context origContext{};
    W32Context savedContext{};
    RegState savedRegs{};
    int runStateSaved = 0;
    int haveStackStart = 0;
    uint32_t stackStart = 0;
    W32Context context{};

protected:
    // What get does besides the OS call: the first ESP and the context's validity mask.
    void noteContextRead(bool ok);

private:
    W32Thread* owner();
};

}  // namespace kvn
