// The disassembler of managed code: bound to one managed function at a time, it feeds that
// function's JIT-compiled x86 code to the decoder and answers managed addresses (function and
// native offset) instead of flat ones.
#pragma once

#include <cstdint>
#include <vector>

#include "IDisasm.h"

class IDbk;
class WMCEvaluator;
class WMCFunction;

class WMCDisasm : public IDisasm {
public:
    WMCDisasm(DisasmProcSite* proc, WMCEvaluator* eval);
    WMCDisasm(DisasmThreadSite* thread, WMCEvaluator* eval);
    ~WMCDisasm() override;

    HRESULT DBK_CALL getDisassemblyAt(const DbkProcAddr_t* at, LPSTR buf, uint32_t size) override;
    HRESULT DBK_CALL toNext(DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL toPrev(DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL toTarget(DbkProcAddr_t* pAddrPtr) override;
    HRESULT DBK_CALL toAddress(const DbkProcAddr_t* at, DbkProcAddr_t* pAddrPtr) override;
    // The IL start and instruction count of the range holding the current native offset.
    HRESULT DBK_CALL getILOffset(uint32_t* ilStart, uint32_t* nILInstr) override;
    // That range's IL instructions, one NUL-terminated line each, one after another.
    HRESULT DBK_CALL getIL(LPSTR buf, uint32_t size) override;

    const uint8_t* ReadProcBytes(x86::ProcAddr a, unsigned& n) override;
    x86::ProcAddr ReadProcRegister(x86::RegName_t r) override;
    bool IsStack32() override { return false; }
    // Managed code has no symbol names.
    int AddrToName(x86::ProcAddr, x86::RegName_t, char*, unsigned) override { return 0; }

    // The process's one-instruction text at a managed address: size, flags (bit 0 call-like) and
    // text, all cleared when the address has no code. Always succeeds.
    HRESULT disasmAtFor(const DbkProcAddr_t* addr, uint32_t* size, uint32_t* flags, char* text, int32_t textLen);
    // Binds to the function at a managed address when its native code holds the offset. Every
    // bind drops the IL ranges.
    bool setFunc(const DbkProcAddr_t& addr);
    // Relates the bound function's native code to its IL instructions through the IL map.
    bool mkILRanges();
    // The evaluator is going away with its functions: nothing stays bound and no address is found
    // from now on.
    void dropEvaluator();

    struct ILRange {
        int32_t natStart;
        int32_t natEnd;  // exclusive
        int32_t ilStart;
        int32_t nILInstr;
    };
    std::vector<ILRange> ilRanges;  // empty until built

    WMCEvaluator* evaluator;
    DbkProcAddr_t currAddr{};
    WMCFunction* currFunc = nullptr;
    bool funcCodeSet = false;
    const uint8_t* code = nullptr;
    int32_t codeLen = 0;

private:
    // The managed address of a decoder position inside the bound code, or false.
    bool managedAddrOf(x86::ProcAddr a, DbkProcAddr_t* out) const;
    const ILRange* currentRange() const;

    uint8_t readBuffer[16] = {};
};

// The process's disasmAt method: the disassembler's one-instruction text in the session's API
// frame. Without a disassembler the outputs are cleared; the answer is 0 but for an ended session.
HRESULT managedDisasmAtApi(IDbk* session, WMCDisasm* d, const DbkProcAddr_t* addr, int32_t* size, uint32_t* flags,
                           char* text, int32_t textLen);
