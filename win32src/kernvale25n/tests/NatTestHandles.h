// Log files as the tests hold and hand them over: a file another program holds open for itself,
// and a client's log handle.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#endif

// Holds a file as another program would: opened without sharing (locked on POSIX hosts).
class NatHeldFile {
public:
    explicit NatHeldFile(const std::string& path) {
#ifdef _WIN32
        h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        ok = h != INVALID_HANDLE_VALUE;
#else
        fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
        ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
#endif
    }
    ~NatHeldFile() {
#ifdef _WIN32
        if (ok) CloseHandle(h);
#else
        if (fd >= 0) close(fd);
#endif
    }
    bool ok = false;

private:
#ifdef _WIN32
    HANDLE h = INVALID_HANDLE_VALUE;
#else
    int fd = -1;
#endif
};

// A client's log file as a handle the kernel writes into; closed by the test.
class NatClientLog {
public:
    explicit NatClientLog(const std::string& path) {
#ifdef _WIN32
        h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE) h = nullptr;
#else
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        h = fd >= 0 ? reinterpret_cast<void*>(intptr_t(fd) + 1) : nullptr;
#endif
    }
    ~NatClientLog() {
        if (!h) return;
#ifdef _WIN32
        CloseHandle(h);
#else
        close(int(reinterpret_cast<intptr_t>(h) - 1));
#endif
    }
    void* handle() const { return h; }

private:
    void* h = nullptr;
};
