// Code-generation contexts, their memory and their internal errors.

#include "code_gen_context.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "constant_pool.h"
#include "diagnostics.h"
#include "memory.h"
#include "unit.h"

namespace {

constexpr const char* kIRMessages[] = {
    "IR9001: Unknown failure",
    "IR9002: Expr memory block %p has been collapsed",
    "IR9003: Not yet implemented: %s",
    "IR9004: Unexpected operation: %s",
    "IR9005: Assertion error",
    "IR9006: Wrong node n%p: %s",
    "IR9007: Unrecognized node: n%p %s",
    "IR9008: Global memory block %p has been collapsed",
    "IR8001: Division by zero",
    "IR8002: Arithmetic overflow",
    "IR8003: Stack frame offset too large: exceeds 2 GB",
};
constexpr int kIRMessageCount = static_cast<int>(sizeof kIRMessages / sizeof kIRMessages[0]);

void FormatV(char* out, std::size_t size, int number, std::va_list args) {
    if (number < 0 || number >= kIRMessageCount) {
        std::snprintf(out, size, "%s", "wrong error ID");
        return;
    }
    std::vsnprintf(out, size, kIRMessages[number], args);
}

}  // namespace

IRContext* IRNewContext(const AllocatorTable* allocator) {
    auto* context = static_cast<IRContext*>(allocator->alloc(allocator, sizeof(IRContext)));
    *context = IRContext{allocator, nullptr, nullptr};
    return context;
}

void IRFreeContext(IRContext* context) {
    if (!context) return;
    const AllocatorTable* allocator = context->allocator;
    for (IRMemBlock* b = context->blocks; b;) {
        IRMemBlock* next = b->next;
        allocator->free(allocator, b);
        b = next;
    }
    allocator->free(allocator, context);
}

void* IRMemAlloc(IRContext* context, std::int32_t n) {
    if (n <= 0) return nullptr;
    std::int32_t total = n + static_cast<std::int32_t>(sizeof(IRMemBlock));
    auto* b = static_cast<IRMemBlock*>(context->allocator->alloc(context->allocator, total));
    *b = IRMemBlock{nullptr, context->blocks, static_cast<std::uint64_t>(total), kIRMemCheck};
    if (context->blocks) context->blocks->prev = b;
    context->blocks = b;
    return b + 1;
}

void IRMemFree(IRContext* context, void* p) {
    if (!p) return;
    IRMemBlock* b = static_cast<IRMemBlock*>(p) - 1;
    if (b->prev)
        b->prev->next = b->next;
    else
        context->blocks = b->next;
    if (b->next) b->next->prev = b->prev;
    context->allocator->free(context->allocator, b);
}

void IRFormatError(char* out, std::size_t size, int number, ...) {
    std::va_list args;
    va_start(args, number);
    FormatV(out, size, number, args);
    va_end(args);
}

void IRInternalError(IRContext* context, const char* tag, int line, int number, ...) {
    char text[512];
    std::va_list args;
    va_start(args, number);
    FormatV(text, sizeof text, number, args);
    va_end(args);
    if (context && context->errorCallback) context->errorCallback(context, text);
    // Ending the process would end the development environment or the debugger that hosts the
    // library: the compile stops with its internal error instead, the message kept before the tag.
    std::string where = std::string(text) + " " + (tag ? tag : "");
    Fatal(kMsgInternalError, where.c_str(), line);
}

CodeGenState* UnitCodeGenState(UnitRecord* unit) {
    if (!unit) return nullptr;
    if (!unit->codeGenState) {
        auto* state = static_cast<CodeGenState*>(MemAlloc(sizeof(CodeGenState)));
        *state = CodeGenState{IRNewContext(&MemAllocator), 0, nullptr, nullptr, nullptr};
        CvtInitConstList(state);
        unit->codeGenState = state;
    }
    return static_cast<CodeGenState*>(unit->codeGenState);
}

void UnitFinishCG(UnitRecord* unit) {
    if (!unit || !unit->codeGenState) return;
    auto* state = static_cast<CodeGenState*>(unit->codeGenState);
    IRFreeContext(state->context);
    MemFree(state);
    unit->codeGenState = nullptr;
}
