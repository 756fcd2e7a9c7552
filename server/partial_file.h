#pragma once
// A file that appears under its name only when it is complete: the bytes go to a temporary file beside
// the target, which replaces the target when the writer commits. A writer that is destroyed without
// committing (a cancelled or failed copy) deletes its temporary file, so no partial file is left under
// the target's name and an older file there stays untouched. Small writes are gathered into larger
// ones: each write to the file system costs a round trip on some Windows layers. Once a file outgrows one
// gathering buffer, a thread of its own writes the full buffers while the caller fills the next ones, so
// a transfer receives its next bytes while the last ones go to the disk; memory stays a few buffers.

#include <windows.h>

#include <memory>
#include <span>
#include <string>
#include <thread>

namespace tarn {

class TPartialFile {
public:
    // target: the plain full path (used in messages); raises an Exception when the file cannot be created.
    explicit TPartialFile(const std::wstring& target);
    ~TPartialFile();
    TPartialFile(const TPartialFile&) = delete;
    TPartialFile& operator=(const TPartialFile&) = delete;

    // Raises an Exception when bytes cannot be written: at the latest by Commit.
    void Write(const char* data, std::size_t size);
    // The free room of the buffer being filled, never empty, for a caller that fills it in place (a transfer
    // receives its bytes straight into it); Filled then counts the first size bytes of it as written.
    std::span<char> Room();
    void Filled(std::size_t size);
    // Dates the file (last-write time, UTC), closes it and puts it in place of the target.
    void Commit(const FILETIME& lastWrite);

private:
    static constexpr int kBuffers = 4;

    void WriteThrough(const char* data, std::size_t size);
    // Hands the buffer being filled to the writing thread (started with the first one) and waits for a free
    // buffer to fill next.
    void HandOver();
    // Waits until every handed-over buffer is written, ends the writing thread and raises its error if any.
    void Finish();
    void WriteBuffers();  // the writing thread

    std::wstring target_;
    std::wstring temporary_;  // long form
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::unique_ptr<char[]> buffers_[kBuffers];  // gathering buffers, each allocated when first filled
    std::size_t sizes_[kBuffers] = {};
    int filling_ = 0;  // the buffer the caller fills
    // Shared with the writing thread under lock_: the buffers handed over and not yet written (the oldest
    // at writing_), whether the thread is to end, and the first write's failure.
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    int full_ = 0, writing_ = 0;
    bool ending_ = false, abandoned_ = false;
    DWORD error_ = ERROR_SUCCESS;
    std::thread writer_;
};

// Sets the last-write time (UTC) of an existing file.
void SetFileLastWrite(const std::wstring& path, const FILETIME& lastWrite);

}  // namespace tarn
