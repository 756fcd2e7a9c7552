// The process side of a disassembler over the kernel's process base: the session's entry
// discipline, the process's type, symbols and hex option, and plain 32-bit memory reads. A back
// end whose addresses read otherwise replaces getMem (and enclosingProcedure).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ApiLock.h"
#include "DisasmSite.h"

class IProc;

class ProcDisasmSite : public DisasmProcSite {
public:
    explicit ProcDisasmSite(IProc& p) : proc(p) {}

    bool sessionAborted() override;
    // Guarded calls may nest (a cursor call that asks the process): one lock per level.
    void apiEnter(const char* name) override;
    void apiLeave(const char* name) override;
    // Only flat 32-bit addresses are read, through the process's internal read.
    int32_t getMem(const DbkProcAddr_t& addr, int32_t count, uint8_t* buf) override;
    HRESULT getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) override;
    DbkProcTy_t procType() override;
    const char* disasmHexConstOption() override;
    DbkProcAddr_t enclosingProcedure(const DbkProcAddr_t& addr) override;

    IProc& proc;

private:
    std::vector<std::unique_ptr<ApiLock>> held;  // one per nested guarded call
};
