// InstDesc: decodes one 32-bit (or 16-bit) x86 instruction at a debuggee address through its
// Disassembler's callbacks and formats it as Intel-syntax text; also computes its transfer
// target, evaluates its condition and finds its memory operand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "proc_addr.h"
#include "reg_name.h"
#include "x86_tables.h"

namespace x86 {

class Disassembler;
class TextWriter;

enum InstState : uint8_t {
    IS_Unknown = 0,  // nothing decoded, or the bytes were unreadable
    IS_Failed = 1,   // bytes that do not form a known instruction
    IS_Decoded = 2,
    IS_Interpreted = 3,
    IS_Disassembled = 4,
};

enum InstPrefixes : uint16_t {
    SO_ES = 1,
    SO_CS = 2,
    SO_SS = 3,
    SO_DS = 4,
    SO_FS = 5,
    SO_GS = 6,
    SO_Mask = 7,
    IP_LOCK = 8,
    IP_REPNZ = 16,
    IP_REPZ = 24,
    IP_REP = 32,
    IP_Mask = 56,
    OS_Over = 64,
    AS_Over = 128,
};

enum XfrKind : uint8_t {
    XK_Data = 0,
    XK_Direct = 1,
    XK_Indirect = 2,
    XK_Jump = 4,
    XK_QJmp = 8,
    XK_Call = 16,
    XK_Rtrn = 32,
    XK_Stmt = 64,
};

enum OpParts { OP_Prefixes = 0, OP_Opcode = 1, OP_Displacement = 2, OP_Immediate = 3 };

class InstDesc {
public:
    static constexpr unsigned kMaxBytes = 16;

    explicit InstDesc(Disassembler* owner) : disasm(owner) {}

    // Decodes at a; returns the length, 0 when no byte could be read.
    unsigned Decode(ProcAddr a);

    ProcAddr Address() const { return address; }
    ProcAddr NextAddress() const { return address + int32_t(size); }
    InstState GetState() const { return state; }
    unsigned GetLength() const { return size; }
    unsigned GetNumArgs() const { return state >= IS_Decoded ? info.nargs : 0; }
    bool IsConditional() const { return state >= IS_Decoded && (info.attrs & kAttrConditional); }
    bool IsCallLike() const { return state >= IS_Decoded && (info.attrs & kAttrCallLike); }
    XfrKind GetXfrKind() const { return state >= IS_Decoded ? XfrKind(info.attrs >> 8) : XK_Data; }
    ProcAddr GetXfrAddress();
    bool ConditionTrue();

    // Texts are truncated to size and zero-terminated.
    void GetPrefix(char* buffer, size_t size) const;
    void GetMnemonic(char* buffer, size_t size);
    void GetArguments(char* buffer, size_t size);
    void GetArgString(unsigned index, char* buffer, size_t size);
    // Not supported by this decoder: reports an assertion and returns 0.
    uint32_t GetArgValue(unsigned index, uint32_t& value);
    bool GetMemoryOperand(ProcAddr& addr, uint32_t& sizeInBytes);

    // Decoded fields, for the disassembler object and tests.
    const OpDecodeInfo& Info() const { return info; }
    uint16_t Prefixes() const { return prefixes; }
    uint8_t OpSize() const { return opsize; }
    const uint8_t* Opcode() const { return opcode; }
    uint8_t PartEnd(OpParts p) const { return bytes[p]; }
    uint32_t Immediate() const { return immediate; }
    uint8_t ModRMByte() const { return ModRM; }
    // A memory operand addressed through a SIB byte.
    bool HasSib() const { return (info.attrs & kFmtModRM) && addr32() && ModRM < 0xC0 && (ModRM & 7) == 4; }
    int32_t Displacement() const { return displacement; }

private:
    bool addr32() const { return opsize & 0x80; }
    bool op32() const { return opsize & 0x40; }
    unsigned segOverride() const { return opsize & 7; }
    const char* hexPrefix() const;
    unsigned effSize(unsigned kind) const;
    const ModRMRow& modrmRow() const;
    bool nameOf(ProcAddr a, unsigned segKind, char* buf, size_t size) const;
    // Operand texts are written straight into the text under construction.
    void argStr(unsigned i, bool full, TextWriter& w);
    void modrmStr(unsigned kind, TextWriter& w);
    void signedDisplacement(TextWriter& w, unsigned digits) const;
    bool modrmEA(bool allowReg, uint32_t& ea);
    uint32_t regValue(unsigned kind);
    unsigned segKindOf(const ModRMRow& row) const;
    ProcAddr flatAddr(uint32_t off) const;

    Disassembler* disasm;
    ProcAddr address;
    uint16_t size = 0;
    InstState state = IS_Unknown;
    OpDecodeInfo info{};
    uint8_t bytes[4] = {};
    uint8_t opsize = 0;
    uint16_t prefixes = 0;
    uint8_t opcode[4] = {};
    uint8_t ModRM = 0;
    uint8_t SIB = 0;
    int32_t displacement = 0;
    uint32_t immediate = 0;
    XfrKind targeted = XK_Data;
    bool argSizesAreDifferent = false;
    ProcAddr xfrAddr;
    // Decode bookkeeping beyond the record above: the bytes as read (for the "db" text),
    // the displacement size in bytes and whether a 66 prefix was taken as part of the opcode.
    uint8_t raw[kMaxBytes] = {};
    uint8_t rawCount = 0;
    uint8_t dispBytes = 0;
    uint8_t opcodeLen = 0;
    bool moved66 = false;
};

}  // namespace x86
