// The remote host manager, its hosts and the two connection handlers.
#include "DbkRemoteManager.h"

#include <atomic>
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "RDbgConn.h"
#include "RemoteHostAddress.h"

namespace {
char* copyText(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char* c = new char[n];
    std::memcpy(c, s, n);
    return c;
}
bool sameText(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}
}  // namespace

DbkHostId_t newRemoteHostId() {
    static std::atomic<DbkHostId_t> counter{0};
    return ++counter;
}

DbkRemoteHost::DbkRemoteHost(IDbk* sess, const char* addr, const char* nm)
    : session(sess), address(copyText(addr)), name(copyText(nm)) {}

DbkRemoteHost::~DbkRemoteHost() {
    delete rdbgConn;
    delete[] address;
    delete[] name;
}

bool DbkRemoteHost::matches(const char* addr, const char* nm) const {
    return sameText(address, addr) && sameText(name, nm);
}

WMCSocketConnectionHandler::WMCSocketConnectionHandler(IDbk* sess) : session(sess) {}

WMCSocketConnectionHandler::~WMCSocketConnectionHandler() = default;

DbkRemoteHost* WMCSocketConnectionHandler::connectToHost(const char* address, const char* name) {
    dbkOds(DbkODS_RCOMM, "WMCSocketConnectionHandler::connectToHost(%s, %s) refused", address ? address : "",
           name ? name : "");
    return nullptr;
}

RDbgConnHandler::RDbgConnHandler(IDbk* sess, HWND wnd) : session(sess), syncWnd(wnd) {}

RDbgConnHandler::~RDbgConnHandler() {
    if (wsaStarted) WSACleanup();
}

DbkRemoteHost* RDbgConnHandler::connectToHost(const char* address, const char* name) {
    dbkOds(DbkODS_RCOMM, "RDbgConnHandler::connectToHost(%s, %s) needStart %d)", address ? address : "",
           name ? name : "", int(!wsaStarted));
    // Every call starts WinSock; only the first start is balanced, by the destructor.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 0), &data) == 0) {
        if (wsaStarted) WSACleanup();
        wsaStarted = true;
    }
    sockaddr_in addr{};
    if (!parseRemoteHostAddress(address, addr)) return nullptr;
    auto* host = new DbkRemoteHost(session, address, name);
    auto* conn = new RDbgConn(session, syncWnd, host, addr);
    conn->mkLiveStream();
    if (!conn->liveStream) {
        delete conn;
        delete host;
        return nullptr;
    }
    conn->mkSessionProxy();
    conn->mkApiStream();
    host->rdbgConn = conn;
    return host;
}

DbkRemoteManager::DbkRemoteManager(IDbk* sess, HWND syncWnd) : session(sess) {
    handlers.push_back(std::make_unique<WMCSocketConnectionHandler>(sess));
    handlers.push_back(std::make_unique<RDbgConnHandler>(sess, syncWnd));
}

DbkRemoteManager::~DbkRemoteManager() {
    hosts.clear();
    handlers.clear();
}

DbkRemoteHost* DbkRemoteManager::connectToHost(int kind, const char* address, const char* name) {
    dbkOds(DbkODS_RCOMM, "DbkRemoteManager::connectToHost(%s, %s)", address ? address : "", name ? name : "");
    for (auto& h : hosts)
        if (h->matches(address, name)) return h.get();
    for (auto& handler : handlers) {
        if (handler->kind() != kind) continue;
        DbkRemoteHost* host = handler->connectToHost(address, name);
        if (!host) return nullptr;
        host->hostId = newRemoteHostId();
        hosts.emplace_back(host);
        return host;
    }
    return nullptr;
}

DbkRemoteHost* DbkRemoteManager::findHost(DbkHostId_t hostId) {
    dbkAssert(hostId != DbkHostId_local);
    for (auto& h : hosts)
        if (h->hostId == hostId) return h.get();
    return nullptr;
}

RDbgConn* DbkRemoteManager::findConnBySocket(SOCKET s) {
    for (auto& h : hosts)
        if (h->rdbgConn && h->rdbgConn->eventStream && h->rdbgConn->eventStream->getSock() == s) return h->rdbgConn;
    return nullptr;
}
