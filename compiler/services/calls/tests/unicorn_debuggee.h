#pragma once
// A debuggee that really runs: the fake kernel's memory and a fixture library of routines, both
// mapped into the unicorn x86-64 emulator. A call is run as the kernel runs one: the stack words
// of the block RDI points at are pushed onto the thread's stack below every reservation, then a
// 32-byte home area and the return address the evaluator was given, and the routine is emulated
// from RIP until it returns there.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fake_kernel.h"

struct uc_struct;

class UnicornDebuggee final : public FakeKernel {
public:
    // Loads the fixture library (a PE image) and its symbol listing (nm's text).
    UnicornDebuggee(const char* library, const char* listing);
    ~UnicornDebuggee();
    UnicornDebuggee(const UnicornDebuggee&) = delete;
    UnicornDebuggee& operator=(const UnicornDebuggee&) = delete;

    // Empty when the image and the listing were loaded and mapped, else what went wrong.
    const std::string& Problem() const { return problem_; }
    // A symbol of the library by name; 0 when it has none.
    std::uint64_t Address(const std::string& name) const;
    std::string NameAt(std::uint64_t address) const;
    std::uint64_t Word(std::uint64_t address);
    void PutWord(std::uint64_t address, std::uint64_t word);

    int callFunction(ADDRESS addr) override;
    // Memory beyond the fake kernel's own is the library's, read and written in the emulator.
    unsigned getDebugMem(ADDRESS addr, void* buf, unsigned nb) override;
    unsigned setDebugMem(ADDRESS addr, void* buf, unsigned nb) override;

    // The stack words of every call, lowest block address first, as the kernel found them.
    std::vector<std::vector<std::uint64_t>> blocks;
    // A routine that does not return within this many instructions has failed.
    std::uint64_t instructionLimit = 100000;

private:
    uc_struct* uc_ = nullptr;
    std::vector<std::uint8_t> image_;
    bool InLibrary(std::uint64_t address) const;

    std::uint64_t imageBase_ = 0;
    std::uint64_t imageSize_ = 0;
    std::map<std::string, std::uint64_t> symbols_;
    std::string problem_;
};
