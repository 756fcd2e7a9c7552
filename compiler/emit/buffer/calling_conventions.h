#pragma once
// Calling conventions: one constant description per convention of where parameters go. The x64
// target has one register convention with home slots on the stack (the default is the Windows x64 ABI's
// or, under XQC64_DEFAULT_CALLCONV=clang, the one that passes a large result first); the x86
// descriptions serve a unit whose code-generation context targets x86.

#include <cstdint>

struct TypeRecord;

struct CCInfo {
    std::int32_t rounding;     // sizes are rounded up to a multiple of this
    std::int32_t slotSize;     // bytes per parameter slot
    std::int32_t firstOffset;  // frame offset of the first stack parameter
    std::int32_t resultSlot;   // >= 0: the function result is passed in this stack slot; -1 otherwise
    std::int32_t leftToRight;  // stack offsets are assigned in reverse declaration order
    std::int32_t frameReg;     // register code of parameters that live on the stack
    std::int32_t resultPos;    // the hidden result parameter: 3 first, 1 after Self, 2 last, 0 in order
    std::int32_t noLinkParam;  // a nested routine gets no hidden frame-link parameter
    std::int32_t flag;
    std::int32_t
        homeBase;  // nonzero: register parameters also take stack slots, register n's at homeBase + n * slotSize
    std::int32_t regCount;  // parameter registers
    std::uint8_t regs[8];   // register codes by position; 4 to 7 the floating-point ones used instead of 0 to 3
};

extern const CCInfo x86CDeclCallInfo;
extern const CCInfo x86StdCallInfo;
extern const CCInfo x86PascalCallInfo;
extern const CCInfo x86FastCallInfo;
extern const CCInfo x86SafeCallInfo;
extern const CCInfo x64StdCallInfo;
extern const CCInfo x64SafeCallInfo;
extern const CCInfo x64ClangCallInfo;

const CCInfo* GetCCInfo(const TypeRecord* procType);
const CCInfo* GetX86CCInfo(std::uint8_t convention);
const CCInfo* GetX64CCInfo(std::uint8_t convention, std::uint32_t typeFlags);
bool IsX86CCInfo(const CCInfo* cc);

// Internal-error number (tag "NI").
enum : int { kNiBadX86Convention = 2810 };
