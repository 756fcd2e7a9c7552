#pragma once
// The compile jobs of the library's exports: each in one frame (a fresh x87 unit, the options set
// up from a command line or an option block, an error trap, a clean-up that leaves the library
// ready for the next call), and the result record a host reads after a compile.

#include <cstdint>

#include "host_callbacks.h"

struct OptionsRecord;
struct UnitRecord;

// Filled after a compile or syntax check; left untouched when the job ends with a fatal error.
struct CompileResult {
    char outputFileName[260];  // empty when nothing was written
    std::uint8_t kind;         // 0 unit, 1 program (or no unit), 2 package, 3 library
    std::uint32_t codeSize;    // linked ".text" + ".itext"
    std::uint32_t dataSize;    // linked ".data" + ".bss" + ".rodata"
    std::uint32_t minStackSize;
    std::uint32_t maxStackSize;
    std::uint32_t imageBase;
    std::uint32_t totalLines;
};
// The same record in both libraries.
static_assert(sizeof(CompileResult) == 288);

// Modes of SetupCompile.
enum : int { kSetupCompile = 0, kSetupInsight = 1, kSetupGetUnit = 2, kSetupSyntaxCheck = 3 };

struct CompileRequest {
    const OptionsRecord* optionBlock;  // null: the command line gives the options
    const char* commandLine;
    const char* sourceFile;
    CompileResult* result;
    std::int32_t linkFlag;  // 0: nothing written
    std::uint8_t mode;      // kSetupCompile or kSetupSyntaxCheck
};

// What the jobs need of the linker, the code browser and the evaluator's file table; null: nothing.
struct CompileJobHooks {
    void (*shutdownLinker)();
    void (*resetBrowser)();
    void (*buildFileTable)(UnitRecord* unit);
    // The sizes of the last link step.
    void (*linkedSizes)(std::uint32_t* codeSize, std::uint32_t* dataSize);
    // The linked unit whose code holds the address, with the line index there; null: none.
    UnitRecord* (*findError)(std::uintptr_t address, std::int32_t* lineIndex);
};
extern CompileJobHooks compileJobHooks;

// The run-time packages option of the previous job (null: none).
extern char* lastPackagesOption;

// Prepares every job's options, aliases, directory lists, package list and units.
void SetupCompile(const OptionsRecord* optionBlock, const char* commandLine, const char* sourceFile, int mode,
                  bool freeUnits);
// The run-time packages text of a command-line job freed (an option block's is the host's).
void FinalizeCompile(bool fromCommandLine);
// A compile or syntax check in its frame.
void CompileThis(CompileRequest* request);

extern "C" void QX_HOSTCALL CompilerCompileCmdLine(const char* commandLine, const char* sourceFile,
                                                   CompileResult* result, std::int32_t linkFlag);
extern "C" void QX_HOSTCALL CompilerSyntaxCheckCmdLine(const char* commandLine, const char* sourceFile,
                                                       CompileResult* result);
extern "C" void QX_HOSTCALL ClearUnitCache();
extern "C" void QX_HOSTCALL ClearPackageCache();
