#ifdef _WIN32

#include <windows.h>

#include "BackEndHooks.h"
#include "DbkAssert.h"
#include "DbkEventSyncHandler.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "NatSession.h"

namespace {

constexpr const char* kNatSyncClass = "QRMDBKSYNCHWND-NAT";

LRESULT CALLBACK natSyncWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    kvn::NatSession* session = kvn::NatSession::current();
    bool kernelMsg = msg == WM_COPYDATA || (msg >= kvn::kNatFirstKernelMsg && msg <= kvn::kNatLastKernelMsg);
    if (!session || !kernelMsg) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return LRESULT(kvn::backEnd().windowProc(*session, hwnd, msg, wParam, lParam));
}

}  // namespace

namespace kvn {

DbkMsgSyncHandler::DbkMsgSyncHandler(NatSession& s)
    : DbkEventSyncHandler(s), timer(CreateWaitableTimerA(nullptr, TRUE, nullptr)) {}

DbkMsgSyncHandler::~DbkMsgSyncHandler() {
    if (timer) ::CloseHandle(timer);
    if (hwnd) DestroyWindow(static_cast<HWND>(hwnd));
}

bool DbkMsgSyncHandler::init() {
    HINSTANCE module = static_cast<HINSTANCE>(os_dllbase());
    WNDCLASSA known{};
    if (GetClassInfoA(module, kNatSyncClass, &known)) {
        if (known.lpfnWndProc != natSyncWndProc)
            dbkAssertFct("dbk synchwnd class incorrectly registered", __FILE__, __LINE__);
    } else {
        WNDCLASSA wc{};
        wc.lpfnWndProc = natSyncWndProc;
        wc.hInstance = module;
        wc.lpszClassName = kNatSyncClass;
        if (!RegisterClassA(&wc)) {
            dbkAssertFct("RegisterClass failed", __FILE__, __LINE__);
            return false;
        }
    }
    // Under wine a desktop that is still starting (a busy machine) refuses every window, message-only
    // ones too, for a moment: the window is asked for again for a few seconds before that counts as
    // a failure.
    HWND w = nullptr;
    for (int attempt = 0; !w && attempt < 40; ++attempt) {
        if (attempt > 0) Sleep(250);
        w = CreateWindowExA(0, kNatSyncClass, "DBK", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, nullptr, nullptr, module, nullptr);
        if (w) break;
        // Without a desktop no pop-up can be made; the window is never shown, and a message-only
        // window queues the kernel messages alike.
        if (dbkDebugEnabled) dbkOds("pop-up window failed (%lu), using a message-only window", GetLastError());
        w = CreateWindowExA(0, kNatSyncClass, "DBK", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
        if (!w && dbkDebugEnabled) dbkOds("message-only window failed (%lu)", GetLastError());
    }
    if (!w) {
        dbkAssertFct("CreateWindow for dbkSynchWnd failed", __FILE__, __LINE__);
        return false;
    }
    hwnd = w;
    return timer != nullptr;
}

bool DbkMsgSyncHandler::onWindowThread() const {
    return hwnd && GetWindowThreadProcessId(static_cast<HWND>(hwnd), nullptr) == GetCurrentThreadId();
}

bool DbkMsgSyncHandler::processEvents() {
    if (!onWindowThread()) return false;
    MSG msg;
    while (PeekMessageA(&msg, static_cast<HWND>(hwnd), kNatFirstKernelMsg, kNatLastKernelMsg, PM_REMOVE)) {
        if (msg.message == WM_QUIT) break;
        DispatchMessageA(&msg);
    }
    return true;
}

bool DbkMsgSyncHandler::waitForNextCallback(uint32_t timeout) {
    if (!onWindowThread()) return false;
    const bool bounded = timeout != INFINITE;
    if (bounded) {
        LARGE_INTEGER due;
        due.QuadPart = -int64_t(timeout) * 10000;
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    }
    // A finite wait ends when its timer fires (the first handle) or its time runs out; any posted
    // message wakes it to look again, and only a kernel message ends it with true.
    HANDLE handles[1] = {timer};
    const DWORD count = bounded ? 1 : 0;
    for (;;) {
        MSG msg;
        if (PeekMessageA(&msg, static_cast<HWND>(hwnd), kNatFirstKernelMsg, kNatLastKernelMsg, PM_NOREMOVE))
            return true;
        DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, timeout, QS_POSTMESSAGE);
        if (r == WAIT_TIMEOUT || r == WAIT_FAILED || (bounded && r == WAIT_OBJECT_0)) return false;
    }
}

bool DbkMsgSyncHandler::post(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    return PostMessageA(static_cast<HWND>(hwnd), msg, WPARAM(wParam), LPARAM(lParam)) != FALSE;
}

}  // namespace kvn

#endif  // _WIN32
