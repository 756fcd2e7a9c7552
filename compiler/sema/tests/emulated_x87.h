#pragma once
// The x87 unit of an emulated x86-64 processor (unicorn) for the tests whose oracle it is: a
// piece of code is run once on a freshly initialised unit with control word 0x037F (64-bit
// precision, round to nearest, exceptions masked) and rax pointing at a data block, whose first
// two bytes hold the control word; the block is read back.

#include <unicorn/unicorn.h>

#include <cstddef>
#include <cstdint>

class EmulatedX87 {
public:
    EmulatedX87();
    ~EmulatedX87();
    EmulatedX87(const EmulatedX87&) = delete;
    EmulatedX87& operator=(const EmulatedX87&) = delete;

    bool Ready() const { return ready_; }
    // Runs the code with rax at a copy of data (at most 0x1000 bytes, its first two bytes taken
    // by the control word); data then holds the copy.
    bool Run(const std::uint8_t* code, std::size_t codeSize, std::uint8_t* data, std::size_t dataSize);

private:
    uc_engine* uc_ = nullptr;
    bool ready_ = false;
};
