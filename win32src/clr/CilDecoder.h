// Steps through IL code one instruction at a time with the opcode table, never reading past the
// code it is given.
#pragma once

#include <cstdint>

#include "CilOpcodes.h"

// An instruction's operand value.
struct IlOperand {
    enum Kind : int32_t { None = 0, Int32 = 1, Int64 = 2, Real = 3, Switch = 4, Phi = 5 };
    int32_t kind = None;
    int32_t i4 = 0;
    int64_t i8 = 0;
    double r = 0;
    // Switch and phi: the number of entries and the offset of the first one from the code start.
    uint32_t count = 0;
    uint32_t tableOffset = 0;
};

// How operands are read. The default suits a listing: one- and two-byte integers are
// sign-extended, and a two-byte code above 0xFE 0x22 reads as the last two-byte row (unused).
struct IlOperandRule {
    // Variable indexes (InlineVar, ShortInlineVar) read unsigned.
    bool unsignedVarIndexes = false;
    // A two-byte code above 0xFE 0x22 is refused.
    bool refuseHighTwoByteCodes = false;
};

// The kernel's rule, for its IL interpreter and its managed disassembler.
constexpr IlOperandRule ilKernelOperandRule{true, true};

struct IlCursor {
    const uint8_t* codeStart = nullptr;
    const uint8_t* codeEnd = nullptr;
    const uint8_t* instrStart = nullptr;
    const ILInstrDescr* descr = nullptr;
};

enum class IlDecodeResult {
    Ok,
    // The opcode was read (the cursor names its row) but its operand runs past the code.
    Truncated,
    // A code the rule refuses; the cursor names no row.
    Refused,
};

// Decodes the instruction at pos (codeStart <= pos < codeEnd); next is set to the position after it.
IlDecodeResult decodeInstr(IlCursor& cursor, const uint8_t* pos, IlOperand& operand, const uint8_t*& next,
                           const IlOperandRule& rule = IlOperandRule());

// The operand as a listing shows it, at most size - 1 characters: none empty, an integer
// "i4:%d 0x%x", a 64-bit integer "i8:%lld 0x%llX", a real "%g"; a table gives an empty text.
void ilOperandText(const IlOperand& operand, char* buf, int size);
