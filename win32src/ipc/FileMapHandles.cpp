// The handles page: initialisation by each side, publishing mappings, and making the page.
#include "FileMapHandles.h"

#include "DbkOs.h"
#include "DbkTrace.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Lists a channel's mappings in a page shared by two processes. The owner's constructor must run
// before the peer's, since it resets peerPid and the count. The count is then read from the page
// on each call and checked, as the other process can write it too. The page is not unmapped here.
FileMapHandles::FileMapHandles(void* pageAddress, bool isOwner) : pg(static_cast<FileMapHandlesPage*>(pageAddress)) {
    if (isOwner) {
        pg->ownerPid = os_pid();
        pg->peerPid = noPeer;
        pg->nHandles = 0;
        pg->maxEntries = FileMapHandlesPage::maxEntriesValue;
    } else {
        pg->peerPid = os_pid();
    }
}

FileMapHandles::~FileMapHandles() {
    if (dbkDebugEnabled) dbkOds("FileMapHandles::~FileMapHandles()");
}

int FileMapHandles::addHandle(uint32_t mapHandle, uint32_t size) {
    int n = pg->nHandles;
    if (dbkDebugEnabled) dbkOds("FileMapHandles::addHandle %p nHandles %d->%d", (void*)uintptr_t(mapHandle), n, n + 1);
    // The page's own bound counts, not the maximum the peer wrote into it.
    if (n < 0 || uint32_t(n) >= FileMapHandlesPage::maxEntriesValue || uint32_t(n) == pg->maxEntries) {
        dbkAssertFct("nHandles != maxEntries", __FILE__, __LINE__);
        return -1;
    }
    // The entry is filled in before the count is raised to include it.
    pg->entries[n].mapHandle = mapHandle;
    pg->entries[n].size = size;
    pg->nHandles = n + 1;
    return n;
}

int FileMapHandles::validHandles() const {
    int n = pg->nHandles;
    // A full page is valid, so 339 passes here although addHandle refuses to add at that count.
    if (n < 0 || uint32_t(n) > FileMapHandlesPage::maxEntriesValue) return -1;
    return n;
}

#ifdef _WIN32
void* FileMapHandles::createPage(void** mapHandle) {
    HANDLE h =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FileMapHandlesPage), nullptr);
    *mapHandle = h;
    if (!h) {
        dbkAssertFct("mapHandle", __FILE__, __LINE__);
        return nullptr;
    }
    // Length 0 maps the whole object. On success the caller owns both view and handle.
    void* view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) {
        CloseHandle(h);
        *mapHandle = nullptr;
        dbkAssertFct("mapHandle", __FILE__, __LINE__);
    }
    return view;
}
#endif
