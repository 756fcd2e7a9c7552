// The register context of a managed thread: its current position as a managed address, the nine
// x86 registers the process-control server reports, and the thread's stack description, each
// fetched from the server on demand and dropped when the thread resumes.
#pragma once

#include <cstdint>
#include <vector>

#include "ITContext.h"
#include "WMCPCntrlReply.h"

class WMCFunction;
class WMCThread;

class WMCTContext : public ITContext, public IDbkTContext {
public:
    explicit WMCTContext(WMCThread* thread);
    ~WMCTContext() override;

    DBK_COM_IUNKNOWN

    HRESULT DBK_CALL cpuType(DbkCpuTy_t* cpuTyPtr) override;
    HRESULT DBK_CALL currAddr(DbkProcAddr_t* currAddrPtr) override;
    // The register block with the current address in ip; the registers are fetched first.
    HRESULT DBK_CALL regs(RegState** regsPtr) override;
    void* qi(REFIID iid) override;
    void DbkRelease() override;

    // Sends THREAD_GET_CONTEXT and takes position, registers and the value serial from the
    // reply; a refused request leaves the context invalid.
    bool doGet(uint32_t groups = RContext_GP) override;
    // Not offered for managed threads: each reports the assertion and does nothing.
    bool set() override;
    bool traceBit() override;
    void toggleTraceBit(bool on) override;
    void adjustIpForAddrBreak() override;
    // A managed thread has no flat instruction address.
    uint64_t currAddr() override { return 0; }

    // The thread's position (bit 31 of the offset for an IL offset); the empty managed address
    // unless the process is mapped and the thread stands in a managed frame.
    DbkProcAddr_t managedAddr();
    // Only false: drops the reply's data, the stack description and the value serial.
    void setValid(bool b);
    bool valid() const { return _valid; }

    // The frames of the stack whose function is known, innermost first, in the server's order.
    struct StackInfo {
        int32_t count = 0;
        std::vector<DbkProcAddr_t> addrs;
        std::vector<WMCFunction*> funcs;
        std::vector<const char*> gParms;  // into the reply
        WMCStackReply* reply = nullptr;   // owned
        ~StackInfo();
    };
    // Builds the stack description unless it exists; null when the server refused the stack.
    StackInfo* refreshStackInfo();

    WMCThread* thread;
    bool haveChain = false;
    bool haveFrame = false;
    WMCFrameDesc currFrame;
    bool regsValid = false;
    StackInfo* stackInfo = nullptr;

private:
    bool _valid = false;
};
