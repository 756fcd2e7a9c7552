// What a disassembler object needs of the process and the thread it belongs to. The Win64
// process and thread objects implement these; the cursor never sees more of them.
#pragma once

#include <cstdint>
#include <functional>

#include "DbkRegs.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "DbkTypes.h"
#include "ComPlatform.h"

class DisasmProcess {
public:
    // One client API entry: runs `body` under the session's API lock, traced as `name` with its
    // timing in `timing`, and answers body's result (or what the entry discipline answers
    // instead when the session cannot serve calls any more).
    virtual HRESULT underApiLock(const char* name, DbkTimingInfo& timing, const std::function<HRESULT()>& body) = 0;
    // Reads debuggee memory; *bytesRead is the count read (0 when nothing is readable).
    virtual DbkRetVal getMem(uint64_t address, int32_t length, uint8_t* buf, int32_t* bytesRead) = 0;
    // Writes the nearest symbol name of the address; non-zero when a name was written.
    virtual int getNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t len) = 0;
    virtual DbkProcTy_t procType() = 0;
    // The text of the process option DbkProcOpt_DISASM_HEX_CONST_OPTION as the client last set
    // it, or null when never set.
    virtual const char* disasmHexConstFormat() = 0;

protected:
    ~DisasmProcess() = default;
};

class DisasmThread {
public:
    // The processor kind of the thread's register context.
    virtual DbkCpuTy_t contextCpuType() = 0;
    // The context's register record, or null when it holds none.
    virtual RegState* contextRegs() = 0;

protected:
    ~DisasmThread() = default;
};
