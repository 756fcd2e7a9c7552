#pragma once
// The code-insight job: a compile that stops at the insight point the IDE names and hands back
// what the parse found there.

#include <cstdint>

#include "host_callbacks.h"
#include "tamblor_result.h"
#include "unit_file_names.h"

// What the job needs of code insight still to come; null: the plain behaviour.
struct InsightJobHooks {
    // Runs the guarded compile and gives the trap's value: the address of the filled record when
    // the parse ended at the insight point (any value above 65536), else 0, 1 or 2 as the trap
    // gives them. Null: the library's own trap.
    std::uintptr_t (*runTrapped)(int (*body)(void*), void* arg);
    // Forgets the parse context a previous insight compile left behind.
    void (*forgetContext)();
};
extern InsightJobHooks insightJobHooks;

// The trap's values up to this one are its own; above it a value is the record's address.
constexpr std::uintptr_t kTamblorTrapLimit = 65536;

extern "C" void QX_HOSTCALL TamblorCompilerCmdLine(const char* commandLine, const char* sourceFile,
                                                   const UnitFileNamePair* unitFileNames, const char* insightFile,
                                                   std::int32_t line, std::int32_t column, std::uint8_t compileMainUnit,
                                                   TamblorResult* result);
