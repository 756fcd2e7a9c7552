#pragma once
// A unit's code-generation context and state: the memory the code generator takes for one unit,
// each block linked into the context and checked by a word in its header, released whole with
// the unit; the reporter of the code generator's internal errors; and the unit's state, which
// refers to its context and holds the unit's constant pool.

#include <cstdint>

struct AllocatorTable;
struct ConstEntry;
struct Label;
struct UnitRecord;

struct IRMemBlock {
    IRMemBlock* prev;
    IRMemBlock* next;
    std::uint64_t size;   // including this header
    std::uint64_t check;  // kIRMemCheck
};
constexpr std::uint64_t kIRMemCheck = 0x99775533;

struct IRContext;
// Receives the text of an internal error; it must not return.
using IRErrorCallback = void (*)(IRContext* context, const char* text);

struct IRContext {
    const AllocatorTable* allocator;
    IRMemBlock* blocks;  // the newest first
    IRErrorCallback errorCallback;
};

struct CodeGenState {
    IRContext* context;
    std::int32_t maxAlign;  // the pool's largest alignment
    ConstEntry* first;      // the pool's entries in order
    ConstEntry** link;      // the link field that receives the next entry
    Label* label;
};

IRContext* IRNewContext(const AllocatorTable* allocator);
// Frees every block of the context, then the context.
void IRFreeContext(IRContext* context);
void* IRMemAlloc(IRContext* context, std::int32_t n);
void IRMemFree(IRContext* context, void* p);

// The messages of IRInternalError by number.
enum : int {
    kIRUnknownFailure,
    kIRExprBlockCollapsed,
    kIRNotImplemented,
    kIRUnexpectedOperation,
    kIRAssertion,
    kIRWrongNode,
    kIRUnrecognizedNode,
    kIRGlobalBlockCollapsed,
    kIRDivisionByZero,
    kIRArithmeticOverflow,
    kIRFrameTooLarge,
};
// The message's text with its arguments, as the error callback receives it.
void IRFormatError(char* out, std::size_t size, int number, ...);
// Hands the message to the context's callback; without one, the compiler's internal error is
// raised with the message before the tag and the line.
[[noreturn]] void IRInternalError(IRContext* context, const char* tag, int line, int number, ...);

// The unit's state, made with its context when the unit first needs it.
CodeGenState* UnitCodeGenState(UnitRecord* unit);
// Releases the unit's state and its context with everything it owns.
void UnitFinishCG(UnitRecord* unit);
