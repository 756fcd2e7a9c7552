// The table of CIL opcodes: one row per one-byte opcode (rows 0-255, row = byte) and per two-byte
// opcode 0xFE 0x00 .. 0xFE 0x22 (row = 256 + second byte). Codes no instruction uses are rows named
// "unused" without an operand. Portable: the process-control server's disassembler and the managed
// kernel's disassembler and IL interpreter share it.
#pragma once

#include <array>
#include <cstdint>

// Operand kinds; the short forms are their long form plus 16.
enum IlArgKind : int32_t {
    InlineNone = 0,
    InlineVar = 1,
    InlineI = 2,
    InlineR = 3,
    InlineBrTarget = 4,
    InlineI8 = 5,
    InlineMethod = 6,
    InlineField = 7,
    InlineType = 8,
    InlineString = 9,
    InlineSig = 10,
    InlineRVA = 11,
    InlineTok = 12,
    InlineSwitch = 13,
    InlinePhi = 14,
    ShortInlineVar = 17,
    ShortInlineI = 18,
    ShortInlineR = 19,
    ShortInlineBrTarget = 20,
};

// Control flow after an instruction.
enum IlFlow : int32_t {
    IlFlowMeta = 0,
    IlFlowCall = 1,
    IlFlowBranch = 2,
    IlFlowCondBranch = 3,
    IlFlowThrow = 5,
    IlFlowBreak = 6,
    IlFlowReturn = 7,
    IlFlowNext = 8,
};

// Instruction kind of the eight prefix rows (prefix1 .. prefix7, prefixref).
constexpr int32_t IlKindPrefix = 16;
// Stack count given by the instruction's signature.
constexpr int32_t IlStackVar = -1;

struct ILInstrDescr {
    int32_t op;  // the row's own index
    const char* name;
    int32_t pop;
    int32_t push;
    int32_t argKind;  // IlArgKind
    int32_t instrKind;
    int32_t length;      // 1 or 2 opcode bytes
    int32_t firstByte;   // 0xFF for one-byte opcodes, 0xFE for two-byte ones
    int32_t secondByte;  // the opcode byte
    int32_t flow;        // IlFlow
};

constexpr int ilDescrCount = 291;
constexpr int ilTwoByteFirstRow = 256;
constexpr int ilLastTwoByteCode = 0x22;
// The byte that leads a two-byte opcode (the row named prefix1).
constexpr uint8_t ilTwoBytePrefix = 0xFE;

extern const std::array<ILInstrDescr, ilDescrCount> descrTab;
