// The shared handles page: one 4096-byte page listing every data mapping of a shared-memory
// channel with its handle in the process that made it, the bytes written into it and its size.
#pragma once

#include <cstddef>
#include <cstdint>

struct FileMapHandleEntry {
    uint32_t mapHandle;  // valid in the process that added the entry
    uint32_t nWrit;      // bytes written into the mapping for the current message
    uint32_t size;       // size of the mapping in bytes
};

struct FileMapHandlesPage {
    static constexpr uint32_t maxEntriesValue = 339;

    uint32_t ownerPid;
    uint32_t peerPid;  // 0xFFFFFFFF until the peer attaches
    uint32_t reserved[2];
    int32_t nHandles;
    uint32_t maxEntries;
    FileMapHandleEntry entries[maxEntriesValue];
    uint32_t reserved2;
};
static_assert(sizeof(FileMapHandlesPage) == 4096);
static_assert(offsetof(FileMapHandlesPage, peerPid) == 4 && offsetof(FileMapHandlesPage, reserved) == 8);
static_assert(offsetof(FileMapHandlesPage, nHandles) == 16 && offsetof(FileMapHandlesPage, maxEntries) == 20);
static_assert(offsetof(FileMapHandlesPage, entries) == 24 && offsetof(FileMapHandlesPage, reserved2) == 4092);

// One side's view of the page; the page's memory belongs to whoever mapped it.
class FileMapHandles {
public:
    static constexpr uint32_t noPeer = 0xFFFFFFFFu;

    // As owner, initialises the page for this process; as peer, records this process as the peer
    // and leaves everything else as the owner wrote it.
    FileMapHandles(void* pageAddress, bool isOwner);
    ~FileMapHandles();
    FileMapHandles(const FileMapHandles&) = delete;
    FileMapHandles& operator=(const FileMapHandles&) = delete;

    // Publishes a mapping; answers its entry index, or -1 when the page is full.
    int addHandle(uint32_t mapHandle, uint32_t size);

    // The number of entries, bounded by what the page can hold whatever the peer wrote there.
    int validHandles() const;

    FileMapHandlesPage& page() const { return *pg; }

#ifdef _WIN32
    // Makes an unnamed page-file-backed 4096-byte mapping and maps it; answers the view and hands
    // back the mapping handle (null on failure).
    static void* createPage(void** mapHandle);
#endif

private:
    FileMapHandlesPage* pg;
};
