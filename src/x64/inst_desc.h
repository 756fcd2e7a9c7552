// One decoded x86-64 instruction (64-bit mode) and its Intel-syntax text.
#pragma once

#include "formatter.h"
#include "x64_types.h"

namespace x64 {

class Disassembler;

// Kernel assertion: the default report writes the condition to stderr and continues; the
// kernel installs its own report.
using AssertHook = void (*)(const char* condition, const char* file, int line);
void setAssertHook(AssertHook hook);
void x64Assert(const char* condition, const char* file, int line);

class InstDesc {
public:
    explicit InstDesc(Disassembler* owner);
    InstDesc(const InstDesc&) = delete;
    InstDesc& operator=(const InstDesc&) = delete;

    // Decodes the instruction at `at`: the length in bytes, 0 when no byte could be read.
    int Decode(const ProcAddr& at);

    ProcAddr Address() const { return address; }
    ProcAddr NextAddress() const { return address + size; }
    InstState GetState() const { return state; }
    uint16_t GetLength() const { return size; }
    int GetNumArgs() const { return decoded() ? info.arg_count : 0; }
    XfrKind GetXfrKind() const { return decoded() ? info.attrs.isBranch() : XK_None; }
    int IsConditional() const { return decoded() ? info.attrs.isConditional() : 0; }
    int IsCallLike() const { return decoded() ? info.attrs.isCall() : 0; }
    ProcAddr GetXfrAddress();
    int ConditionTrue();
    int GetMemoryOperand(ProcAddr& value, int& bytesReferenced);
    int GetArgValue(int n, int& value);

    // Text (caller's buffer of `capacity` bytes, always terminated when capacity > 0).
    char* GetPrefix(char* buf, unsigned capacity);
    char* GetMnemonic(char* buf, unsigned capacity);
    char* GetArguments(char* buf, unsigned capacity);
    char* GetArgString(int n, char* buf, unsigned capacity);

    // Decoded state (read by the cursor and by tests).
    Disassembler* disasm;
    ProcAddr address;
    uint16_t size = 0;
    InstState state = IS_Unknown;
    OpDecodeInfo info{};
    ArgSize displacement_size = AS_0;
    ArgSize immediate_size = AS_0;
    OperandSize opsize = OP_32;
    uint16_t prefixes = 0;
    uint8_t opcode[4] = {0, 0, 0, 0};
    RexBits REX = REX_None;
    VexBits VEX{};
    uint8_t ModRM = 0;
    uint8_t SIB = 0;
    int64_t displacement = 0;
    int64_t immediate = 0;
    int32_t argSizesAreDifferent = 0;

private:
    bool decoded() const { return state == IS_Decoded; }
    void DecodeError();
    void OpGroupFixup(bool& replaced);
    void FixupPrefix(int mask, int prefixByte, int n);
    void combine(const OpDecodeInfo& row);
    int AdjustRegBase() const;  // REX.B, or the inverted VEX B bit after C4
    int extB() const;
    int extX() const;
    int extR() const;
    bool W() const { return (REX & REX_W) || (VEX.VEX1stbyte == VEX_C4 && VEX.W()); }
    bool adsize32() const { return prefixes & PF_AdSize; }
    bool ModRMEA(ArgKind kind, ArgSize size, ProcAddr& target, bool allowRegister);
    int GetMemoryOperand1(int i, ProcAddr& value, int& bytesReferenced);
    uint64_t reg(RegName r);

    // text helpers
    const char* hexPrefix();
    const char* getAppropriateSizeString(ArgSize size) const;
    ArgSize effectiveSize(ArgKind kind) const;
    // Operand texts are written straight into the caller's text.
    void ArgStr(Formatter& f, ArgKind kind, int n, bool absolute);
    void ModRMStr(Formatter& f, ArgKind kind, ArgSize size);
    void gpRegName(Formatter& f, ArgSize size, int regno, bool rexPresent);
    void simdReg(Formatter& f, bool ymm, int regno);
    void dispText(Formatter& f, ArgSize dsize, int digits, bool signedForm);
    bool symbolText(Formatter& f, uint64_t address, const char* lead);
    int segmentOverride() const { return prefixes & PF_SegMask; }
};

}  // namespace x64
