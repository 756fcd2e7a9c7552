// The shared-memory stream: the writer fills mappings in order, adding one when it runs out of
// room; the reader synchronises with the page and reads each mapping's written bytes in order.
#include "WMCShMemStream.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "DbkOs.h"
#include "DbkTrace.h"

namespace {

HANDLE asHandle(uint32_t h) { return reinterpret_cast<HANDLE>(uintptr_t(h)); }
uint32_t asWord(HANDLE h) { return uint32_t(reinterpret_cast<uintptr_t>(h)); }

}  // namespace

WMCShMemStream::WMCShMemStream(FileMapHandles& handlesPage) : handles(handlesPage) {}

WMCShMemStream::~WMCShMemStream() {
    if (dbkDebugEnabled) dbkOds("WMCShMemStream::~WMCShMemStream() %d mappings", int(mappings.size()));
    for (Mapping& m : mappings) {
        UnmapViewOfFile(m.view);
        CloseHandle(m.mapHandle);
    }
}

void WMCShMemStream::resetStream() {
    if (mappings.empty()) return;
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("resetStream: %d mappings", int(mappings.size()));
    for (Mapping& m : mappings) {
        m.readPos = 0;
        entryOf(m).nWrit = 0;
    }
    curr = 0;
}

bool WMCShMemStream::addNewMapping(uint32_t size) {
    HANDLE mapHandle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, nullptr);
    if (!mapHandle) {
        dbkAssertFct("mapHandle", __FILE__, __LINE__);
        return false;
    }
    void* viewBase = MapViewOfFile(mapHandle, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!viewBase) {
        CloseHandle(mapHandle);
        dbkAssertFct("viewBase", __FILE__, __LINE__);
        return false;
    }
    // A mapping the page cannot list would never reach the peer: the message would be lost.
    int index = handles.addHandle(asWord(mapHandle), size);
    if (index < 0) {
        UnmapViewOfFile(viewBase);
        CloseHandle(mapHandle);
        return false;
    }
    mappings.push_back({uint32_t(index), mapHandle, static_cast<uint8_t*>(viewBase), 0, size});
    if (dbkDebugEnabled) dbkOds("WMCShMemStream::addNewMapping %p nMappings %d", viewBase, int(mappings.size()));
    curr = int(mappings.size()) - 1;
    return true;
}

bool WMCShMemStream::extendWriteSpace(uint32_t wanted) {
    if (curr + 1 < int(mappings.size())) {
        if (dbkDebugEnabled) dbkOds("extendWriteSpace ix %d->%d nMap %d", curr, curr + 1, int(mappings.size()));
        ++curr;
        uint32_t size = entryOf(mappings[size_t(curr)]).size;
        if (size < wanted && dbkDebugEnabled)
            dbkOds("extendWriteSpace, shortWrite  entry->size %u < size %d", size, int(wanted));
        return true;
    }
    uint32_t size =
        wanted <= firstMappingSize ? firstMappingSize : (wanted + mappingGrain - 1) / mappingGrain * mappingGrain;
    return addNewMapping(size);
}

int WMCShMemStream::write(const void* buffer, int n) {
    if (n <= 0) return 0;
    auto* from = static_cast<const uint8_t*>(buffer);
    int placed = 0;
    while (placed < n) {
        if (mode != writing) {
            mode = writing;
            resetStream();
        }
        uint32_t wanted = uint32_t(n - placed);
        int64_t nLeft = 0;
        if (curr >= 0) {
            const Mapping& m = mappings[size_t(curr)];
            const FileMapHandleEntry& e = entryOf(m);
            nLeft = int64_t(std::min(e.size, m.viewSize)) - int64_t(e.nWrit);
        }
        if (nLeft <= 0) {
            if (!extendWriteSpace(wanted)) return -1;
            const Mapping& m = mappings[size_t(curr)];
            const FileMapHandleEntry& e = entryOf(m);
            nLeft = int64_t(std::min(e.size, m.viewSize)) - int64_t(e.nWrit);
        }
        if (nLeft < 0) {
            dbkAssertFct("nLeft >=0", __FILE__, __LINE__);
            return -1;
        }
        int chunk = int(std::min<int64_t>(nLeft, wanted));
        if (chunk <= 0) return -1;
        Mapping& m = mappings[size_t(curr)];
        FileMapHandleEntry& e = entryOf(m);
        std::memcpy(m.view + e.nWrit, from + placed, size_t(chunk));
        e.nWrit += uint32_t(chunk);
        placed += chunk;
    }
    return n;
}

int64_t WMCShMemStream::bytesLeftToRead() const {
    if (mode != reading) return -1;
    int64_t left = 0;
    for (int i = std::max(curr, 0); i < int(mappings.size()); ++i) {
        const Mapping& m = mappings[size_t(i)];
        int64_t n = std::min<int64_t>(entryOf(m).nWrit, m.viewSize);
        if (i == curr) n -= m.readPos;
        if (n > 0) left += n;
    }
    return left;
}

bool WMCShMemStream::syncMappings() {
    int nEntries = handles.validHandles();
    if (dbkDebugEnabled) dbkOds("syncMappings() nMappings %d nEntries %d", int(mappings.size()), nEntries);
    if (nEntries < int(mappings.size())) {
        dbkAssertFct("nMappings <= handlesPage.nHandles", __FILE__, __LINE__);
        return false;
    }
    for (Mapping& m : mappings) m.readPos = 0;
    curr = -1;
    if (nEntries == int(mappings.size())) return true;

    const FileMapHandlesPage& page = handles.page();
    DWORD pid = page.ownerPid != os_pid() ? page.ownerPid : page.peerPid;
    HANDLE peer = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
    if (!peer) {
        dbkAssertFct("!\"syncMappings(): DuplicateHandle\"", __FILE__, __LINE__);
        return false;
    }
    bool ok = true;
    for (int i = int(mappings.size()); i < nEntries && ok; ++i) {
        const FileMapHandleEntry& e = page.entries[i];
        HANDLE h = nullptr;
        if (!DuplicateHandle(peer, asHandle(e.mapHandle), GetCurrentProcess(), &h, FILE_MAP_ALL_ACCESS, FALSE, 0)) {
            dbkAssertFct("!\"syncMappings(): DuplicateHandle\"", __FILE__, __LINE__);
            ok = false;
            break;
        }
        void* view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0);
        MEMORY_BASIC_INFORMATION info;
        if (!view || VirtualQuery(view, &info, sizeof info) != sizeof info) {
            if (view) UnmapViewOfFile(view);
            CloseHandle(h);
            dbkAssertFct("!\"syncMappings(): MapViewOfFile\"", __FILE__, __LINE__);
            ok = false;
            break;
        }
        uint32_t viewSize = uint32_t(std::min<SIZE_T>(info.RegionSize, 0xFFFFFFFFu));
        mappings.push_back({uint32_t(i), h, static_cast<uint8_t*>(view), 0, viewSize});
        if (dbkDebugEnabled) dbkOds("syncMappings() new mapping %p ix %d nWrit %u size %u", view, i, e.nWrit, e.size);
    }
    CloseHandle(peer);
    return ok;
}

int WMCShMemStream::read(void* buffer, int n) {
    if (n <= 0) return 0;
    auto* to = static_cast<uint8_t*>(buffer);
    int got = 0;
    while (got < n) {
        if (mode != reading) {
            mode = reading;
            if (!syncMappings()) return -1;
        }
        int64_t nLeft = 0;
        if (curr >= 0) nLeft = int64_t(entryOf(mappings[size_t(curr)]).nWrit) - mappings[size_t(curr)].readPos;
        if (nLeft <= 0) {
            if (dbkDebugEnabled)
                dbkOds("WMCShMemStream::extendReadSpace currMap %p(ix %d) %d",
                       curr >= 0 ? (void*)mappings[size_t(curr)].view : nullptr, curr, int(nLeft));
            if (curr + 1 >= int(mappings.size())) return -1;
            ++curr;
            nLeft = entryOf(mappings[size_t(curr)]).nWrit;
        }
        const Mapping& m = mappings[size_t(curr)];
        // The peer's count must lie inside what this process mapped.
        uint32_t nWrit = entryOf(m).nWrit;
        if (nLeft < 0 || nWrit > m.viewSize) {
            dbkAssertFct("nLeft >=0", __FILE__, __LINE__);
            return -1;
        }
        int chunk = int(std::min<int64_t>(std::min<int64_t>(nLeft, int64_t(nWrit) - m.readPos), n - got));
        if (chunk <= 0) return -1;
        std::memcpy(to + got, m.view + m.readPos, size_t(chunk));
        mappings[size_t(curr)].readPos += uint32_t(chunk);
        got += chunk;
    }
    return n;
}
