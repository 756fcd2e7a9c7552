// A root session's remote hosts: one per distinct host text and name, each with its connection
// and a host id from one process-wide counter; and the handlers that make the connections.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DbkTypes.h"

class IDbk;
class RDbgConn;

// The local machine's host id; remote hosts count from 1.
constexpr DbkHostId_t DbkHostId_local = 0;

class DbkRemoteHost {
public:
    DbkRemoteHost(IDbk* session, const char* address, const char* name);
    ~DbkRemoteHost();
    DbkRemoteHost(const DbkRemoteHost&) = delete;
    DbkRemoteHost& operator=(const DbkRemoteHost&) = delete;

    // Exact, case-sensitive texts; an absent text matches only an absent one.
    bool matches(const char* address, const char* name) const;

    IDbk* session;
    void* wmcConn = nullptr;  // never set: no host is reached through the process-control socket
    RDbgConn* rdbgConn = nullptr;
    char* address = nullptr;
    char* name = nullptr;
    DbkHostId_t hostId = DbkHostId_t(-1);
};

class DbkRemoteConnectionHandler {
public:
    virtual ~DbkRemoteConnectionHandler() = default;
    virtual int kind() = 0;
    // A new connected host, or null.
    virtual DbkRemoteHost* connectToHost(const char* address, const char* name) = 0;
};

// Kind 0: process-control connections over a socket. Registered first and never chosen: it
// refuses every request.
class WMCSocketConnectionHandler : public DbkRemoteConnectionHandler {
public:
    explicit WMCSocketConnectionHandler(IDbk* session);
    ~WMCSocketConnectionHandler() override;
    int kind() override { return 0; }
    DbkRemoteHost* connectToHost(const char* address, const char* name) override;

    IDbk* session;
    HANDLE socketEventThread = nullptr;  // never created
};

// Kind 1: the remote kernel protocol.
class RDbgConnHandler : public DbkRemoteConnectionHandler {
public:
    RDbgConnHandler(IDbk* session, HWND syncWnd);
    ~RDbgConnHandler() override;
    int kind() override { return 1; }
    DbkRemoteHost* connectToHost(const char* address, const char* name) override;

    IDbk* session;
    HWND syncWnd;

private:
    bool wsaStarted = false;
};

class DbkRemoteManager {
public:
    // Registers both handlers, kind 0 first.
    DbkRemoteManager(IDbk* session, HWND syncWnd);
    ~DbkRemoteManager();
    DbkRemoteManager(const DbkRemoteManager&) = delete;
    DbkRemoteManager& operator=(const DbkRemoteManager&) = delete;

    DbkRemoteHost* connectToHost(int kind, const char* address, const char* name);
    DbkRemoteHost* findHost(DbkHostId_t hostId);
    RDbgConn* findConnBySocket(SOCKET s);

    // Hosts in creation order; the manager never removes one.
    std::vector<std::unique_ptr<DbkRemoteHost>> hosts;
    std::vector<std::unique_ptr<DbkRemoteConnectionHandler>> handlers;
    IDbk* session;
};

// The next host id of this process (1, 2, ...).
DbkHostId_t newRemoteHostId();
