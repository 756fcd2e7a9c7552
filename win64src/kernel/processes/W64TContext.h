// The register context of one Win64 thread: registers fetched from the debug server by group
// when asked for, held in the kernel's formats, and the debug registers written back when changed.
#pragma once

#include <windows.h>

#include "DbkInterfaces.h"
#include "ITContext.h"

namespace w64 {

class W64PCntrl;
class W64Thread;

class W64TContext : public IDbkTContextIA64, public ITContext {
public:
    explicit W64TContext(W64Thread* thread);

    DBK_COM_IUNKNOWN

    // IDbkTContextIA64
    HRESULT DBK_CALL cpuType(DbkCpuTy_t* cpuTyPtr) override;
    HRESULT DBK_CALL currAddr(DbkProcAddr_t* currAddrPtr) override;
    HRESULT DBK_CALL regs(RegState** regsPtr) override;
    HRESULT DBK_CALL getRegs(regs64* r64Ptr, BOOL* isValidPtr) override;
    HRESULT DBK_CALL setRegs(const regs64* r64Ptr) override;
    HRESULT DBK_CALL getXmmRegs(DbkXmmRegs_t* regsPtr, BOOL* isValid) override;
    HRESULT DBK_CALL setXmmRegs(const DbkXmmRegs_t* regsPtr) override;

    bool doGet(uint32_t groups) override;
    bool set() override;
    bool traceBit() override;
    void toggleTraceBit(bool on) override;
    void adjustIpForAddrBreak() override;
    uint64_t currAddr() override;
    void* qi(REFIID iid) override;
    using ITContext::regs;

    // Between a CONTEXT record and the register block: toFrom true takes the record in (and keeps
    // it whole in osContext), false writes the block over osContext and hands that out.
    void packRegs(bool toFrom, CONTEXT& rec);
    // The mask becomes exactly the general registers (true) or nothing (false).
    void setIsValid(bool valid) { _context = valid ? RContext_GP : RContext_NONE; }
    CONTEXT getCONTEXTrecord();
    void contextCompare() {}
    void faultNo(int32_t* code);
    W64PCntrl& pCntrl();

    // The last record received from the server, so that what the register block does not hold
    // goes back unchanged.
    CONTEXT osContext{};

private:
    W64Thread& thread();
};

}  // namespace w64
