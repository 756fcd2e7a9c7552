#pragma once
// The code-generation record of the routine being compiled: its symbols, where each parameter
// arrives on entry (one slot per parameter that occupies a register or a stack slot), the end of
// the stack parameters, the registers that carry parameters and the frame flags. Parameter
// allocation writes it; the body driver, the register-variable allocator, the entry code and the
// return read it.

#include <cstdint>

struct Label;
struct Symbol;

// How a slot passes its parameter.
enum : std::uint8_t {
    kPassValue = 0,      // the value itself (for a var parameter: its address)
    kPassAddress = 1,    // the address of a value the callee copies into a local
    kPassOpenArray = 2,  // the address; the next declared parameter holds the high bound
};

// Frame flags: an EBP frame; a frame that must stay (a nested routine's outer-frame walk reaches
// it); the stack pointer moves at run time (a value open array is copied onto the stack).
constexpr std::uint8_t kFrameEbp = 0x01;
constexpr std::uint8_t kFrameForced = 0x02;
constexpr std::uint8_t kFrameDynamicStack = 0x04;

// The first stack parameter's offset: the saved EBP at 0, the return address at 4.
constexpr std::int32_t kFirstParamOffset = 8;

struct ParamSlot {
    ParamSlot* next;      // towards the first declared parameter
    std::int32_t offset;  // EBP-relative offset of a stack slot
    std::int32_t size;    // bytes on the stack
    Symbol* symbol;
    std::int16_t loc;  // 0..2: arrives in that register; kLocFrame: in the stack slot at offset
    std::uint8_t passing;
};

struct ProcState {
    Symbol* locals;  // parameters first, then locals, through their next links
    Symbol* routine;
    Symbol* result;     // kind 3: a hidden pointer; kind 0: lives in the frame
    ParamSlot* params;  // the last declared parameter first
    std::int32_t paramEnd;
    std::uint32_t paramRegs;
    std::uint8_t frameFlags;
    ProcState* outer;         // the enclosing routine's record (its frame holds our static link's target)
    Label* endLabel;          // where the body's end jumps to, placed before the teardown
    std::int32_t frameSize;   // the finished frame's (negative, 4-aligned) size
    std::uint32_t savedRegs;  // the callee-saved registers the finished routine pushes
};

// The record of the routine whose parameters were allocated last.
extern ProcState* curProc;

// A fresh record for the routine, made current; it lives in the code generator's zone.
ProcState* NewProcState(Symbol* routine, Symbol* locals, Symbol* result);
// Zero-filled memory of the code generator's zone (the library's heap zone before the code
// generator has started).
void* CgZoneAllocZ(std::int32_t size);
