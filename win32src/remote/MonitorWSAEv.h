// The thread that watches a remote connection's event socket and tells the session's window.
#pragma once

#include <winsock2.h>
#include <windows.h>

class MonitorWSAEv {
public:
    MonitorWSAEv(HWND syncWnd, SOCKET eventSocket);
    // Signals the thread and waits for it: it posts and traces, so killing it could leave a
    // lock held.
    ~MonitorWSAEv();
    MonitorWSAEv(const MonitorWSAEv&) = delete;
    MonitorWSAEv& operator=(const MonitorWSAEv&) = delete;

    // False when the thread already runs or cannot be created.
    bool start();

private:
    static DWORD WINAPI threadStart(void* self);
    void run();

    HANDLE thread = nullptr;
    HWND syncWnd;
    WSAEVENT wsaEvent;
    HANDLE stopEvent;
    SOCKET sock;
};
