#pragma once
// The x87 unit of an emulated x86-64 processor (unicorn) for the tests whose oracle it is: a
// piece of code is run once with rax pointing at a data block, and the block is read back.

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
    // Runs the code with rax at a copy of data (at most 0x1000 bytes); data then holds the copy.
    bool Run(const std::uint8_t* code, std::size_t codeSize, std::uint8_t* data, std::size_t dataSize);

private:
    uc_engine* uc_ = nullptr;
    bool ready_ = false;
};
