// The stopped thread's call stack as the evaluator records it: one frame per activation of a
// routine in a unit, innermost first, kept in an array that stays allocated between evaluations;
// and the lists that live as long as the call stack (parameters of a routine stopped on its first
// instruction, synthetic blocks).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_callbacks.h"

struct LocalContext;
struct ProcessState;
struct Symbol;
struct UnitRecord;
struct VarLocHeader;

struct CallFrame {
    UnitRecord* unit;
    Symbol* routine;
    std::int32_t recursion;   // 0 innermost, one less for each activation of the same routine farther out
    VarLocHeader* header;     // the routine's variable-location header, or null
    std::uint32_t validRegs;  // bit n: register n's value for this frame is known
    std::uint32_t savedRegs;  // bit n: register n's value lies in debuggee memory at regSlots[n]
    std::uint64_t regSlots[32];
    std::uint64_t rip;
    std::uint64_t rbp;
    std::uint64_t rsp;
    std::uint64_t returnAddressAt;  // where the caller's code address was read
    std::uint8_t unwindFlags;
    std::int32_t physicalNumber;  // 1 for the top frame, counting frames that are not recorded
    std::uint8_t hasReturnAddress;
};

// Where a parameter of a routine stopped on its first instruction is.
struct ParmLoc {
    ParmLoc* next;
    Symbol* symbol;          // a heap copy with its name when kind is kParmLocOwnSymbol
    std::uint16_t location;  // a register 0 to 31, or kParmLocOnStack
    std::uint8_t kind;
};
constexpr std::uint16_t kParmLocOnStack = 37;
constexpr std::uint8_t kParmLocOwnSymbol = 5;

constexpr std::int32_t kInitialFrameCapacity = 64;

// The recorded frames of the current process state.
CallFrame* CallFrames();
// Empties the call stack for a new walk: count 0, room for kInitialFrameCapacity frames.
void ResetCallFrames();
// Makes room for the frame after the last recorded one when the count has reached capacity - 1,
// doubling the array; the frame at index count is then writable.
void GrowCallFramesIfNeeded();

// A zeroed block that is freed with the call stack's other temporaries.
void* PSNewTempMem(std::size_t size);
// Frees a parameter list and the symbol copies it owns; the context's list is empty afterwards.
void FreeParmList(LocalContext* context);
// Frees the entry parameter list and every temporary block of a process state.
void ProcessFreeCallStackParmsOnHeap(ProcessState* state);
// Moves a parameter list to the heap in reverse order, duplicating the symbols of kind-5 records
// with their names, and hangs it in the current local context.
void CopyParmsToHeap(const ParmLoc* list);

// The number of recorded frames; exported.
extern "C" unsigned QX_HOSTCALL GetCallCount();
// The x64 build has nothing to trace on entry.
int TraceFuncEntry();
