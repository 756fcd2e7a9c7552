// The synchronisation window's procedure: where debug events, handler advances and window-message
// records of hooked debuggees enter the session's own thread. Kernel messages that arrive during an
// API call or while another is handled wait in a queue and run, in arrival order, after the next
// kernel message is done.
#pragma once

#include <cstdint>

namespace kvn {

class NatSession;
class W32Proc;
struct DbgEvent;
struct NatBackEnd;

constexpr uint32_t kNatWmCopyData = 74;
constexpr uint32_t DBK_EV_ADVANCE_MESSAGE = 1815;
constexpr uint32_t DBK_EV_CHECK_QUEUE = 1820;
constexpr uint32_t DBK_EV_EVENT_NOTIFY = 1821;
constexpr uint32_t DBK_EV_XENO_PROC_START = 1826;
constexpr uint32_t kNatAbortedResult = 0xE000001Au;

// The record a window-message hook in a debuggee sends, all 32-bit words.
struct NatHookRecord {
    uint32_t pid, tid, hWnd, isSent, msgNum, wParam, lParam;
};
static_assert(sizeof(NatHookRecord) == 28);

// The copy-data record that comes with WM_COPYDATA (the platform's layout).
struct NatCopyData {
    uintptr_t dwData;
    uint32_t cbData;
    void* lpData;
};

intptr_t synchWndProc(NatSession& session, void* hwnd, uint32_t msgNum, uintptr_t wParam, intptr_t lParam);

// A handler's advance of itself: the record (made with new, advance fields filled) is posted to the
// window, which dispatches and frees it. Answers whether the post went out (the record is freed
// when it did not).
bool postAdvance(NatSession& session, DbgEvent* record);

// What message 1826 runs: the virtualisation notification's start (tests put their own).
using NatXenoProcStartFn = void (*)(NatSession& session, uint32_t osPid);
extern NatXenoProcStartFn natXenoProcStart;

// Fills the back end's window hook with the procedure.
void fillWindowHooks(NatBackEnd& b);

}  // namespace kvn
