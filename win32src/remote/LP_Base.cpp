// The proxy base: registration in the connection's table, the method pattern over the API
// connection and the callback helpers.
#include "LP_Base.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "RDbgConn.h"

namespace {
char* copyName(const char* s) {
    size_t n = std::strlen(s ? s : "") + 1;
    char* c = new char[n];
    std::memcpy(c, s ? s : "", n);
    return c;
}
}  // namespace

LP_Base::LP_Base(RDbgConn* connection, uint32_t srvId, const char* cls)
    : name(copyName(cls)), conn(connection), remoteSrvId(srvId), callbackId(0) {
    // The connection's table holds this reference; closing the connection keeps it.
    AddRef();
    conn->addObj(this);
    dbkOds(DbkODS_RCOMM, "LP_Base::LP_Base %s remoteSrvId %d callbackId %d", name, int(remoteSrvId), int(callbackId));
}

LP_Base::~LP_Base() {
    dbkOds(DbkODS_RCOMM, "LP_Base::~LP_Base %s remoteSrvId %d callbackId %d", name, int(remoteSrvId), int(callbackId));
    delete[] name;
    pool.empty();
}

HRESULT LP_Base::remoteCall(DbkTimingInfo& timing, uint32_t code, const StreamStep& writeArgs,
                            const StreamStep& readOut) {
    IDbk* session = conn->getSession();
    if (apiSessionAborted(session)) return HRESULT(DBK_NOT_CONNECTED);
    try {
        ApiLock lock(*session, timing.func, timing);
        RDBGSocketStream* s = conn->resetWriteCount();
        if (!s) return HRESULT(DBK_NOT_CONNECTED);
        uint32_t head[2] = {remoteSrvId, code};
        if (!s->writeAll(head, sizeof head) || (writeArgs && !writeArgs(*s))) {
            // Arguments the protocol cannot carry (an option code it does not know): the request
            // has not left, it is refused and the session goes on.
            if (conn->dropUnsentRequest()) return dbkNotOffered();
            conn->markBroken("request not written");
            return HRESULT(DBK_NOT_CONNECTED);
        }
        int32_t marker = 0;
        if (!conn->waitForResult(marker)) return HRESULT(DBK_NOT_CONNECTED);
        if (marker != 0) {
            conn->markBroken("reply marker");
            return HRESULT(DBK_NOT_CONNECTED);
        }
        uint32_t result = 0;
        if (!s->readAll(&result, 4) || (readOut && !readOut(*s))) {
            conn->markBroken("reply not read");
            return HRESULT(DBK_NOT_CONNECTED);
        }
        return HRESULT(result);
    } catch (...) {
        return apiAbortedByException();
    }
}

HRESULT LP_Base::notImplemented(const char* method) {
    // Nothing crosses the connection for it: the caller reads an error, and the session goes on.
    dbkOds(DbkODS_RCOMM, "Proxy %s::%s not offered remotely", name, method);
    return dbkNotOffered();
}

LP_Base* LP_Base::findForResolve(uint32_t srvId) { return conn->findProxy(srvId); }

bool LP_Base::invalidCallback(uint32_t code) {
    dbkOds(DbkODS_RCOMM, "%s: invalid callback code %u", name, unsigned(code));
    conn->dumpObjs("invalid api");
    dbkAssertFct("invalid remote api", __FILE__, __LINE__);
    return false;
}

bool LP_Base::notRemoted(const char* operation) {
    dbkOds(DbkODS_RCOMM, "%s: %s", name, operation);
    dbkAssertFct("Not implemented remotely", __FILE__, __LINE__);
    return false;
}

bool LP_Base::answerCallback(RDBGSocketStream& s, uint32_t result) {
    uint32_t answer[2] = {0, result};
    return s.writeAll(answer, sizeof answer);
}
