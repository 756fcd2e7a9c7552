// The kernel's disassembler object behind IDbkDisasm: a cursor over a process's x86 code.
// A process owns one and each thread owns one; only a thread's can read registers, so only it
// evaluates conditions, indirect targets and memory operands.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "DisasmSite.h"
#include "disassembler.h"

class IDisasm : public IDbkDisasm, public DbkCom, public x86::Disassembler {
public:
    explicit IDisasm(DisasmProcSite* proc);
    explicit IDisasm(DisasmThreadSite* thread);

    DBK_COM_IUNKNOWN
    void* qi(REFIID iid) override;

    HRESULT DBK_CALL getCpuTy(DbkCpuTy_t* cpuTyPtr) override;
    HRESULT DBK_CALL isValid(int32_t* isValidPtr) override;
    HRESULT DBK_CALL getXferAddr(DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL getNextAddr(DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL getPrevAddr(uint32_t* n, DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL getNumArgs(int32_t* numArgsPtr) override;
    HRESULT DBK_CALL getLength(int32_t* lengthPtr) override;
    HRESULT DBK_CALL isConditional(int32_t* isConditionalPtr) override;
    HRESULT DBK_CALL isCallLike(int32_t* isCallLikePtr) override;
    HRESULT DBK_CALL getPrefix(LPSTR buf, uint32_t size) override;
    HRESULT DBK_CALL getMnemonic(LPSTR buf, uint32_t size) override;
    HRESULT DBK_CALL getArguments(LPSTR buf, uint32_t size) override;
    HRESULT DBK_CALL getArgString(int32_t arg, LPSTR buf, uint32_t size) override;
    HRESULT DBK_CALL getArgValue(int32_t arg, int32_t* seg, uint32_t* retVal) override;
    HRESULT DBK_CALL getMemoryOperand(DbkProcAddr_t* operandVal, uint32_t* nBytesReferenced, BOOL* retVal) override;
    HRESULT DBK_CALL getDisassemblyAt(const DbkProcAddr_t* at, LPSTR buf, uint32_t size) override;
    HRESULT DBK_CALL toNext(DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL toPrev(DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL toTarget(DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL toAddress(const DbkProcAddr_t* at, DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL isConditionTrue(int32_t* isTruePtr) override;
    HRESULT DBK_CALL getILOffset(uint32_t* offset, uint32_t* word2) override;
    HRESULT DBK_CALL getIL(LPSTR buf, uint32_t size) override;

    // The full text of the instruction at a, for the process's disasmAt; moves the cursor.
    char* GetDisassemblyAt(const DbkProcAddr_t& a, char* buffer, uint32_t size);

    // The decoder's view of the debuggee.
    const uint8_t* ReadProcBytes(x86::ProcAddr a, unsigned& n) override;
    x86::ProcAddr ReadProcRegister(x86::RegName_t r) override;
    bool IsStack32() override;
    x86::ProcAddr PrevBoundary(x86::ProcAddr a) override;
    int AddrToName(x86::ProcAddr a, x86::RegName_t segment, char* buffer, unsigned size) override;
    const char* HexPrefix() override;

    // Interface addresses in and out: this kernel speaks only the 32-bit form.
    static x86::ProcAddr fromDbk(const DbkProcAddr_t& a);
    static DbkProcAddr_t toDbk(x86::ProcAddr a);

    DisasmProcSite* iProc;
    DisasmThreadSite* iThread;  // null for the process's cursor

protected:
    // Holds the session's API lock for one call.
    class ApiScope {
    public:
        ApiScope(DisasmProcSite* s, const char* n) : site(s), name(n) { site->apiEnter(name); }
        ~ApiScope() { site->apiLeave(name); }
        ApiScope(const ApiScope&) = delete;
        ApiScope& operator=(const ApiScope&) = delete;

    private:
        DisasmProcSite* site;
        const char* name;
    };
    static HRESULT notConnected();
    // Traces "api aborted by exception"; NOT_CONNECTED.
    static HRESULT abortedByException();

    // The entry discipline of every guarded method: the session's abort flag, its API lock with the
    // method's trace name, and NOT_CONNECTED for an exception passing through.
    template <class Body>
    HRESULT api(const char* name, Body&& body) {
        if (iProc->sessionAborted()) return notConnected();
        ApiScope lock(iProc, name);
        try {
            return body();
        } catch (...) {
            return abortedByException();
        }
    }

private:
    // The process's nearest symbol name of a; 0 when it has none or the question fails.
    int nearestName(const DbkProcAddr_t& a, char* buffer, unsigned size);
};
