// The linker's output file: every byte of an image (or of a separate debug file) goes through one
// buffer, written front to back. Space can be reserved and filled afterwards, the file position can
// be moved back to rewrite a header, and gaps are zero-filled. The first I/O error is reported once;
// everything after it is dropped, so a failing disk gives one message and not thousands.
#pragma once

#include <cstdint>

#include "host_callbacks.h"

// Message ids of the writer's failures.
constexpr std::int32_t kMsgLinkSeekError = 122 * 4 + 1;   // F2040
constexpr std::int32_t kMsgLinkWriteError = 124 * 4 + 1;  // x2042

// Internal errors of the writer (tag "L").
enum : int {
    kLDamagedBuffBlock = 1301,
};

// The buffer's first size; it is allocated a few bytes larger and a guard byte follows its end, so an overrun by a
// caller shows as a changed guard.
constexpr std::uint32_t kLinkerBufferStart = 0x8000;
constexpr std::uint32_t kLinkerBufferSpare = 10;
constexpr std::uint8_t kLinkerBufferGuard = 0x69;

// Clears the error flag; called as each link starts.
void ResetLinkerIO();
// Starts writing to the file; the name is the one messages show.
void InitLinkerIO(FileHandle file, const char* name);
// Frees the buffer (what is still in it is not written: call FlushBuffer first).
void ShutdownLinkerIO();

void WriteCode(const void* data, std::uint32_t length);
// Reserves length bytes at the current position; the caller fills them before its next call to
// the writer. The bytes start zeroed, so a field left unset never carries stale memory into a file.
std::uint8_t* AllocCode(std::uint32_t length);
void FlushBuffer();
// The position the next byte goes to.
std::uint32_t CurFilePos();
void SeekTo(std::uint32_t offset);
void ZeroFill(std::uint32_t length);
// Zeros up to the offset; nothing when it is not ahead of the current position.
void ZeroFillTo(std::uint32_t offset);
// Reports the message (with the name) unless one was reported already; from then on every write
// and seek is dropped.
void LinkerError(std::int32_t message, const char* name);
// Whether an error was reported since the last reset.
bool LinkerIOFailed();

// The writer's buffer, for checks: its size and fill level.
std::uint32_t LinkerBufferSize();
std::uint32_t LinkerBufferLevel();
// The byte after the buffer's end (the guard).
std::uint8_t LinkerBufferGuard();

// A chain of 64 KB blocks that collects a table of unknown length before it is written.
constexpr std::uint32_t kBuffBlockData = 65536;
constexpr std::uint32_t kBuffBlockCheck = 0xC1B3A597;
struct BuffBlock {
    BuffBlock* next;
    std::uint32_t used;
    std::uint8_t data[kBuffBlockData];
    std::uint32_t check;
};
// An empty block linked after previous; with previous null it becomes the head.
BuffBlock* NewBuffBlock(BuffBlock* previous, BuffBlock** head);
// Writes the used bytes of every block of the chain and frees them; the number of bytes written.
// A block whose check value was overwritten is internal error L 1301.
std::uint32_t WriteBuffList(BuffBlock* first);
void DisposeBuffList(BuffBlock* first);
