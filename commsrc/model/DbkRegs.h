// Register records of a thread context. They travel as raw bytes, so they are packed to
// four bytes on every target and their offsets are fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DbkTypes.h"

#pragma pack(push, 4)

struct DbkFloatSave {  // FLOAT_SAVE: the x87 state of a 32-bit thread
    uint32_t ControlWord;
    uint32_t StatusWord;
    uint32_t TagWord;
    uint32_t ErrorOffset;
    uint32_t ErrorSelector;
    uint32_t DataOffset;
    uint32_t DataSelector;
    uint8_t RegisterArea[80];  // eight 10-byte registers
    uint32_t Cr0NpxState;
};

struct regs32 {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp, eip, efl;
    uint16_t cs, ds, ss, es, fs, gs;
    uint8_t fs0[10];
    uint8_t pad[2];
    DbkFloatSave fsa;
};

struct XMMReg {
    uint64_t Low;
    int64_t High;
};

struct DbkXmmSave {  // XMM_SAVE: the FXSAVE area of a 64-bit thread
    uint16_t ControlWord;
    uint16_t StatusWord;
    uint8_t TagWord;
    uint8_t Reserved1;
    uint16_t ErrorOpcode;
    uint32_t ErrorOffset;
    uint16_t ErrorSelector;
    uint16_t Reserved2;
    uint32_t DataOffset;
    uint16_t DataSelector;
    uint16_t Reserved3;
    uint32_t MxCsr;
    uint32_t MxCsr_Mask;
    XMMReg FloatRegisters[8];
    XMMReg XmmRegisters[16];
    uint8_t Reserved4[96];
};

struct regs64 {
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15, rbp, rsp, rip;
    uint32_t efl;
    uint16_t cs, ds, ss, es, fs, gs;
    uint8_t fs0[10];
    uint8_t pad[2];
    DbkXmmSave fsa64;
};

// A managed thread's virtual registers.
struct WMCVMRegState {
    DbkProcAddr_t ip;
    uint32_t x86_EIP, x86_ESP, x86_EBP, x86_EAX, x86_ECX, x86_EDX, x86_EBX, x86_ESI, x86_EDI;
};

struct RegState {
    DbkCpuTy_t cpuTy;  // DbkCpu_IA32, DbkCpu_AMD64 or DbkCpu_WMC chooses the member
    union {
        regs32 r32;
        regs64 r64;
        WMCVMRegState wmcRegs;
    };
};

struct DbkXmmReg_t {
    uint32_t r[4];
};
using DbkXReg_t = DbkXmmReg_t;

struct DbkXmmRegs_t {
    DbkXReg_t xmm0, xmm1, xmm2, xmm3, xmm4, xmm5, xmm6, xmm7, xmm8, xmm9, xmm10, xmm11, xmm12, xmm13, xmm14, xmm15;
    uint32_t mxcsr;
};

#pragma pack(pop)

static_assert(sizeof(DbkFloatSave) == 112);
static_assert(sizeof(regs32) == 176);
static_assert(offsetof(regs32, efl) == 36 && offsetof(regs32, cs) == 40 && offsetof(regs32, gs) == 50);
static_assert(offsetof(regs32, fs0) == 52 && offsetof(regs32, pad) == 62 && offsetof(regs32, fsa) == 64);
static_assert(offsetof(DbkFloatSave, RegisterArea) == 28 && offsetof(DbkFloatSave, Cr0NpxState) == 108);

static_assert(sizeof(DbkXmmSave) == 512);
static_assert(offsetof(DbkXmmSave, TagWord) == 4 && offsetof(DbkXmmSave, ErrorOpcode) == 6);
static_assert(offsetof(DbkXmmSave, MxCsr) == 24 && offsetof(DbkXmmSave, FloatRegisters) == 32);
static_assert(offsetof(DbkXmmSave, XmmRegisters) == 160 && offsetof(DbkXmmSave, Reserved4) == 416);
static_assert(sizeof(regs64) == 676);
static_assert(offsetof(regs64, r8) == 48 && offsetof(regs64, r15) == 104 && offsetof(regs64, rbp) == 112);
static_assert(offsetof(regs64, rsp) == 120 && offsetof(regs64, rip) == 128 && offsetof(regs64, efl) == 136);
static_assert(offsetof(regs64, cs) == 140 && offsetof(regs64, gs) == 150 && offsetof(regs64, fs0) == 152);
static_assert(offsetof(regs64, pad) == 162 && offsetof(regs64, fsa64) == 164);

static_assert(sizeof(WMCVMRegState) == 52 && offsetof(WMCVMRegState, x86_EIP) == 16);
static_assert(sizeof(RegState) == 680 && offsetof(RegState, r32) == 4);
static_assert(sizeof(DbkXmmRegs_t) == 260 && offsetof(DbkXmmRegs_t, mxcsr) == 256);
