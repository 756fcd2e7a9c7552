// The other process of the shared-memory stream tests: attaches to the handles page it inherited,
// then for each message size on its command line waits for the command event, reads the message,
// checks it, answers it with every byte plus one and sets the completion event.
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "FileMapHandles.h"
#include "ShMemPattern.h"
#include "WMCShMemStream.h"

int main(int argc, char** argv) {
    if (argc < 4) return 10;
    auto handleArg = [&](int i) { return reinterpret_cast<HANDLE>(uintptr_t(std::strtoull(argv[i], nullptr, 10))); };
    HANDLE pageMap = handleArg(1), command = handleArg(2), done = handleArg(3);
    void* view = MapViewOfFile(pageMap, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) return 11;
    FileMapHandles handles(view, false);
    int rc = 0;
    {
        WMCShMemStream stream(handles);
        SetEvent(done);  // attached
        for (int i = 4; i < argc; ++i) {
            int size = std::atoi(argv[i]);
            if (WaitForSingleObject(command, 120000) != WAIT_OBJECT_0) return 12;
            std::vector<uint8_t> msg(size_t(size), 0);
            if (!stream.readAll(msg.data(), size)) rc = 13;
            stream.flush();
            if (msg != shMemPattern(size_t(size))) rc = 14;
            for (auto& b : msg) ++b;
            if (!stream.writeAll(msg.data(), size)) rc = 15;
            stream.flush();
            SetEvent(done);
        }
    }
    UnmapViewOfFile(view);
    return rc;
}
