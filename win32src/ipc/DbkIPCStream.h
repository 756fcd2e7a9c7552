// The byte stream every IPC transport of the debugger implements: sockets, shared memory, buffering.
#pragma once

#include <cstdint>

class DbkIPCStream {
public:
    virtual ~DbkIPCStream() = default;
    virtual bool close() = 0;
    // Bytes read (1..n), or 0 / negative on end of stream or failure.
    virtual int read(void* buffer, int n) = 0;
    // What is waiting, without waiting for more: bytes read (1..n), 0 when none wait, negative on
    // end of stream or failure, and for a stream that cannot read without waiting.
    virtual int readWaiting(void*, int) { return -1; }
    // True when exactly n bytes were read.
    virtual bool readAll(void* buffer, int n);
    // Bytes written, or 0 / negative on failure.
    virtual int write(const void* buffer, int n) = 0;
    // True when all n bytes were written.
    virtual bool writeAll(const void* buffer, int n);
    // Ends the message written so far.
    virtual bool flush() = 0;
    // Bytes of the current message not read yet, or -1 when the stream cannot tell (a socket).
    virtual int64_t bytesLeftToRead() const { return -1; }

    // Fixed-size register blocks: the XMM set (260 bytes), regs32 (176) and regs64 (676).
    bool readString260(void* buffer) { return readAll(buffer, 260); }
    bool writeString260(const void* buffer) { return writeAll(buffer, 260); }
    bool readBlock176(void* buffer) { return readAll(buffer, 176); }
    bool writeBlock176(const void* buffer) { return writeAll(buffer, 176); }
    bool readBlock(void* buffer) { return readAll(buffer, 676); }
    bool writeBlock(const void* buffer) { return writeAll(buffer, 676); }
};
