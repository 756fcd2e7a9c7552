// The probe for a POSIX thread library inside a debuggee: the addresses its debugging interface
// exports and the constants it publishes, looked up in each new image until one has them all.
#pragma once

#include <cstdint>

class PE64File;

namespace w64 {

class W64Proc;

struct PThState {
    // Looks the library's symbols up in the image, stopping at the first one missing; with all of
    // them found the probe is enabled and the library is told that a debugger is present.
    void setup(W64Proc& proc, PE64File& image);

    // In export order: the debug flag, the initial thread, the manager thread, the handles
    // vector, the handle count, the restart, cancel and debug signals.
    uint64_t debugFlag = 0;
    uint64_t initialThread = 0;
    uint64_t managerThread = 0;
    uint64_t handles = 0;
    uint64_t handlesNum = 0;
    uint64_t sigRestart = 0;
    uint64_t sigCancel = 0;
    uint64_t sigDebug = 0;
    int32_t pidOffset = -1;
    int32_t sizeofHandle = 0;
    int32_t descrOffset = -1;
    int32_t threadsMax = 0;
    bool isEnabled = false;
};

}  // namespace w64
