// One side's ends of the three kernel-server pipes: the pipe handles and the run-time descriptors
// this side reads and writes through.
#pragma once

#include <windows.h>

#include <cstdint>

namespace w64 {

// The base of every process-control client; only its destructor is virtual.
class PCntrl {
public:
    virtual ~PCntrl() = default;
};

class PCntrlEndPoint {
public:
    struct FDset {
        int32_t cmd;
        int32_t cmdResult;
        int32_t event;
    };

    // Creates the command, reply and event pipes; this side keeps the command write end, the reply
    // read end and the event read end, the out-arguments get the other three ends (descriptors
    // without text translation).
    bool openFDs(int32_t& srvCmdFD, int32_t& srvCmdResultFD, int32_t& srvEventFD);
    void closeFD(int32_t& fd);
    void closeFDs();
    // Reads exactly count bytes; count, or -1 on an error or the end of the pipe.
    int32_t readPipe(int32_t fd, void* address, int32_t count);

    HANDLE cmdPipeRdH = nullptr;
    HANDLE cmdPipeWrH = nullptr;
    HANDLE replyPipeRdH = nullptr;
    HANDLE evPipeWrH = nullptr;
    HANDLE evPipeRdH = nullptr;
    HANDLE replyPipeWrH = nullptr;
    int32_t cmdFD = -1;
    int32_t cmdResultFD = -1;
    int32_t eventFD = -1;
};

}  // namespace w64
