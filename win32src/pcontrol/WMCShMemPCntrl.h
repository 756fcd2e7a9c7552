// The process-control client over shared memory: starts the process-control server with -shmem,
// synchronises with it, sends INIT, then passes the turn with a command and a completion event.
#pragma once

#include <cstdint>

#include "FileMapHandles.h"
#include "WMCPCntrl.h"

class WMCShMemPCntrl : public WMCPCntrl {
public:
    // The server program's name, looked for beside this library's own file.
    static constexpr const char* serverProgram = "rellisten26.exe";
    static constexpr uint32_t syncWord = 123456789;

    explicit WMCShMemPCntrl(void* sessionWindow);
    ~WMCShMemPCntrl() override;

    // Sets the command event and waits for the completion event or the server's end.
    bool flush() override;

    void* cmdEvent = nullptr;
    void* doneEvent = nullptr;
    void* sessionWindow = nullptr;
    void* pageMapping = nullptr;
    void* page = nullptr;
    FileMapHandles* handlesPage = nullptr;
    void* serverProcess;  // INVALID_HANDLE_VALUE when none
    uint32_t serverPid = 0;
};
