// The buffered stream: small transfers go through the buffers, transfers of 64 KB or more bypass them.
#include "DbkBufferedIPCStream.h"

#include <algorithm>
#include <cstring>

#include "DbkTrace.h"

DbkBufferedIPCStream::DbkBufferedIPCStream(DbkIPCStream* underlying) : stream(underlying) {}

DbkBufferedIPCStream::~DbkBufferedIPCStream() { delete stream; }

bool DbkBufferedIPCStream::close() {
    flushWriteBuffer();
    return stream->close();
}

void DbkBufferedIPCStream::startReading() {
    // Whatever was written must reach the peer before we wait for its answer.
    if (mode != reading) flushWriteBuffer();
    mode = reading;
}

int DbkBufferedIPCStream::copyOut(uint8_t* to, int n) {
    int k = std::min(rBuf.end - rBuf.cur, n);
    if (k <= 0) return 0;
    std::memcpy(to, rBuf.data + rBuf.cur, size_t(k));
    rBuf.cur += k;
    return k;
}

void DbkBufferedIPCStream::fill() {
    dbkAssert(rBuf.end == rBuf.cur);
    rBuf.cur = rBuf.end = 0;
    int rc = stream->read(rBuf.data, bufferSize);
    if (rc < 0) {
        if (dbkDebugEnabled) dbkOds("DbkBufferedIPCStream::ReadBuffer::fill - zero read");
        return;
    }
    rBuf.end = rc;
}

int DbkBufferedIPCStream::takeWaiting() {
    if (rBuf.end > rBuf.cur) return rBuf.end - rBuf.cur;
    startReading();
    rBuf.cur = rBuf.end = 0;
    int rc = stream->readWaiting(rBuf.data, bufferSize);
    if (rc > 0) rBuf.end = rc;
    return rc;
}

bool DbkBufferedIPCStream::readAll(void* buffer, int n) {
    if (n <= 0) return n == 0;
    startReading();
    auto* to = static_cast<uint8_t*>(buffer);
    int got = copyOut(to, n);
    if (got < n && n - got < bufferSize) {
        fill();
        got += copyOut(to + got, n - got);
    }
    if (got == n) return true;
    return stream->readAll(to + got, n - got);
}

int DbkBufferedIPCStream::read(void* buffer, int n) {
    if (n <= 0) return 0;
    startReading();
    auto* to = static_cast<uint8_t*>(buffer);
    int got = copyOut(to, n);
    if (got < n && n - got < bufferSize) {
        fill();
        got += copyOut(to + got, n - got);
    }
    if (got < n) {
        int rc = stream->read(to + got, n - got);
        if (rc > 0) got += rc;
    }
    return got;
}

int DbkBufferedIPCStream::copyIn(const uint8_t* from, int n) {
    int k = std::min(bufferSize - wBuf.cur, n);
    if (k <= 0) return 0;
    std::memcpy(wBuf.data + wBuf.cur, from, size_t(k));
    wBuf.cur += k;
    return k;
}

bool DbkBufferedIPCStream::writeAll(const void* buffer, int n) {
    mode = writing;
    if (wBuf.failed) return false;
    if (n <= 0) return n == 0;
    auto* from = static_cast<const uint8_t*>(buffer);
    int put = copyIn(from, n);
    if (put < n && n - put < bufferSize) {
        if (!flushWriteBuffer()) return false;
        put += copyIn(from + put, n - put);
    }
    if (put == n) return true;
    // A large transfer: what the buffer holds goes out first, then the rest unbuffered.
    if (!flushWriteBuffer()) return false;
    return stream->writeAll(from + put, n - put);
}

int DbkBufferedIPCStream::write(const void* buffer, int n) {
    mode = writing;
    if (wBuf.failed) return -1;
    if (n <= 0) return 0;
    auto* from = static_cast<const uint8_t*>(buffer);
    int put = copyIn(from, n);
    if (put < n && n - put < bufferSize) {
        if (!flushWriteBuffer()) return put;
        put += copyIn(from + put, n - put);
    }
    if (put < n) {
        if (!flushWriteBuffer()) return put;
        int rc = stream->write(from + put, n - put);
        if (rc > 0) put += rc;
    }
    return put;
}

bool DbkBufferedIPCStream::flushWriteBuffer() {
    if (dbkDebugEnabled) dbkOds("wBuf %s dumpBuf size %d ", "flush", wBuf.cur);
    if (wBuf.cur > 0 && !wBuf.failed) {
        int n = wBuf.cur;
        wBuf.cur = 0;
        // A failed send leaves the peer with a torn message; nothing written later can be trusted.
        if (!stream->writeAll(wBuf.data, n)) wBuf.failed = true;
    }
    return !wBuf.failed;
}

bool DbkBufferedIPCStream::flush() {
    bool ok = flushWriteBuffer();
    return stream->flush() && ok;
}

bool DbkBufferedIPCStream::discardWritten() {
    if (wBuf.failed) return false;
    wBuf.cur = 0;
    return true;
}

int DbkBufferedIPCStream::nRBuffered() { return rBuf.end - rBuf.cur; }

int DbkBufferedIPCStream::nWBuffered() { return wBuf.cur; }

void DbkBufferedIPCStream::dumpBuf(const char* label) {
    if (!dbkDebugEnabled) return;
    int left = rBuf.end - rBuf.cur;
    dbkOds("rBuf %s dumpBuf size %d left %d", label, rBuf.end, left);
    for (int i = 0; i + 4 <= left; i += 4) {
        uint32_t w;
        std::memcpy(&w, rBuf.data + rBuf.cur + i, 4);
        dbkOds("[%d] 0x%x", i / 4, w);
    }
}
