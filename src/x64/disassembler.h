// The disassembly cursor: one InstDesc moved over debuggee code.  The owner supplies memory,
// registers, symbol names and the hexadecimal prefix through the virtual operations; the
// kernel's disassembler object derives from this class.
#pragma once

#include "inst_desc.h"

namespace x64 {

class Disassembler {
public:
    // Bytes read per instruction.
    static constexpr unsigned MAX_READ = 16;

    Disassembler();
    virtual ~Disassembler();
    Disassembler(const Disassembler&) = delete;
    Disassembler& operator=(const Disassembler&) = delete;

    // Services of the owner.
    // At most n bytes at `at`; n becomes the count read (0: nothing readable).
    virtual const uint8_t* ReadProcBytes(const ProcAddr& at, unsigned int& n) = 0;
    virtual ProcAddr ReadProcRegister(RegName_t reg) = 0;
    virtual int IsStack32() { return 0; }
    // An address known to start an instruction at or before `a`.
    virtual ProcAddr PrevBoundary(const ProcAddr& a) { return a; }
    // Non-zero when a name for the address was written into buf.
    virtual int AddrToName(const ProcAddr& a, RegName_t segment, char* buf, unsigned int len) { return 0; }
    // The hexadecimal prefix of numbers; null for "0x".
    virtual const char* HexPrefix() { return nullptr; }

    // Cursor operations on the one instruction.
    int DecodeInstruction(const ProcAddr& at) { return inst->Decode(at); }
    InstState GetState() const { return inst->GetState(); }
    ProcAddr GetThisAddr() const { return inst->Address(); }
    ProcAddr GetXferAddr() { return inst->GetXfrAddress(); }
    ProcAddr GetNextAddr() const { return inst->NextAddress(); }
    ProcAddr GetPrevAddr(unsigned int& n);
    int GetNumArgs() const { return inst->GetNumArgs(); }
    int GetLength() const { return inst->GetLength(); }
    XfrKind GetXfrKind() const { return inst->GetXfrKind(); }
    int IsConditional() const { return inst->IsConditional(); }
    int IsCallLike() const { return inst->IsCallLike(); }
    int ConditionTrue() { return inst->ConditionTrue(); }
    char* GetPrefix(char* buf, unsigned int size) { return inst->GetPrefix(buf, size); }
    char* GetMnemonic(char* buf, unsigned int size) { return inst->GetMnemonic(buf, size); }
    char* GetArguments(char* buf, unsigned int size) { return inst->GetArguments(buf, size); }
    char* GetArgString(int n, char* buf, unsigned int size) { return inst->GetArgString(n, buf, size); }
    int GetArgValue(int n, int& value) { return inst->GetArgValue(n, value); }
    // The first memory operand: its address (form AF_64, or a null address) and width.
    int GetMemoryOperand(ProcAddr& value, int& bytes);
    // Decodes at `at` and writes the line "prefix mnemonic operands" cut to `size`.
    char* GetDisassemblyAt(const ProcAddr& at, char* buf, unsigned int size);

    ProcAddr ToNext();
    ProcAddr ToPrev();
    ProcAddr ToTarget();
    ProcAddr ToAddress(const ProcAddr& at);

    InstDesc* inst;
};

}  // namespace x64
