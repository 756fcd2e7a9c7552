// The two window-message hook procedures this library exports. The system loads the library into
// every process with GUI threads on the desktop and calls them there: each message of a hooked
// thread goes to the debugging session's synchronisation window as a 28-byte record with
// WM_COPYDATA, and on to the desktop's other hooks.
#pragma once

#include <cstdint>

#include "NatDynaApi.h"
#include "SynchWndProc.h"

// WH_CALLWNDPROC: lParam points to the system's record of a message sent to a window.
extern "C" intptr_t NAT_WINAPI SENTHOOKPROC(int32_t code, uintptr_t wParam, intptr_t lParam);
// WH_GETMESSAGE: lParam points to the system's record of a message taken from a queue.
extern "C" intptr_t NAT_WINAPI POSTEDHOOKPROC(int32_t code, uintptr_t wParam, intptr_t lParam);

namespace kvn {

// The system's records the procedures read (CWPSTRUCT and MSG), at the width of this build.
struct NatCwpRecord {
    intptr_t lParam;
    uintptr_t wParam;
    uint32_t message;
    void* hwnd;
};
struct NatQueuedMsg {
    void* hwnd;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;
    int32_t x, y;
};

// The hook procedures' state in the process that runs them, not shared between processes: the
// session's window once found, whether the session still wants this process's messages, and
// the one record with its copy-data record.
struct WMHookModuleState {
    void* synchWnd = nullptr;
    uint32_t forwardEnabled = 1;
    NatHookRecord record{};
    NatCopyData copyData{};
};
WMHookModuleState& wmHookModuleState();

// How long a hooked thread waits for the session to take a record.
constexpr uint32_t kWMHookSendTimeoutMs = 500;

}  // namespace kvn
