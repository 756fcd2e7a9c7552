#pragma once
// A file that appears under its name only when it is complete: the bytes go to a temporary file beside
// the target, which replaces the target when the writer commits. A writer that is destroyed without
// committing (a cancelled or failed copy) deletes its temporary file, so no partial file is left under
// the target's name and an older file there stays untouched.

#include <windows.h>

#include <string>

namespace tarn {

class TPartialFile {
public:
    // target: the plain full path (used in messages); raises an Exception when the file cannot be created.
    explicit TPartialFile(const std::wstring& target);
    ~TPartialFile();
    TPartialFile(const TPartialFile&) = delete;
    TPartialFile& operator=(const TPartialFile&) = delete;

    void Write(const char* data, std::size_t size);
    // Dates the file (last-write time, UTC), closes it and puts it in place of the target.
    void Commit(const FILETIME& lastWrite);

private:
    std::wstring target_;
    std::wstring temporary_;  // long form
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Sets the last-write time (UTC) of an existing file.
void SetFileLastWrite(const std::wstring& path, const FILETIME& lastWrite);

}  // namespace tarn
