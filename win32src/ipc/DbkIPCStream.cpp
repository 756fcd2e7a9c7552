// The stream base's whole-transfer operations, built on the transport's partial read and write.
#include "DbkIPCStream.h"

bool DbkIPCStream::readAll(void* buffer, int n) {
    auto* p = static_cast<char*>(buffer);
    int got = 0;
    while (got < n) {
        int rc = read(p + got, n - got);
        if (rc <= 0) break;
        got += rc;
    }
    return got == n;
}

bool DbkIPCStream::writeAll(const void* buffer, int n) {
    auto* p = static_cast<const char*>(buffer);
    int put = 0;
    while (put < n) {
        int rc = write(p + put, n - put);
        if (rc <= 0) break;
        put += rc;
    }
    return put == n;
}
