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

// The most one write to the file system takes: large enough that the cost per write hardly counts. Larger
// writes were many times slower (writes of 2 MiB ran at a twentieth of the speed of writes of 256 KiB, with
// the same bytes).
constexpr std::size_t kWriteSize = std::size_t(256) << 10;
// What is gathered before it goes to the writing thread: a few writes, so that handing it over costs little
// beside them, and a whole piece of a framed transfer, so that its frames are received straight into it.
constexpr std::size_t kBufferSize = std::size_t(4) << 20;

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
    if (writer_.joinable()) {
        AcquireSRWLockExclusive(&lock_);
        abandoned_ = ending_ = true;  // what is not written yet goes with the file
        WakeAllConditionVariable(&changed_);
        ReleaseSRWLockExclusive(&lock_);
        writer_.join();
    }
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
        DeleteFileW(temporary_.c_str());
    }
}

void TPartialFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        std::span<char> room = Room();
        std::size_t take = std::min(size, room.size());
        std::memcpy(room.data(), data, take);
        Filled(take);
        data += take;
        size -= take;
    }
}

std::span<char> TPartialFile::Room() {
    if (!buffers_[filling_]) buffers_[filling_] = std::make_unique<char[]>(kBufferSize);
    return {buffers_[filling_].get() + sizes_[filling_], kBufferSize - sizes_[filling_]};
}

void TPartialFile::Filled(std::size_t size) {
    sizes_[filling_] += size;
    if (sizes_[filling_] == kBufferSize) HandOver();
}

void TPartialFile::HandOver() {
    if (!writer_.joinable()) writer_ = std::thread([this] { WriteBuffers(); });
    AcquireSRWLockExclusive(&lock_);
    ++full_;
    WakeAllConditionVariable(&changed_);
    while (full_ == kBuffers) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    DWORD error = error_;
    ReleaseSRWLockExclusive(&lock_);
    filling_ = (filling_ + 1) % kBuffers;
    sizes_[filling_] = 0;
    if (error != ERROR_SUCCESS) Raise(res::CannotWriteFile, target_, error);
}

void TPartialFile::WriteBuffers() {
    AcquireSRWLockExclusive(&lock_);
    for (;;) {
        while (full_ == 0 && !ending_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        if (full_ == 0) break;
        const char* data = buffers_[writing_].get();
        std::size_t size = sizes_[writing_];
        bool skip = error_ != ERROR_SUCCESS || abandoned_;
        ReleaseSRWLockExclusive(&lock_);
        DWORD error = ERROR_SUCCESS;
        while (!skip && size > 0) {
            DWORD chunk = DWORD(std::min(size, kWriteSize)), written = 0;
            if (!WriteFile(handle_, data, chunk, &written, nullptr)) {
                error = GetLastError();
                break;
            }
            data += written;
            size -= written;
        }
        AcquireSRWLockExclusive(&lock_);
        if (error_ == ERROR_SUCCESS) error_ = error;
        writing_ = (writing_ + 1) % kBuffers;
        --full_;
        WakeAllConditionVariable(&changed_);
    }
    ReleaseSRWLockExclusive(&lock_);
}

void TPartialFile::Finish() {
    if (!writer_.joinable()) {
        // A file that fits one buffer is written here: a thread would cost more than it saves.
        std::size_t size = sizes_[filling_];
        sizes_[filling_] = 0;
        if (size) WriteThrough(buffers_[filling_].get(), size);
        return;
    }
    AcquireSRWLockExclusive(&lock_);
    if (sizes_[filling_]) ++full_;
    ending_ = true;
    WakeAllConditionVariable(&changed_);
    ReleaseSRWLockExclusive(&lock_);
    writer_.join();
    sizes_[filling_] = 0;
    if (error_ != ERROR_SUCCESS) Raise(res::CannotWriteFile, target_, error_);
}

void TPartialFile::WriteThrough(const char* data, std::size_t size) {
    while (size > 0) {
        DWORD chunk = DWORD(std::min(size, kWriteSize)), written = 0;
        if (!WriteFile(handle_, data, chunk, &written, nullptr)) Raise(res::CannotWriteFile, target_, GetLastError());
        data += written;
        size -= written;
    }
}

void TPartialFile::Commit(const FILETIME& lastWrite) {
    Finish();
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
