// The linker's buffered output file.

#include "linker_output.h"

#include <algorithm>
#include <cstring>

#include "compiler_files.h"
#include "diagnostics.h"
#include "memory.h"

namespace {

bool errFlag = false;
const char* fileName = "";
FileHandle fileHndl = kInvalidFileHandle;
std::uint8_t* fileBuf = nullptr;
std::uint32_t bufLevel = 0;
std::uint32_t bufSize = 0;
// The file offset of the buffer's first byte.
std::uint32_t bufFilePos = 0;

// File writes stay whole multiples of this many bytes while the buffer is only partly written.
constexpr std::uint32_t kFlushUnit = 1024;
constexpr std::uint32_t kZeroPiece = 0x4000;

void SetBufferSize(std::uint32_t size) {
    fileBuf = static_cast<std::uint8_t*>(MemRealloc(fileBuf, size + kLinkerBufferSpare));
    bufSize = size;
    fileBuf[bufSize] = kLinkerBufferGuard;
}

// Writes count bytes from the buffer's start to the file.
void WriteOut(std::uint32_t count) {
    if (errFlag || count == 0) return;
    std::int32_t written = FileWrite(fileHndl, fileBuf, static_cast<std::int32_t>(count));
    if (written != static_cast<std::int32_t>(count)) LinkerError(kMsgLinkWriteError, fileName);
}

// Writes all but the last (level mod 1024) bytes and moves those to the front.
void FlushSomeK() {
    std::uint32_t keep = bufLevel % kFlushUnit;
    std::uint32_t out = bufLevel - keep;
    WriteOut(out);
    std::memmove(fileBuf, fileBuf + out, keep);
    bufFilePos += out;
    bufLevel = keep;
}

}  // namespace

void ResetLinkerIO() { errFlag = false; }

void InitLinkerIO(FileHandle file, const char* name) {
    fileHndl = file;
    fileName = name ? name : "";
    bufLevel = 0;
    bufFilePos = 0;
    SetBufferSize(kLinkerBufferStart);
}

void ShutdownLinkerIO() {
    MemFree(fileBuf);
    fileBuf = nullptr;
    bufSize = 0;
    bufLevel = 0;
    fileHndl = kInvalidFileHandle;
}

void FlushBuffer() {
    WriteOut(bufLevel);
    bufFilePos += bufLevel;
    bufLevel = 0;
}

void WriteCode(const void* data, std::uint32_t length) {
    const auto* from = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        std::uint32_t piece = std::min(length, bufSize - bufLevel);
        std::memcpy(fileBuf + bufLevel, from, piece);
        bufLevel += piece;
        from += piece;
        length -= piece;
        if (bufLevel == bufSize) FlushBuffer();
    }
}

std::uint8_t* AllocCode(std::uint32_t length) {
    if (bufSize - bufLevel < length) {
        FlushSomeK();
        std::uint32_t size = bufSize;
        while (size - bufLevel < length) size *= 2;
        if (size != bufSize) SetBufferSize(size);
    }
    std::uint8_t* at = fileBuf + bufLevel;
    std::memset(at, 0, length);
    bufLevel += length;
    return at;
}

std::uint32_t CurFilePos() { return bufFilePos + bufLevel; }

void SeekTo(std::uint32_t offset) {
    FlushBuffer();
    if (errFlag) return;
    std::int32_t at = FileSeek(fileHndl, static_cast<std::int32_t>(offset), 0);
    if (at != static_cast<std::int32_t>(offset)) {
        LinkerError(kMsgLinkSeekError, fileName);
        return;
    }
    bufFilePos = offset;
}

void ZeroFill(std::uint32_t length) {
    static const std::uint8_t zeros[kZeroPiece] = {};
    while (length > 0) {
        std::uint32_t piece = std::min(length, kZeroPiece);
        WriteCode(zeros, piece);
        length -= piece;
    }
}

void ZeroFillTo(std::uint32_t offset) {
    std::uint32_t here = CurFilePos();
    if (offset > here) ZeroFill(offset - here);
}

void LinkerError(std::int32_t message, const char* name) {
    if (errFlag) return;
    errFlag = true;
    Error(message, name);
}

bool LinkerIOFailed() { return errFlag; }

std::uint32_t LinkerBufferSize() { return bufSize; }
std::uint32_t LinkerBufferLevel() { return bufLevel; }
std::uint8_t LinkerBufferGuard() { return fileBuf ? fileBuf[bufSize] : 0; }

BuffBlock* NewBuffBlock(BuffBlock* previous, BuffBlock** head) {
    auto* block = static_cast<BuffBlock*>(MemAlloc(sizeof(BuffBlock)));
    block->next = nullptr;
    block->used = 0;
    block->check = kBuffBlockCheck;
    if (previous)
        previous->next = block;
    else if (head)
        *head = block;
    return block;
}

std::uint32_t WriteBuffList(BuffBlock* first) {
    std::uint32_t total = 0;
    while (first) {
        if (first->check != kBuffBlockCheck || first->used > kBuffBlockData) InternalError("L", kLDamagedBuffBlock);
        WriteCode(first->data, first->used);
        total += first->used;
        BuffBlock* next = first->next;
        MemFree(first);
        first = next;
    }
    return total;
}

void DisposeBuffList(BuffBlock* first) {
    while (first) {
        BuffBlock* next = first->next;
        MemFree(first);
        first = next;
    }
}
