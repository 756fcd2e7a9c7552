// A chain of 64 KB blocks that collects debug records of unknown total length; in front of the
// linker output so that a long table is written while it is built and never held whole. Every
// block carries the check word of the linker's block chains; a block found damaged stops the link.
#pragma once

#include <cstdint>

#include "linker_output.h"

class DebugRecordBuffer {
public:
    DebugRecordBuffer() = default;
    DebugRecordBuffer(const DebugRecordBuffer&) = delete;
    DebugRecordBuffer& operator=(const DebugRecordBuffer&) = delete;
    ~DebugRecordBuffer() { Dispose(); }
    // Frees every block unwritten.
    void Dispose();

    void Append(const void* data, std::uint32_t length);
    // Bytes appended since the buffer was made.
    std::uint32_t Size() const { return size_; }
    // Writes the blocks that are full through the linker output and frees them.
    void FlushFull();
    // Writes and frees every block; the bytes written by this call.
    std::uint32_t Flush();
    // The block being filled (null before the first byte), for checks.
    BuffBlock* Tail() const { return tail_; }

private:
    // Writes the first block and unlinks it.
    std::uint32_t WriteHead();
    BuffBlock* head_ = nullptr;
    BuffBlock* tail_ = nullptr;
    std::uint32_t size_ = 0;
};
