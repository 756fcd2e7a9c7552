// The listener: window, listening socket, tray icon, the live connection and the workers.
#include "RDbgConsole.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "DbkAssert.h"
#include "DbkPeerAdmission.h"
#include "DbkTrace.h"

namespace {

RDbgConsole* theConsole = nullptr;
UINT taskbarCreatedMsg = 0;

char* copyText(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char* c = new char[n];
    std::memcpy(c, s, n);
    return c;
}

using ShellNotifyIconFn = BOOL(WINAPI*)(DWORD, NOTIFYICONDATAA*);

// Looked up once; null when the system has none.
ShellNotifyIconFn shellNotifyIcon() {
    static bool looked = false;
    static ShellNotifyIconFn fn = nullptr;
    if (!looked) {
        looked = true;
        // Without the shell's library there is no tray icon; the listener serves all the same.
        HMODULE inst = LoadLibraryA("shell32.dll");
        if (!inst && dbkDebugEnabled) dbkOds("no shell32.dll: no tray icon");
        if (inst)
            fn =
                reinterpret_cast<ShellNotifyIconFn>(reinterpret_cast<void*>(GetProcAddress(inst, "Shell_NotifyIconA")));
    }
    return fn;
}

}  // namespace

RDbgConsole::RDbgConsole(const char* host, const char* port) {
    WSADATA data;
    wsaStarted = WSAStartup(MAKEWORD(2, 0), &data) == 0;
    hostText = copyText(host);
    portText = copyText(port);
    if (dbkDebugEnabled) dbkOds("RDbgConsole::RDbgConsole()");
}

RDbgConsole::~RDbgConsole() {
    if (dbkDebugEnabled) dbkOds("RDbgConsole::~RDbgConsole()");
    destroySpawnedProcs();
    delete[] hostText;
    delete[] portText;
    delete liveStream;
    for (DbkSocketStream* live : moreLive) delete live;
    for (SOCKET s : undecided) closesocket(s);
    if (listenSock != INVALID_SOCKET) closesocket(listenSock);
    if (msgWnd) DestroyWindow(msgWnd);
    if (popupMenu) DestroyMenu(popupMenu);
    if (wsaStarted) WSACleanup();
}

void RDbgConsole::run() {
    DBK_ENTRY_TRACE(scope);
    if (!initMsgWnd()) {
        if (dbkDebugEnabled) dbkOds("initMsgWnd failed");
        return;
    }
    if (!initSocket()) {
        if (dbkDebugEnabled) dbkOds("initSocket failed");
        return;
    }
    if (!addShellIcon() && dbkDebugEnabled) dbkOds("addShellIcon failed");
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool RDbgConsole::initMsgWnd() {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = wndProc;
    wc.hInstance = inst;
    wc.lpszClassName = windowClass;
    if (!RegisterClassA(&wc) && dbkDebugEnabled)
        dbkOds("RegisterClass failed, last error %u", unsigned(GetLastError()));
    HWND wnd = nullptr;
    // A failed attempt may have seen its window's creation and destruction (the console taken,
    // a quit posted): both are forgotten before the next attempt, which would otherwise find the
    // console already taken.
    auto forgetFailedAttempt = [this] {
        theConsole = nullptr;
        msgWnd = nullptr;
        MSG quit;
        PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    };
    // Under wine a desktop that is still starting (a busy machine) refuses windows for a moment: the
    // window is asked for again for a few seconds before that counts as a failure.
    for (int attempt = 0; !wnd && attempt < 40; ++attempt) {
        if (attempt > 0) Sleep(250);
        wnd = CreateWindowA(windowClass, windowClass, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, this);
        if (wnd) break;
        forgetFailedAttempt();
        // Where there is no desktop (a service session, a display-less host) no top-level window can
        // be made; a message-only window still serves the socket and the menu's command.
        wnd = CreateWindowA(windowClass, windowClass, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, this);
        if (wnd) break;
        if (dbkDebugEnabled) dbkOds("message-only window failed, last error %u", unsigned(GetLastError()));
        forgetFailedAttempt();
    }
    return wnd != nullptr;
}

void RDbgConsole::keepFromWorkers(SOCKET s) {
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

bool RDbgConsole::initSocket() {
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(64447);
    bool ok = (!hostText || DbkSocketStream::resolveHostAddress(addr, hostText)) &&
              (!portText || DbkSocketStream::resolveServicePort(addr, portText));
    if (ok) {
        listenSock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Workers are started with handle inheritance for their own connection only: one that
        // inherited the port would hold it after the listener ended.
        if (listenSock != INVALID_SOCKET) keepFromWorkers(listenSock);
        ok = listenSock != INVALID_SOCKET && bind(listenSock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
             WSAAsyncSelect(listenSock, msgWnd, socketMsg, FD_ACCEPT) == 0 && listen(listenSock, SOMAXCONN) == 0;
        if (!ok && listenSock != INVALID_SOCKET) {
            closesocket(listenSock);
            listenSock = INVALID_SOCKET;
        }
    }
    if (dbkDebugEnabled) dbkOds("RDbgConsole::initSocket->%d", ok ? 1 : 0);
    return ok;
}

bool RDbgConsole::addShellIcon() {
    ShellNotifyIconFn fn = shellNotifyIcon();
    if (!fn) {
        if (dbkDebugEnabled) dbkOds("Shell_NotifyIcon failed");
        return true;
    }
    HINSTANCE inst = GetModuleHandleA(nullptr);
    if (!trayIcon)
        trayIcon = static_cast<HICON>(LoadImageA(inst, MAKEINTRESOURCEA(iconResource), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    NOTIFYICONDATAA nid;
    std::memset(&nid, 0, sizeof nid);
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = msgWnd;
    nid.uID = trayIconId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = trayMsg;
    nid.hIcon = trayIcon;
    // The tip field holds 64 characters with the terminator.
    char tip[256] = {};
    LoadStringA(inst, tipString, tip, sizeof tip);
    tip[63] = 0;
    std::memcpy(nid.szTip, tip, 64);
    BOOL rc = fn(NIM_ADD, &nid);
    if (dbkDebugEnabled) dbkOds("shellNotifyIcon(NIM_ADD)->%d", int(rc));
    return rc != 0;
}

void RDbgConsole::delShellIcon() {
    ShellNotifyIconFn fn = shellNotifyIcon();
    if (!fn) return;
    NOTIFYICONDATAA nid;
    std::memset(&nid, 0, sizeof nid);
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = msgWnd;
    nid.uID = trayIconId;
    fn(NIM_DELETE, &nid);
}

LRESULT RDbgConsole::onShellIcon(UINT mouseMsg) {
    if (mouseMsg != WM_RBUTTONUP && mouseMsg != WM_CONTEXTMENU) return 0;
    if (!popupMenu) popupMenu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(menuResource));
    if (!popupMenu) return 0;
    HMENU popup = GetSubMenu(popupMenu, 0);
    POINT pt;
    GetCursorPos(&pt);
    SetForegroundWindow(msgWnd);
    TrackPopupMenu(popup, TPM_RIGHTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, msgWnd, nullptr);
    return 0;
}

LRESULT CALLBACK RDbgConsole::wndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    RDbgConsole* This = theConsole;
    switch (msg) {
        case WM_CREATE:
            dbkAssert(This == NULL);
            theConsole = static_cast<RDbgConsole*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            theConsole->msgWnd = wnd;
            taskbarCreatedMsg = RegisterWindowMessageA("TaskbarCreated");
            return 0;
        case WM_DESTROY:
            if (This) {
                This->delShellIcon();
                This->msgWnd = nullptr;
            }
            theConsole = nullptr;
            PostQuitMessage(0);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == exitCommand) DestroyWindow(wnd);
            break;
        case socketMsg:
            if (This) return This->handleSocketMsg(wnd, SOCKET(wParam), lParam);
            break;
        case trayMsg:
            if (This) This->onShellIcon(UINT(lParam));
            break;
        case WM_QUIT:
            if (dbkDebugEnabled) dbkOds("WM_QUIT received");
            if (This) This->destroySpawnedProcs();
            break;
        default:
            if (taskbarCreatedMsg != 0 && msg == taskbarCreatedMsg) {
                if (This) This->addShellIcon();
                return 0;
            }
            break;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

LRESULT RDbgConsole::handleSocketMsg(HWND wnd, SOCKET s, LPARAM eventWord) {
    unsigned event = WSAGETSELECTEVENT(eventWord);
    unsigned error = WSAGETSELECTERROR(eventWord);
    for (size_t i = 0; i < undecided.size(); ++i)
        if (undecided[i] == s) return decideConnection(s, event, error);
    for (size_t i = 0; i < moreLive.size(); ++i)
        if (moreLive[i]->getSock() == s) return handleMoreLive(wnd, i, event, error);
    if (liveStream && s == liveStream->getSock()) {
        if (error || event == FD_CLOSE) {
            if (dbkDebugEnabled) dbkOds(error ? "livestream err" : "livestream FD_CLOSE");
            // The listener serves as long as any client's live connection is open.
            if (!moreLive.empty()) {
                promoteLive();
                return 0;
            }
            DestroyWindow(wnd);
            return 0;
        }
        if (event == FD_READ) {
            char word[4];
            if (liveStream->readAll(word, 4) && std::memcmp(word, "DTOR", 4) == 0) {
                liveStream->writeAll(word, 4);
                if (dbkDebugEnabled) dbkOds("DTOR request received");
                // The workers cannot be told apart by client: while other clients are live, each
                // worker ends with its own client's connection instead.
                if (moreLive.empty()) destroySpawnedProcs();
                return 0;
            }
        }
    } else if (s == listenSock) {
        if (error) {
            if (dbkDebugEnabled) dbkOds("unexpected socket error %u, shutting down", error);
            DestroyWindow(wnd);
            return -1;
        }
        if (event == FD_ACCEPT) {
            // A burst of clients waits in the queue while workers start: every connection waiting
            // is taken now, one notice may stand for many.
            while (msgWnd && listenSock != INVALID_SOCKET && acceptConnection()) {}
            // Only an accept that finds a connection asks the system for the next notice: a notice
            // whose connections an earlier loop already took ends in an accept that finds none,
            // and no connection after it would be noticed. So the listener asks anew (a
            // connection waiting now is noticed at once).
            if (msgWnd && listenSock != INVALID_SOCKET &&
                WSAAsyncSelect(listenSock, msgWnd, socketMsg, FD_ACCEPT) != 0 && dbkDebugEnabled)
                dbkOds("accept notices not renewed, error %u", unsigned(WSAGetLastError()));
            return 0;
        }
    }
    if (dbkDebugEnabled) dbkOds("ignoring unexpected async event");
    return -1;
}

bool RDbgConsole::acceptConnection() {
    sockaddr_in from;
    std::memset(&from, 0, sizeof from);
    int fromLen = sizeof from;
    SOCKET s = accept(listenSock, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (s == INVALID_SOCKET) {
        unsigned err = unsigned(WSAGetLastError());
        if (err != WSAEWOULDBLOCK && dbkDebugEnabled) dbkOds("accept failed error %u", err);
        return false;
    }
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RDbgConsole FD_ACCEPT");
    if (from.sin_family != AF_INET || !admits(from.sin_addr)) {
        // Not a byte is read: whoever else reaches the port gets neither the live connection
        // nor a worker.
        if (dbkDebugEnabled) dbkOds("refused connection from %s", dbkAddressText(from.sin_addr).c_str());
        closesocket(s);
        return true;
    }
    // Another client's connection held by a worker would not end when its own worker ends.
    keepFromWorkers(s);
    // The accepted socket inherits the listening socket's notifications; it gets its own (or
    // none, for a worker's socket, which must be a plain blocking socket).
    if (liveStream) {
        // Whether it is one more client's live connection or a worker's is told by its first
        // word, which is waited for without holding up the listener.
        if (WSAAsyncSelect(s, msgWnd, socketMsg, FD_READ | FD_CLOSE) == 0) {
            undecided.push_back(s);
            return true;
        }
        WSAAsyncSelect(s, msgWnd, 0, 0);
        u_long blocking = 0;
        ioctlsocket(s, FIONBIO, &blocking);
        spawnWorker(s);
        return true;
    }
    WSAAsyncSelect(s, msgWnd, 0, 0);
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
    // A peer that is already gone is told by the first word it never sent.
    liveStream = new DbkSocketStream(s);
    char word[4];
    if (!liveStream->readAll(word, 4) || std::memcmp(word, "LIVE", 4) != 0) {
        if (dbkDebugEnabled) dbkOds("invalid live stream");
        DestroyWindow(msgWnd);
        return true;
    }
    liveStream->writeAll(word, 4);
    if (dbkDebugEnabled) dbkOds("live stream active");
    if (WSAAsyncSelect(s, msgWnd, socketMsg, FD_READ | FD_CLOSE) != 0) {
        if (dbkDebugEnabled) dbkOds("live stream close select failed");
        DestroyWindow(msgWnd);
    }
    return true;
}

LRESULT RDbgConsole::decideConnection(SOCKET s, unsigned event, unsigned error) {
    char word[4];
    int n = error || event == FD_CLOSE ? 0 : recv(s, word, 4, MSG_PEEK);
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
    for (size_t i = 0; i < undecided.size(); ++i)
        if (undecided[i] == s) undecided.erase(undecided.begin() + ptrdiff_t(i));
    if (n <= 0) {
        closesocket(s);
        return 0;
    }
    WSAAsyncSelect(s, msgWnd, 0, 0);
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
    // A client's "LIVE" comes in one piece; anything shorter is the worker's to judge (a
    // connection that closes after part of a word shows no end before its bytes are read).
    if (n < 4 || std::memcmp(word, "LIVE", 4) != 0) {
        spawnWorker(s);
        return 0;
    }
    auto* live = new DbkSocketStream(s);
    if (!live->readAll(word, 4) || !live->writeAll(word, 4) ||
        WSAAsyncSelect(s, msgWnd, socketMsg, FD_READ | FD_CLOSE) != 0) {
        delete live;
        return 0;
    }
    moreLive.push_back(live);
    if (dbkDebugEnabled) dbkOds("live stream %d active", int(moreLive.size() + 1));
    return 0;
}

LRESULT RDbgConsole::handleMoreLive(HWND, size_t at, unsigned event, unsigned error) {
    DbkSocketStream* live = moreLive[at];
    if (error || event == FD_CLOSE) {
        moreLive.erase(moreLive.begin() + ptrdiff_t(at));
        delete live;
        if (dbkDebugEnabled) dbkOds("live stream closed, %d left", int(moreLive.size() + 1));
        return 0;
    }
    char word[4];
    // A read notice may be left over from the time the connection was undecided: only a whole
    // word is read, so the listener never waits here.
    if (event == FD_READ && recv(live->getSock(), word, 4, MSG_PEEK) == 4 && live->readAll(word, 4) &&
        std::memcmp(word, "DTOR", 4) == 0) {
        // Other clients are live: their workers stay; this client's end with its connections.
        live->writeAll(word, 4);
        if (dbkDebugEnabled) dbkOds("DTOR request received while other clients are live");
    }
    return 0;
}

void RDbgConsole::promoteLive() {
    delete liveStream;
    liveStream = moreLive.back();
    moreLive.pop_back();
    if (dbkDebugEnabled) dbkOds("live stream closed, %d left", int(moreLive.size() + 1));
}

void RDbgConsole::spawnWorker(SOCKET s) {
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    path[n < MAX_PATH ? n : MAX_PATH] = 0;
    char* slash = std::strrchr(path, '\\');
    if (char* fwd = std::strrchr(path, '/'); fwd && (!slash || fwd > slash)) slash = fwd;
    if (slash)
        std::strcpy(slash + 1, "rellisten.exe");
    else
        std::strcpy(path, "rellisten.exe");
    char pid[16], sock[24];
    std::snprintf(pid, sizeof pid, "%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    std::snprintf(sock, sizeof sock, "%llu", static_cast<unsigned long long>(s));
    char cmdLine[MAX_PATH + 80];
    std::snprintf(cmdLine, sizeof cmdLine, "\"%s\"  -socket %s %s", path, pid, sock);
    if (dbkDebugEnabled) dbkOds("rdbgssrv spawn  buf <%s> args <%s>", path, cmdLine);

    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    BOOL apiOK = CreateProcessA(path, cmdLine, nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
                                nullptr, nullptr, &si, &pi);
    // Later workers must not inherit this one's connection.
    keepFromWorkers(s);
    if (!apiOK) {
        // More clients than the machine can start workers for, or no worker program: this client's
        // connection ends and the listener serves the others. The first word, only peeked at, is
        // taken first: a connection closed with bytes unread would reach the client as a reset.
        if (dbkDebugEnabled) dbkOds("worker not started, error %u: connection closed", unsigned(GetLastError()));
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        char unread[16];
        while (recv(s, unread, sizeof unread, 0) > 0) {}
        shutdown(s, SD_BOTH);
        closesocket(s);
        return;
    }
    CloseHandle(pi.hThread);
    spawnedProcList.append(pi.hProcess);
    if (dbkDebugEnabled) dbkOds(" spawnedProcList.append(0x%x)", unsigned(uintptr_t(pi.hProcess)));
}

void RDbgConsole::destroySpawnedProcs() {
    DBK_ENTRY_TRACE(scope);
    while (ListLink* l = spawnedProcList.firstLink()) {
        bool found = spawnedProcList.isOnList(l);
        dbkAssert(found);
        HANDLE h = static_cast<ListOf<void*>::Item*>(l)->val;
        spawnedProcList.unlink(l);
        l->~ListLink();
        spawnedProcList.owner->free(l);
        BOOL rc = TerminateProcess(h, 0);
        if (dbkDebugEnabled) dbkOds("TerminateProcess( h 0x%x)->%d", unsigned(uintptr_t(h)), int(rc));
        CloseHandle(h);
    }
}

void RDbgConsole::admitOnly(const char* peerText) {
    peerRestricted = true;
    in_addr a;
    a.s_addr = peerText ? inet_addr(peerText) : INADDR_NONE;
    peerKnown = a.s_addr != INADDR_NONE;
    if (peerKnown) admittedPeer = a;
    if (dbkDebugEnabled) dbkOds("admitting only %s and 127.0.0.1", peerKnown ? peerText : "<none>");
}

bool RDbgConsole::admits(const in_addr& from) const {
    if (!peerRestricted || from.s_addr == htonl(INADDR_LOOPBACK)) return true;
    return peerKnown && from.s_addr == admittedPeer.s_addr;
}

int listen_main(int argc, char** argv) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("listen_main %s", argc > 1 ? argv[1] : "<no args!>");
    dbkAssert(strcmp(argv[1], "-listen") == 0);
    char* host = nullptr;
    const char* port = nullptr;
    if (argc > 2) {
        if (const char* colon = std::strchr(argv[2], ':')) {
            host = copyText(argv[2]);
            host[colon - argv[2]] = 0;
            port = colon + 1;
        } else {
            port = argv[2];
        }
    }
    RDbgConsole* console = new RDbgConsole(host, port);
    delete[] host;
    char peer[64];
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(RDbgConsole::peerVariable, peer, sizeof peer);
    if (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
        // A value too long for an address admits none but the machine itself.
        console->admitOnly(n > 0 && n < sizeof peer ? peer : nullptr);
        SetEnvironmentVariableA(RDbgConsole::peerVariable, nullptr);
    }
    console->run();
    delete console;
    return 0;
}
