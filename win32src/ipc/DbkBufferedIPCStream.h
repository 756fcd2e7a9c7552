// A stream that puts a 64 KB read buffer and a 64 KB write buffer in front of another stream.
#pragma once

#include <cstdint>

#include "DbkIPCStream.h"

class DbkBufferedIPCStream : public DbkIPCStream {
public:
    static constexpr int bufferSize = 65536;

    // Takes ownership of the underlying stream.
    explicit DbkBufferedIPCStream(DbkIPCStream* underlying);
    ~DbkBufferedIPCStream() override;
    DbkBufferedIPCStream(const DbkBufferedIPCStream&) = delete;
    DbkBufferedIPCStream& operator=(const DbkBufferedIPCStream&) = delete;

    bool close() override;
    int read(void* buffer, int n) override;
    bool readAll(void* buffer, int n) override;
    int write(const void* buffer, int n) override;
    bool writeAll(const void* buffer, int n) override;
    bool flush() override;

    // Takes what the underlying stream has waiting into the read buffer, without waiting for more
    // (only when the buffer is empty): the bytes buffered, 0 when none wait, negative when the
    // stream has ended or failed.
    int takeWaiting();
    // Drops what the write buffer holds, unsent; false when a send has failed.
    bool discardWritten();
    // Bytes received into the read buffer and not yet consumed.
    virtual int nRBuffered();
    // Bytes written into the write buffer and not yet sent.
    virtual int nWBuffered();
    // Traces the read buffer's unconsumed contents.
    virtual void dumpBuf(const char* label);

    DbkIPCStream* getStream() const { return stream; }

private:
    enum Mode { none = 0, reading = 1, writing = 2 };

    struct ReadBuffer {
        uint8_t data[bufferSize];
        int cur = 0;
        int end = 0;
    };
    struct WriteBuffer {
        uint8_t data[bufferSize];
        int cur = 0;
        bool failed = false;
    };

    void startReading();
    int copyOut(uint8_t* to, int n);
    void fill();
    int copyIn(const uint8_t* from, int n);
    bool flushWriteBuffer();

    Mode mode = none;
    ReadBuffer rBuf;
    WriteBuffer wBuf;
    DbkIPCStream* stream;
};
