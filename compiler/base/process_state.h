// The evaluator's process-wide record: whether a debuggee exists and is being evaluated in, the
// fields of the current request, the stopped thread's call stack and local scope, the register
// cache and the symbol tables of the debuggee's modules. One debuggee at a time; the evaluator
// object serialises its callers, so the record takes no lock.
#pragma once

#include <cstdint>

struct DebugSymTab;
struct LoadBlock;
struct Node;
struct Symbol;

// Registers in the compiler's numbering: 0 to 15 (rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8 to
// r15), RIP (604), EFLAGS (603, the kernel's 32-bit value zero-extended), then 16 to 31 (xmm0 to
// xmm15). No padding: a set is compared byte for byte.
struct RegisterSet {
    std::uint64_t gpr[16];
    std::uint64_t rip;
    std::uint64_t eflags;
    std::uint8_t xmm[16][16];
};
static_assert(sizeof(RegisterSet) == 16 * 8 + 8 + 8 + 16 * 16);

// Compiler register numbers beyond 0 to 31.
enum : std::int32_t {
    kRegPairFirst = 342,  // 342 to 597: a pair, low half (n - 342) & 15, high half (n - 342) >> 4
    kRegPairLast = 597,
    kRegHighByteFirst = 598,  // 598 to 601: the second byte of registers 0 to 3 (ah, ch, dh, bh)
    kRegHighByteLast = 601,
    kRegEflags = 603,
    kRegRip = 604,
};

// State byte values.
enum : std::uint8_t {
    kProcNone = 0,        // no process
    kProcEnded = 1,       // the process ended
    kProcStopped = 2,     // a process exists and is stopped
    kProcEvaluating = 3,  // an evaluation is under way
};

// The scope data of the lookup of locals in the selected frame.
struct LocalContext {
    Symbol* routine;
    Symbol* result;
    Symbol* params;
    std::int32_t paramSize;
    void* scope;
    void* entryParms;  // where the parameters of a routine stopped on its first instruction are
};

struct ProcessState {
    void* symTabManager;  // the symbol-table manager's word
    std::uint8_t state;
    // The current request.
    std::int32_t errorOffset;  // byte offset of the token a failed parse stood at
    void* temporaries;         // debuggee temporaries to destroy after the request
    std::uint64_t stackMark;   // the debuggee stack reservation; 0 when none is held
    Node* propertyNode;        // the parsed tree when it reads a property
    Node* exprTree;            // the tree of the last parse; null after a failure
    // The stopped thread's call stack.
    void* frames;
    std::int32_t frameCount;
    std::int32_t frameCapacity;
    LocalContext local;
    void* currentFrame;    // the frame inspectors and local lookups use
    void* tempBlocks;      // blocks that live as long as the call stack
    RegisterSet snapshot;  // the registers as last read from the kernel
    RegisterSet working;   // the registers as the evaluator sees and changes them
    std::int32_t regsStale;
    // The debuggee's modules: the symbol tables by slot, the load blocks, the module name of the
    // first table added and the values that came with the last one.
    const char* mainModule;
    DebugSymTab** symTabs;
    std::int32_t* symTabAdditions;  // per slot: this process's additions of the table not yet removed
    std::int32_t symTabCount;
    LoadBlock* loadBlocks;
    std::int32_t loadBlockCount;
    void* fileTab;
    std::uint64_t lastImageBase;
    std::int32_t lastModuleValue1;
    std::uint64_t lastModuleValue2;
    // Nesting of evaluate, modify and condition operations; calls into the debuggee only above 0.
    std::int32_t apiDepth;
    // When set, entering the evaluating state reads no registers and builds no call stack.
    std::int32_t skipStack;
};
