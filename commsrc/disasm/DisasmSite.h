// What a disassembler object needs of the kernel objects it belongs to. The process and thread
// objects implement these; the disassembler holds plain pointers, because its owner releases
// it before going away.
#pragma once

#include <cstdint>

#include "DbkInterfaces.h"

// The process side: the owning session's entry discipline, memory, symbols and options.
class DisasmProcSite {
public:
    virtual ~DisasmProcSite() = default;

    // Once the session is aborted, every API method answers NOT_CONNECTED at once.
    virtual bool sessionAborted() = 0;
    // The session's API lock with its entry and exit traces ("[API-> %s", "<-API] %s").
    virtual void apiEnter(const char* name) = 0;
    virtual void apiLeave(const char* name) = 0;

    // The process's memory read: up to count bytes at addr into buf; the count read.
    virtual int32_t getMem(const DbkProcAddr_t& addr, int32_t count, uint8_t* buf) = 0;
    // The process's getNearestSymName (its interface method).
    virtual HRESULT getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) = 0;
    virtual DbkProcTy_t procType() = 0;
    // The DbkProcOpt_DISASM_HEX_CONST_OPTION text, or null when none is set.
    virtual const char* disasmHexConstOption() = 0;

    // Operand texts name target addresses. The root kernel names any address; a process that
    // answers true has names only for the first byte of a procedure, and an import thunk there
    // (an indirect jump through a 32-bit slot) is named by the slot it jumps through.
    virtual bool namesProcedureEntriesOnly() { return false; }
    // The first address of the procedure that holds addr (the process's addrOfEnclosingProcedure).
    virtual DbkProcAddr_t enclosingProcedure(const DbkProcAddr_t& addr) { return addr; }
};

// The thread side: its process and its register context.
class DisasmThreadSite {
public:
    virtual ~DisasmThreadSite() = default;

    virtual DisasmProcSite* procSite() = 0;
    // The CPU type of the thread's register context.
    virtual DbkCpuTy_t cpuType() = 0;
    // The thread's registers, fetched first when they have not been fetched yet.
    virtual const RegState& regs() = 0;
};
