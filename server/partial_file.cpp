#include "partial_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "errors.h"
#include "files.h"
#include "long_paths.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

namespace {

std::atomic<unsigned> gSerial{0};

// What is gathered before it is written, and the most one write to the file system takes: large enough that
// the cost per write hardly counts, small enough for many transfers at once. Larger writes were many times
// slower (writes of 2 MiB ran at a twentieth of the speed of writes of 256 KiB, with the same bytes).
constexpr std::size_t kGatherSize = std::size_t(256) << 10;

[[noreturn]] void Raise(const wchar_t* format, const std::wstring& path, DWORD code) {
    throw Exception(FormatText(format, {path, SysErrorMessage(code)}));
}

}  // namespace

TPartialFile::TPartialFile(const std::wstring& target) : target_(target) {
    // Unique per process and writer, so concurrent sessions putting the same file do not collide.
    temporary_ = ToLongPath(target + L".~" + IntToStr(GetCurrentProcessId()) + L"-" + IntToStr(++gSerial) + L".part");
    // A new file rather than one cut to nothing: closing a file that was cut makes some file systems write
    // out all its bytes first (0.2 s for 1 GiB). A leftover of an earlier process is replaced.
    handle_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
        handle_ =
            CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) Raise(res::CannotCreateFile, target_, GetLastError());
}

TPartialFile::~TPartialFile() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
        DeleteFileW(temporary_.c_str());
    }
}

void TPartialFile::Write(const char* data, std::size_t size) {
    if (gatheredSize_ + size > kGatherSize) Flush();
    if (size >= kGatherSize) {
        WriteThrough(data, size);
        return;
    }
    if (!gathered_) gathered_ = std::make_unique<char[]>(kGatherSize);
    std::memcpy(gathered_.get() + gatheredSize_, data, size);
    gatheredSize_ += size;
}

void TPartialFile::Flush() {
    std::size_t size = gatheredSize_;
    gatheredSize_ = 0;
    if (size) WriteThrough(gathered_.get(), size);
}

void TPartialFile::WriteThrough(const char* data, std::size_t size) {
    while (size > 0) {
        DWORD chunk = DWORD(std::min(size, kGatherSize)), written = 0;
        if (!WriteFile(handle_, data, chunk, &written, nullptr)) Raise(res::CannotWriteFile, target_, GetLastError());
        data += written;
        size -= written;
    }
}

void TPartialFile::Commit(const FILETIME& lastWrite) {
    Flush();
    if (!SetFileTime(handle_, nullptr, nullptr, &lastWrite)) Raise(res::CannotWriteFile, target_, GetLastError());
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) {
        DWORD code = GetLastError();
        DeleteFileW(temporary_.c_str());
        Raise(res::CannotWriteFile, target_, code);
    }
    if (!MoveFileExW(temporary_.c_str(), ToLongPath(target_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DWORD code = GetLastError();
        DeleteFileW(temporary_.c_str());
        Raise(res::CannotCreateFile, target_, code);
    }
}

void SetFileLastWrite(const std::wstring& path, const FILETIME& lastWrite) {
    HANDLE h = CreateFileW(ToLongPath(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) Raise(res::CannotOpenFile, path, GetLastError());
    BOOL ok = SetFileTime(h, nullptr, nullptr, &lastWrite);
    DWORD code = GetLastError();
    CloseHandle(h);
    if (!ok) Raise(res::CannotWriteFile, path, code);
}

}  // namespace tarn
