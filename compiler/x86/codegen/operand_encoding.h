#pragma once
// Operands of instructions: the ModR/M, SIB and displacement bytes of a location with the right
// fixup, the 32-bit address of a symbol-based operand, label addresses inside the routine, and
// frame slots addressed from EBP or, in a frameless routine, from ESP.

#include <array>
#include <cstdint>

#include "locations.h"

struct Label;
struct Node;

// Per location code: ModR/M in the low byte, SIB in the high byte; bit 15 set: ModR/M alone.
extern const std::array<std::uint16_t, kLocCount> locModRM;

void GenModRM(int regField, Node* node);
void GenModRMDisp(int regField, std::int32_t disp, Node* node);
void GenAbsAddr(Node* node);
void GenAbsAddrOff(Node* node, std::int32_t extra);
void GenLabelAddr(std::int32_t extra, Label* label);
void PushLabelAddr(Label* label);
void SetPicAbs(Node* node);
void GenModRMBaseDisp(std::uint8_t op, int regField, int base, std::int32_t disp);
void GenModRMFrame(std::uint8_t op, int regField, std::int32_t disp);
void GenFrameStore(std::uint8_t op, int reg, std::int32_t disp, std::int32_t size);
// The routine's constant-pool label, made on first use.
Label* ConstPoolLabel();
inline bool FitsByte(std::int32_t v) { return v >= -128 && v <= 127; }
