// The remote kernel connection: handshakes, request framing with nested callbacks, the object
// table, the held-event round, process association and the ASP.NET browser launch.
#include "RDbgConn.h"

#include <ws2tcpip.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ApiLock.h"
#include "Custom_LP_IDbkProc.h"
#include "DbkAssert.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "MonitorWSAEv.h"
#include "ProxyClasses.h"

namespace {
constexpr DbkResult CANNOT_SPAWN_LAUNCHER = 0xE0000020u;
}  // namespace

RDbgConn::RDbgConn(IDbk* sess, HWND wnd, DbkRemoteHost* h, const sockaddr_in& addr)
    : host(h), session(sess), syncWnd(wnd), address(addr) {}

RDbgConn::~RDbgConn() {
    // Without the worker shutdown round (close does that), but no socket or monitor thread
    // outlives its connection.
    closeApiConnection();
    delete liveStream;
    procs.clear();
    objIdMap.clear();
}

RDbgObj* RDbgConn::findObj(uint32_t id) { return findProxy(id); }

RDbgObj* RDbgConn::findObjByIntf(void*) {
    dbkAssertFct("!\"mapApiToObj\"", "rproxydefs", __LINE__);
    return nullptr;
}

LP_Base* RDbgConn::findProxy(uint32_t id) {
    dbkOds(DbkODS_RCOMM, "findObj(%d)", int(id));
    auto it = objIdMap.find(id);
    if (it == objIdMap.end()) return nullptr;
    dbkOds(DbkODS_RCOMM, "findObj(%d)->0x%p %s", int(id), static_cast<void*>(it->second), it->second->className());
    return it->second;
}

uint32_t RDbgConn::addObj(LP_Base* proxy) {
    ++newCallbackId;
    dbkAssert(findProxy(newCallbackId) == 0);
    proxy->callbackId = newCallbackId;
    objIdMap[newCallbackId] = proxy;
    return newCallbackId;
}

void RDbgConn::delObj(LP_Base* proxy) {
    dbkAssert(!"RDbgConn::delObj");
    objIdMap.erase(proxy->callbackId);
}

void RDbgConn::dumpObjs(const char* reason) {
    dbkOds(DbkODS_RCOMM, "RDbgConn::dumpObjs %s", reason);
    int i = 0;
    for (auto& [id, p] : objIdMap)
        dbkOds(DbkODS_RCOMM, "[%d] 0x%p %s remId %d lId %d", i++, static_cast<void*>(p), p->className(),
               int(p->remoteSrvId), int(p->callbackId));
}

DbkSocketStream* RDbgConn::apiSocket() const {
    return apiStream ? static_cast<DbkSocketStream*>(apiStream->getStream()) : nullptr;
}

uint32_t RDbgConn::localConnId() const {
    DbkSocketStream* s = apiSocket();
    // A 64-bit socket handle travels as its low 32 bits.
    return s ? uint32_t(uintptr_t(s->getSock())) : 0;
}

void RDbgConn::markBroken(const char* why) {
    if (!broken) dbkOds(DbkODS_RCOMM, "ERROR RDbgConn broken: %s", why);
    broken = true;
}

// ---- live connection

void RDbgConn::mkLiveStream() {
    auto* s = new DbkSocketStream;
    if (!s->openConnection(address)) {
        delete s;
        return;
    }
    char out[4] = {'L', 'I', 'V', 'E'};
    char in[4] = {0, 0, 0, 0};
    bool ok = s->writeAll(out, 4);
    dbkOds(DbkODS_RCOMM, "liveStream wrote %c %c %c %c", out[0], out[1], out[2], out[3]);
    ok = ok && s->readAll(in, 4);
    dbkOds(DbkODS_RCOMM, "liveStream read %c %c %c %c", in[0], in[1], in[2], in[3]);
    if (!ok || std::memcmp(in, "LIV", 3) != 0) {
        dbkOds(DbkODS_RCOMM, "liveStream handshake failed, deleting liveStream");
        delete s;
        return;
    }
    if (in[3] == 'P') {
        uint32_t port = 0;
        if (!s->readAll(&port, 4)) {
            dbkOds(DbkODS_RCOMM, "liveStream handshake failed, deleting liveStream");
            delete s;
            return;
        }
        apiStreamPort = int32_t(port);
        dbkOds(DbkODS_RCOMM, "apiStreamPort 0x%x", unsigned(port));
    }
    liveStream = s;
}

void RDbgConn::destroyWorkerProcs() {
    dbkAssert(liveStream);
    if (!liveStream) return;
    char in[4] = {0, 0, 0, 0};
    if (!liveStream->writeAll("DTOR", 4) || !liveStream->flush() || !liveStream->readAll(in, 4) ||
        std::memcmp(in, "DTOR", 4) != 0)
        dbkOds(DbkODS_RCOMM, "destruct worker process handshake failed");
}

// ---- API and event connections

void RDbgConn::mkSessionProxy() {
    sessionProxy = new LP_IDbkSession(this, 1, "LP_IDbkSession");
    sessionProxy->clntOps = session ? session->callBacks : nullptr;
}

RDBGSocketStream* RDbgConn::openStream(uint32_t flags) {
    dbkOds(DbkODS_RCOMM, "RDBGConn::openStream flags 0x%x", unsigned(flags));
    sockaddr_in to = address;
    if (apiStreamPort != -1) to.sin_port = u_short(uint32_t(apiStreamPort) & 0xFFFF);
    auto* s = new DbkSocketStream;
    if (!s->openConnection(to) || !s->writeAll("rdbg", 4)) {
        delete s;
        return nullptr;
    }
    return new RDBGSocketStream(s);
}

void RDbgConn::mkApiStream() {
    if (sessionProxy && newCallbackId == 0) {
        dbkOds(DbkODS_RCOMM, "reinserting session proxy in object map");
        addObj(sessionProxy);
    }
    apiStream = openStream(RDBG_OPEN_STREAM_FLAGS);
    if (!apiStream) {
        dbkAssert(!"sock");
        return;
    }
    broken = false;
    uint32_t connId = localConnId();
    uint32_t eventPort = 0;
    if (!apiStream->writeAll(&connId, 4) || !apiStream->flush() || !apiStream->readAll(&eventPort, 4)) {
        markBroken("api handshake");
        return;
    }
    sockaddr_in peer{};
    int len = sizeof peer;
    if (getpeername(apiSocket()->getSock(), reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
        dbkAssert(!"getpeername");
        markBroken("getpeername");
        return;
    }
    peer.sin_port = u_short(eventPort & 0xFFFF);
    eventStream = new DbkSocketStream;
    if (!eventStream->openConnection(peer)) {
        dbkAssert(!"mkapistream::openConnection()");
        delete eventStream;
        eventStream = nullptr;
        markBroken("event connection");
        return;
    }
    uint32_t sig = 0;
    if (!eventStream->readAll(&sig, 4)) sig = 0;
    dbkAssert(sig == 2);
    monitor = new MonitorWSAEv(syncWnd, eventStream->getSock());
    bool startMon = monitor->start();
    dbkAssert(startMon);
    uint32_t three = 3;
    eventStream->writeAll(&three, 4);
    eventStream->flush();
    if (apiStreamPort != -1 && liveStream) {
        dbkOds(DbkODS_RCOMM, "deleting liveStream");
        delete liveStream;
        liveStream = nullptr;
    }
}

void RDbgConn::closeApiConnection() {
    // The monitor first: it watches the event socket.
    delete monitor;
    monitor = nullptr;
    delete apiStream;
    apiStream = nullptr;
    delete eventStream;
    eventStream = nullptr;
}

void RDbgConn::close() {
    if (liveStream) destroyWorkerProcs();
    closeApiConnection();
    newCallbackId = 0;
    objIdMap.clear();
    procs.clear();
    broken = false;
}

// ---- framing

RDBGSocketStream* RDbgConn::resetWriteCount() {
    if (broken || !apiStream) return nullptr;
    apiSocket()->nSent = 0;
    return apiStream;
}

bool RDbgConn::dropUnsentRequest() {
    if (broken || !apiStream || apiSocket()->nSent != 0) return false;
    return apiStream->discardWritten();
}

bool RDbgConn::checkRead(int mode) {
    DbkSocketStream* sock = apiSocket();
    if (mode == 0) {
        sock->nReceived = apiStream->nRBuffered();
        return true;
    }
    uint32_t nWritten = 0;
    if (!apiStream->readAll(&nWritten, 4)) {
        markBroken("trailer not read");
        return false;
    }
    int32_t nRead = sock->nReceived - apiStream->nRBuffered();
    if (int64_t(nWritten) + 4 != nRead) {
        dbkOds(DbkODS_RCOMM, "RDbgConn::checkRead nWritten %d nRead %d", int(nWritten), int(nRead));
        dbkAssertFct("nWritten == nRead", __FILE__, __LINE__);
        markBroken("trailer mismatch");
        return false;
    }
    sock->nSent = 0;
    return true;
}

bool RDbgConn::waitForResult(int32_t& marker) {
    if (broken || !apiStream) return false;
    dbkAssert(apiStream->nRBuffered() == 0);
    DbkSocketStream* sock = apiSocket();
    for (;;) {
        uint32_t nWritten = uint32_t(apiStream->nWBuffered() + sock->nSent);
        if (nWritten != 0) {
            dbkOds(DbkODS_RCOMM, "RDbgConn::waitForResult() - nWritten %d", int(nWritten));
            if (!apiStream->writeAll(&nWritten, 4)) {
                markBroken("count not written");
                return false;
            }
        }
        if (!apiStream->flush()) {
            markBroken("flush failed");
            return false;
        }
        sock->nSent = 0;
        checkRead(0);
        if (!apiStream->readAll(&marker, 4)) {
            markBroken("marker not read");
            return false;
        }
        if (marker <= 0) {
            dbkOds(DbkODS_RCOMM, "resultcomplete %d", int(marker));
            if (marker < -2 || marker == -1) {
                markBroken("unknown marker");
                return false;
            }
            return true;
        }
        LP_Base* obj = findProxy(uint32_t(marker));
        if (!obj) {
            dumpObjs("obj not found");
            dbkAssert(obj);
            markBroken("callback for an unknown object");
            return false;
        }
        if (!obj->dispatchCallback(*apiStream) || broken) {
            markBroken("callback failed");
            return false;
        }
        dbkAssert(apiStream->nRBuffered() == 0);
        if (!apiStream->flush()) {
            markBroken("flush failed");
            return false;
        }
        sock->nSent = 0;
    }
}

DbkRetVal RDbgConn::fetchHeldEvent() {
    if (apiSessionAborted(session)) return DbkRetVal(DbkErr_NOT_CONNECTED, false);
    static DbkTimingInfo timing("remote msg sync request", __FILE__, __LINE__);
    try {
        ApiLock lock(*session, "remote msg sync request", timing);
        if (broken || !apiStream || !eventStream) return DbkRetVal(DbkErr_NOT_CONNECTED, false);
        SOCKET sockIn = eventStream->getSock();
        // The bytes waiting are counted rather than peeked at: a peeking receive re-arms the
        // socket's read notification while the record is still unread, so that every record
        // would be announced twice, and in a worker every announcement is held and passed on.
        u_long n = 0;
        if (ioctlsocket(sockIn, FIONREAD, &n) != 0) {
            int err = WSAGetLastError();
            dbkOds(DbkODS_RCOMM, "recv MSG_PEEK err %d(%s)", err, err == WSAEWOULDBLOCK ? "block" : "");
            return DbkRetVal();
        }
        if (n == 0) {
            dbkOds(DbkODS_RCOMM, "ERROR : no data available - ignored");
            return DbkRetVal();
        }
        uint32_t record[2] = {0, 0};
        if (!eventStream->readAll(record, sizeof record)) {
            markBroken("event record not read");
            return DbkRetVal(DbkErr_NOT_CONNECTED, false);
        }
        dbkAssert(record[0] == localConnId());
        dbkOds(DbkODS_RCOMM, "XXX sockIn %d msgNum %d", int(record[0]), int(record[1]));
        DBK_ENTRY_TRACE(notification);
        notification.trace(DbkODS_RCOMM, "handling notification %d", int(record[1]));
        RDBGSocketStream* s = resetWriteCount();
        int32_t ask = -1;
        if (!s || !s->writeAll(&ask, 4)) return DbkRetVal(DbkErr_NOT_CONNECTED, false);
        int32_t marker = 0;
        if (!waitForResult(marker)) return DbkRetVal(DbkErr_NOT_CONNECTED, false);
        if (marker != -2) {
            markBroken("held-event answer");
            return DbkRetVal(DbkErr_NOT_CONNECTED, false);
        }
        return DbkRetVal();
    } catch (...) {
        return DbkRetVal(DbkResult(apiAbortedByException()));
    }
}

// ---- processes

void RDbgConn::findNewProc(int32_t rId, int32_t lId) {
    dbkOds(DbkODS_RCOMM, "RDbgConn::findNewProc(rId %d lId %d )", int(rId), int(lId));
    for (auto& [id, p] : objIdMap) {
        auto* proc = dynamic_cast<Custom_LP_IDbkProc*>(p);
        if (!proc || proc->lId != 0) continue;
        if (lId < 0) {
            proc->lId = lId;
            return;
        }
        DbkProcId_t pid = 0;
        HRESULT hr = proc->dbkProcId(&pid);
        dbkAssert(hr == S_OK);
        dbkOds(DbkODS_RCOMM, "RDbgConn::findNewProc pId %d", int(pid));
        if (int32_t(pid) == rId) {
            procs.push_back(RProc{proc, rId, lId});
            proc->lId = lId;
            proc->remoteId = pid;
            proc->remoteIdKnown = true;
            return;
        }
    }
    dbkAssert(!"findNewProc() failed");
}

IDbkProc* RDbgConn::findProc(int32_t lId) {
    for (auto& r : procs)
        if (r.lId == lId) return static_cast<IDbkProc*>(r.proc);
    return nullptr;
}

// ---- browser launch

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Program and arguments of a launcher command; false for an unclosed quote or no program.
bool splitLauncher(const char* cmd, std::string& program, std::string& args) {
    const char* p = cmd;
    while (isBlank(*p)) ++p;
    if (*p == '"') {
        const char* end = std::strchr(p + 1, '"');
        if (!end) return false;
        program.assign(p + 1, end);
        p = end + 1;
    } else {
        const char* start = p;
        while (*p && !isBlank(*p)) ++p;
        program.assign(start, p);
    }
    if (program.empty()) return false;
    if (*p) ++p;  // the separator
    args = p;
    return true;
}
}  // namespace

DbkRetVal RDbgConn::ieSpawn(Custom_LP_IDbkProc* proxy, const char* path, const char* launcher) {
    dbkOds(DbkODS_RCOMM, "RDbgConn::ieSpawn( path <%s> launcher <%s>", path ? path : "", launcher ? launcher : "");
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    if (!dot) return DbkRetVal();
    dbkOds(DbkODS_RCOMM, "suffix %s", dot + 1);
    if (_stricmp(dot + 1, "aspx") != 0) return DbkRetVal();
    std::string fromEnv;
    if (!launcher || !*launcher) {
        launcher = os_getenvAll("DBK_LAUNCHER", fromEnv) ? fromEnv.c_str() : nullptr;
        if (launcher) dbkOds(DbkODS_RCOMM, "setting launcher %s", launcher);
    }
    if (!launcher) return DbkRetVal();
    std::string program, args;
    if (!splitLauncher(launcher, program, args)) return DbkRetVal(DbkResult(CANNOT_SPAWN_LAUNCHER));
    // A page path with a blank would reach the browser as two arguments.
    bool quotePage = std::strchr(path, ' ') != nullptr;
    std::string cmdLine;
    cmdLine.append(1, '"').append(program).append("\" ");
    if (!args.empty()) cmdLine.append(args).append(1, ' ');
    if (quotePage) cmdLine.append(1, '"');
    cmdLine.append(path);
    if (quotePage) cmdLine.append(1, '"');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_FORCEOFFFEEDBACK;
    PROCESS_INFORMATION pi{};
    std::string mutableLine = cmdLine;
    BOOL ok = CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                             nullptr, nullptr, &si, &pi);
    dbkOds(DbkODS_RCOMM, "iexplore spawn  launch <%s> args <%s>->%d", program.c_str(), cmdLine.c_str(), int(ok));
    if (!ok) return DbkRetVal(DbkResult(CANNOT_SPAWN_LAUNCHER));
    CloseHandle(pi.hThread);
    proxy->browserProcess = pi.hProcess;
    proxy->startBrowserWait();
    return DbkRetVal();
}
