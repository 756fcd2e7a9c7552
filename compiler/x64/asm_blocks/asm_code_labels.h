#pragma once
// The code labels of asm bodies and the branches to them, in the emission buffer. A branch to a
// label is written in its near form (rel32) and a count-register branch (LOOP, JRCXZ) in its only,
// short form; each field is settled when its label is bound. A reference that adds a label's
// offset within its routine to a field is settled the same way.

#include <cstdint>

struct Symbol;

struct AsmCodeLabel;

// The code label of an asm label symbol (kept in its value), made on first use.
AsmCodeLabel* AsmLabelOf(Symbol* label);
// Binds the label to the current code offset, within the routine that starts at routineStart.
void AsmSetLabel(AsmCodeLabel* label, std::int32_t routineStart);
void AsmGenBra(AsmCodeLabel* label);
// Condition code 0 to 15.
void AsmGenBcc(std::uint8_t condition, AsmCodeLabel* label);
// Opcode 0xE0 to 0xE3.
void AsmGenJcx(std::uint8_t opcode, AsmCodeLabel* label);
// The label's offset within its routine is added to the field of width bytes at the offset.
void AsmGenFixPC(AsmCodeLabel* label, std::int32_t fieldOffset, std::int32_t width);
// Pads the code with NOPs to a multiple of n bytes.
void AsmGenAlign(std::int32_t n);
