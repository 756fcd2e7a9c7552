// A stream between two processes of one machine through shared file mappings that grow on demand
// and are published in the handles page; each side maps the other's mappings when it reads.
#pragma once

#include <cstdint>
#include <vector>

#include "DbkIPCStream.h"
#include "FileMapHandles.h"

class WMCShMemStream : public DbkIPCStream {
public:
    static constexpr uint32_t firstMappingSize = 65536;
    static constexpr uint32_t mappingGrain = 4096;

    explicit WMCShMemStream(FileMapHandles& handlesPage);
    ~WMCShMemStream() override;
    WMCShMemStream(const WMCShMemStream&) = delete;
    WMCShMemStream& operator=(const WMCShMemStream&) = delete;

    bool close() override { return true; }
    int read(void* buffer, int n) override;
    bool readAll(void* buffer, int n) override { return read(buffer, n) == n; }
    int write(const void* buffer, int n) override;
    bool writeAll(const void* buffer, int n) override { return write(buffer, n) == n; }
    // Ends the message: the next write starts a new one, the next read takes over the peer's mappings.
    bool flush() override {
        mode = none;
        return true;
    }

    // Known once the message's first byte was read.
    int64_t bytesLeftToRead() const override;

    int mappingCount() const { return int(mappings.size()); }

private:
    enum Mode { none = 0, reading = 1, writing = 2 };

    struct Mapping {
        uint32_t handleIndex;  // the entry's index in the handles page
        void* mapHandle;
        uint8_t* view;
        uint32_t readPos;
        uint32_t viewSize;  // what this process really mapped, whatever the page claims
    };

    void resetStream();
    bool extendWriteSpace(uint32_t wanted);
    bool addNewMapping(uint32_t size);
    bool syncMappings();
    FileMapHandleEntry& entryOf(const Mapping& m) const { return handles.page().entries[m.handleIndex]; }

    Mode mode = none;
    std::vector<Mapping> mappings;
    int curr = -1;  // index of the current mapping, -1 for none
    FileMapHandles& handles;
};
