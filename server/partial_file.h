#pragma once
// A file that appears under its name only when it is complete: the bytes go to a temporary file beside
// the target, which replaces the target when the writer commits. A writer that is destroyed without
// committing (a cancelled or failed copy) deletes its temporary file, so no partial file is left under
// the target's name and an older file there stays untouched. Small writes are gathered into larger
// ones: each write to the file system costs a round trip on some Windows layers. Large writes are written
// from the caller's bytes as they are, without a copy.

#include <windows.h>

#include <memory>
#include <string>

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
    // Dates the file (last-write time, UTC), closes it and puts it in place of the target.
    void Commit(const FILETIME& lastWrite);

private:
    void WriteThrough(const char* data, std::size_t size);
    void Flush();

    std::wstring target_;
    std::wstring temporary_;  // long form
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::unique_ptr<char[]> gathered_;  // bytes not yet written, allocated with the first small write
    std::size_t gatheredSize_ = 0;
};

// Sets the last-write time (UTC) of an existing file.
void SetFileLastWrite(const std::wstring& path, const FILETIME& lastWrite);

}  // namespace tarn
