// The event-socket monitor: one thread per connection, waiting on the socket's WinSock event.
#include "MonitorWSAEv.h"

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "RDbgConn.h"

MonitorWSAEv::MonitorWSAEv(HWND wnd, SOCKET eventSocket)
    : syncWnd(wnd),
      wsaEvent(WSACreateEvent()),
      stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      sock(eventSocket) {}

MonitorWSAEv::~MonitorWSAEv() {
    if (thread) {
        SetEvent(stopEvent);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (sock != INVALID_SOCKET) WSAEventSelect(sock, nullptr, 0);
    WSACloseEvent(wsaEvent);
    CloseHandle(stopEvent);
}

bool MonitorWSAEv::start() {
    if (thread) return false;
    thread = CreateThread(nullptr, 0, &MonitorWSAEv::threadStart, this, 0, nullptr);
    return thread != nullptr;
}

DWORD WINAPI MonitorWSAEv::threadStart(void* self) {
    static_cast<MonitorWSAEv*>(self)->run();
    return 0;
}

void MonitorWSAEv::run() {
    int ret = WSAEventSelect(sock, wsaEvent, FD_READ | FD_CLOSE);
    dbkAssert(ret == 0);
    HANDLE waitOn[2] = {wsaEvent, stopEvent};
    for (;;) {
        DWORD w = WaitForMultipleObjects(2, waitOn, FALSE, INFINITE);
        if (w == WAIT_OBJECT_0 + 1) break;
        if (w != WAIT_OBJECT_0) {
            dbkOds(DbkODS_RCOMM, "ERROR :  MonitorWSAEv::run() WAIT_FAILED thread exiting");
            break;
        }
        WSANETWORKEVENTS events{};
        // Also resets the event.
        WSAEnumNetworkEvents(sock, wsaEvent, &events);
        if (events.lNetworkEvents & FD_READ) {
            dbkOds(DbkODS_RCOMM, "MonitorWSAEv::run() FD_READ sock %d", int(sock));
            PostMessageW(syncWnd, DBK_EV_REMOTE_EVENT_MESSAGE, WPARAM(sock), LPARAM(FD_READ));
        }
        if (events.lNetworkEvents & FD_CLOSE) dbkOds(DbkODS_RCOMM, "MonitorWSAEv::run() FD_CLOSE sock %d", int(sock));
    }
}
