#include "ExactIo.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace w64 {

namespace {

// One system call moves at most this much; larger counts loop.
constexpr int64_t kChunk = 1 << 30;

long rawRead(int32_t fd, void* p, int64_t n) {
#ifdef _WIN32
    return _read(fd, p, unsigned(n));
#else
    return long(::read(fd, p, size_t(n)));
#endif
}

long rawWrite(int32_t fd, const void* p, int64_t n) {
#ifdef _WIN32
    return _write(fd, p, unsigned(n));
#else
    return long(::write(fd, p, size_t(n)));
#endif
}

}  // namespace

int64_t readn(int32_t fd, void* buffer, int64_t n) {
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < n) {
        int64_t want = n - done < kChunk ? n - done : kChunk;
        long got = rawRead(fd, p + done, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t writen(int32_t fd, const void* data, int64_t n) {
    const auto* p = static_cast<const char*>(data);
    int64_t done = 0;
    while (done < n) {
        int64_t want = n - done < kChunk ? n - done : kChunk;
        long put = rawWrite(fd, p + done, want);
        if (put < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += put;
    }
    return n;
}

}  // namespace w64
