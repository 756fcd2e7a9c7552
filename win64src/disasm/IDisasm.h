// The kernel's disassembler object: a cursor over the debuggee code of one process, reading
// registers of one thread when it belongs to a thread, handed to the client as IDbkDisasm.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "DisasmOwner.h"
#include "disassembler.h"

namespace w64 {

// Makes the decoder's assertions kernel assertions (dbkAssertFct). Every cursor does this
// when it is made, so the decoder never runs with another report.
void installDisasmAssertHook();

class IDisasm : public IDbkDisasm, public DbkCom, public x64::Disassembler {
public:
    // A process cursor (thread null) or the cursor of `thread`, which belongs to `process`.
    explicit IDisasm(DisasmProcess& process, DisasmThread* thread = nullptr);
    ~IDisasm() override;

    DBK_COM_IUNKNOWN

    // IDbkDisasm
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

    // Services of the decoder
    const uint8_t* ReadProcBytes(const x64::ProcAddr& at, unsigned int& n) override;
    x64::ProcAddr ReadProcRegister(x64::RegName_t reg) override;
    int IsStack32() override { return IsProc32(); }
    x64::ProcAddr PrevBoundary(const x64::ProcAddr& a) override { return a; }
    int AddrToName(const x64::ProcAddr& a, x64::RegName_t segment, char* buf, unsigned int len) override;
    const char* HexPrefix() override;

    void* qi(REFIID iid) override;

    // The cursor's line of the instruction at `at`, traced.
    char* GetDisassemblyAt(const x64::ProcAddr& at, char* buf, unsigned int size);
    // 1 for a 32-bit Windows process, 0 for one of unknown kind.
    int IsProc32();

    DisasmProcess& process;
    DisasmThread* thread;
};

}  // namespace w64
