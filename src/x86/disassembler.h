// The debuggee as the x86 decoder sees it: six callbacks that a disassembler object supplies,
// the decoder it owns, and a cursor over the debuggee's code built on both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "inst_desc.h"
#include "proc_addr.h"

namespace x86 {

class Disassembler {
public:
    // How far back the previous-instruction search looks at a time.
    static constexpr unsigned kPrevWindow = 64;

    Disassembler() : inst(this) {}
    virtual ~Disassembler() = default;
    Disassembler(const Disassembler&) = delete;
    Disassembler& operator=(const Disassembler&) = delete;

    // Up to n bytes at a; n becomes the count delivered. The bytes need stay valid only until
    // the next call.
    virtual const uint8_t* ReadProcBytes(ProcAddr a, unsigned& n) = 0;
    virtual ProcAddr ReadProcRegister(RegName_t r) = 0;
    virtual bool IsStack32() = 0;
    // An address at or before a where an instruction is known to begin.
    virtual ProcAddr PrevBoundary(ProcAddr a) = 0;
    // Non-zero when a symbolic name for a was written into buffer.
    virtual int AddrToName(ProcAddr a, RegName_t segment, char* buffer, unsigned size) = 0;
    // Text written before hexadecimal numbers, or nullptr for the default "0x".
    virtual const char* HexPrefix() = 0;

    // The cursor: it stands on the instruction decoded last.
    InstState GetState() const { return inst.GetState(); }
    ProcAddr GetThisAddr() const { return inst.Address(); }
    ProcAddr GetXferAddr() { return inst.GetXfrAddress(); }
    ProcAddr GetNextAddr() const { return inst.NextAddress(); }
    // The start of the instruction count instructions before the current one. The search
    // decodes over the cursor's instruction; count is handed back unchanged.
    ProcAddr GetPrevAddr(unsigned& count);
    unsigned GetNumArgs() const { return inst.GetNumArgs(); }
    unsigned GetLength() const { return inst.GetLength(); }
    bool IsConditional() const { return inst.IsConditional(); }
    bool IsCallLike() const { return inst.IsCallLike(); }
    bool ConditionTrue() { return inst.ConditionTrue(); }
    void GetPrefix(char* buffer, size_t size) const { inst.GetPrefix(buffer, size); }
    void GetMnemonic(char* buffer, size_t size) { inst.GetMnemonic(buffer, size); }
    void GetArguments(char* buffer, size_t size) { inst.GetArguments(buffer, size); }
    void GetArgString(unsigned index, char* buffer, size_t size) { inst.GetArgString(index, buffer, size); }
    uint32_t GetArgValue(unsigned index, uint32_t& value) { return inst.GetArgValue(index, value); }
    bool GetMemoryOperand(ProcAddr& addr, uint32_t& size) { return inst.GetMemoryOperand(addr, size); }
    // Moves to a and writes "prefix mnemonic arguments" (without the prefix and its blank when
    // there is none), truncated to size and zero-terminated.
    void GetDisassemblyAt(ProcAddr a, char* buffer, size_t size);

    // Each move decodes anew and returns the address the cursor then stands on.
    ProcAddr ToNext() { return ToAddress(GetNextAddr()); }
    ProcAddr ToPrev();
    ProcAddr ToTarget() { return ToAddress(GetXferAddr()); }
    ProcAddr ToAddress(ProcAddr a) {
        inst.Decode(a);
        return inst.Address();
    }

    InstDesc inst;
};

}  // namespace x86
