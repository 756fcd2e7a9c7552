// The listener role: a hidden window with a notification-area icon, a listening socket whose
// first connection is the controlling client's live connection, further clients' live connections,
// and one worker process started for every other connection.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <vector>

#include "DbkList.h"
#include "DbkSocketStream.h"

class RDbgConsole {
public:
    static constexpr const char* defaultPort = "64447";
    static constexpr const char* windowClass = "msgwnd-mendrawl105";
    static constexpr UINT socketMsg = 1829;
    static constexpr UINT trayMsg = 1830;
    static constexpr UINT trayIconId = 2;
    static constexpr UINT tipString = 2;
    static constexpr UINT menuResource = 2;
    static constexpr UINT iconResource = 2;
    static constexpr UINT exitCommand = 3;

    // The environment variable in which a server that starts the listener for one client names
    // the address that client came from.
    static constexpr const char* peerVariable = "TARNWICK_DEBUG_PEER";

    // Either text may be null: all interfaces, the default port.
    RDbgConsole(const char* host, const char* port);
    ~RDbgConsole();
    RDbgConsole(const RDbgConsole&) = delete;
    RDbgConsole& operator=(const RDbgConsole&) = delete;

    // Runs until the window ends.
    void run();

    bool initMsgWnd();
    bool initSocket();
    // Keeps the socket out of the handles the workers inherit.
    static void keepFromWorkers(SOCKET s);
    bool addShellIcon();
    void delShellIcon();
    LRESULT onShellIcon(UINT mouseMsg);
    LRESULT handleSocketMsg(HWND wnd, SOCKET s, LPARAM eventWord);
    void destroySpawnedProcs();
    // From now on only connections from the address (dotted decimal) and from 127.0.0.1 are
    // served; a text that is no such address leaves 127.0.0.1 alone.
    void admitOnly(const char* peerText);
    bool admits(const in_addr& from) const;

    ListOf<void*> spawnedProcList;
    SOCKET listenSock = INVALID_SOCKET;
    HWND msgWnd = nullptr;
    HMENU popupMenu = nullptr;
    HICON trayIcon = nullptr;
    char* hostText = nullptr;
    char* portText = nullptr;
    bool wsaStarted = false;
    DbkSocketStream* liveStream = nullptr;
    // Unrestricted, every connection is served.
    bool peerRestricted = false;
    bool peerKnown = false;
    in_addr admittedPeer{};
    // The live connections of clients that came while another's was open.
    std::vector<DbkSocketStream*> moreLive;
    // Connections accepted after the first whose first word has not come yet.
    std::vector<SOCKET> undecided;

private:
    static LRESULT CALLBACK wndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Takes one waiting connection; false when none was waiting.
    bool acceptConnection();
    void spawnWorker(SOCKET s);
    // A later connection's first word has come (or the connection has ended): a live connection
    // of one more client, or a worker's connection.
    LRESULT decideConnection(SOCKET s, unsigned event, unsigned error);
    LRESULT handleMoreLive(HWND wnd, size_t at, unsigned event, unsigned error);
    // The first live connection has ended while others are open: the next one takes its place.
    void promoteLive();
};

// The "-listen" role; argv[2], when given, is "host:port" or "port". With the peer variable set
// (to an address, or to nothing) the listener serves only that address and 127.0.0.1; the
// variable is taken out of the environment, so its workers and what they start do not see it.
int listen_main(int argc, char** argv);
