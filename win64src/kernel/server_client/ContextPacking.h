// Conversion between a Win64 CONTEXT record as the debug server sends it and the kernel's regs64
// register block, and the CONTEXT field offsets it relies on.
#pragma once

#include <cstddef>

#include "DbkRegs.h"
#include "KernelServerProtocol.h"

namespace w64 {

// Byte offsets inside a Win64 CONTEXT record. The record reaches builds without the system's
// types as plain bytes, so the conversion works on these offsets everywhere; the Win64 build
// checks them against the system's own record.
namespace ctx {
constexpr size_t MxCsr = 52;
constexpr size_t SegCs = 56;
constexpr size_t SegDs = 58;
constexpr size_t SegEs = 60;
constexpr size_t SegFs = 62;
constexpr size_t SegGs = 64;
constexpr size_t SegSs = 66;
constexpr size_t EFlags = 68;
constexpr size_t Dr0 = 72;
constexpr size_t Rax = 120;
constexpr size_t Rcx = 128;
constexpr size_t Rdx = 136;
constexpr size_t Rbx = 144;
constexpr size_t Rsp = 152;
constexpr size_t Rbp = 160;
constexpr size_t Rsi = 168;
constexpr size_t Rdi = 176;
constexpr size_t R8 = 184;  // R8 to R15 follow one another
constexpr size_t Rip = 248;
constexpr size_t FltSave = 256;  // an XMM_SAVE area of 512 bytes
constexpr size_t VectorRegister = 768;
}  // namespace ctx

// Record to registers: fills every regs64 field the record carries. fs0 and pad keep what they
// held, and neither do the save area's reserved fields come across.
void contextToRegs(const W64Context& rec, regs64& regs);

// Registers to record: writes the same fields back into rec; every other field of rec (flags,
// home words, top-level MxCsr, debug registers, vector registers, reserved bytes) keeps its value.
void regsToContext(const regs64& regs, W64Context& rec);

}  // namespace w64
