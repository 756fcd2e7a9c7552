#include "debug_record_buffer.h"

#include <cstring>

#include "debug_info_errors.h"
#include "diagnostics.h"

namespace {

void DbgCheckBlock(const BuffBlock* block) {
    if (block->check != kBuffBlockCheck || block->used > kBuffBlockData) InternalError(kDbgTag, kDbgDamagedBuffer);
}

}  // namespace

void DebugRecordBuffer::Append(const void* data, std::uint32_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        if (tail_) DbgCheckBlock(tail_);
        if (!tail_ || tail_->used == kBuffBlockData) tail_ = NewBuffBlock(tail_, &head_);
        std::uint32_t n = kBuffBlockData - tail_->used;
        if (n > length) n = length;
        std::memcpy(tail_->data + tail_->used, p, n);
        tail_->used += n;
        p += n;
        length -= n;
        size_ += n;
    }
}

std::uint32_t DebugRecordBuffer::WriteHead() {
    BuffBlock* block = head_;
    DbgCheckBlock(block);
    head_ = block->next;
    if (!head_) tail_ = nullptr;
    block->next = nullptr;
    std::uint32_t n = block->used;
    WriteCode(block->data, n);
    DisposeBuffList(block);
    return n;
}

void DebugRecordBuffer::FlushFull() {
    while (head_ && head_->used == kBuffBlockData) WriteHead();
}

std::uint32_t DebugRecordBuffer::Flush() {
    std::uint32_t n = 0;
    while (head_) n += WriteHead();
    return n;
}

void DebugRecordBuffer::Dispose() {
    DisposeBuffList(head_);
    head_ = tail_ = nullptr;
    size_ = 0;
}
