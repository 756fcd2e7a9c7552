// Making a stub: its id, its entry in the worker's table and its class name; the request helpers
// and the dispatch shared by every stub class.
#include "RS_Base.h"

#include <cstring>
#include <string>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "RDbgSrv.h"
#include "StubClasses.h"

RS_Base::RS_Base(RDbgSrv* srv, const char* name) : srv(srv) {
    size_t n = std::strlen(name) + 1;
    className = new char[n];
    std::memcpy(className, name, n);
    srvId = RDbgSrv::nextSrvId();
    srv->addObj(this);
    if (dbkDebugEnabled) dbkOds("RS_Base::RS_Base objId %d", int(srvId));
}

RS_Base::~RS_Base() {
    if (dbkDebugEnabled) dbkOds("RS_Base::~RSBase objId %d", int(srvId));
    pool.empty();
    delete[] className;
}

RDBGSocketStream& RS_Base::stream() const { return srv->api(); }

namespace {
// A request whose size or count is beyond what the worker serves, thrown from its reading.
struct RefusedSize {};
}  // namespace

void RS_Stub::dispatch() {
    uint32_t code = readU32();
    try {
        if (serve(code)) return;
    } catch (const RefusedSize&) {
        srv->skipToTrailer();
        reply(negativeSize);
        return;
    }
    if (code >= codes.first && code <= codes.last) {
        // A method of the interface this worker does not carry: the client gets an error it can
        // read, with no out values, and its session goes on.
        if (dbkDebugEnabled) dbkOds("%s: code %u not offered remotely", name(), unsigned(code));
        srv->skipToTrailer();
        reply(notOffered);
        return;
    }
    dbkAssertFct("!\"invalid remote api\"", ".\\rdbg_server.cpp", __LINE__);
}

uint32_t RS_Stub::readU32() {
    uint32_t v = 0;
    if (!stream().readAll(&v, 4)) srv->connectionLost("request argument");
    return v;
}

void RS_Stub::readBytes(void* p, uint32_t n) {
    if (n && !stream().readAll(p, int(n))) srv->connectionLost("request argument");
}

void RS_Stub::writeBytes(const void* p, uint32_t n) {
    if (n && !stream().writeAll(p, int(n))) srv->connectionLost("reply");
}

char* RS_Stub::readString() {
    char* s = stream().streamIn_String(pool);
    if (!s) srv->connectionLost("request string");
    return s;
}

void RS_Stub::readOption(DbkOption& opt) {
    if (!stream().streamIn_DbkOption(&opt, pool)) srv->connectionLost("request option");
}

void RS_Stub::readErrInfo(DbkErrInfo& info) {
    if (!stream().streamIn_DbkErrInfo(&info, srv, pool)) srv->connectionLost("request error record");
}

void RS_Stub::readEnvBlock(DbkEnvBlock& block) {
    if (!stream().streamIn_DbkEnvBlock(&block, pool)) srv->connectionLost("request environment");
}

uint32_t RS_Stub::readBounded(uint32_t bound, const char* what) {
    uint32_t v = readU32();
    // A negative size (a client's count below zero) asks for nothing, and its reply carries
    // nothing: the client reads no items for it either.
    if (int32_t(v) < 0) return 0;
    if (v > bound) {
        if (dbkDebugEnabled) dbkOds("%s: %s %u beyond %u, request refused", name(), what, unsigned(v), unsigned(bound));
        throw RefusedSize{};
    }
    return v;
}

bool RS_Stub::readSize(uint32_t bound, const char* what, uint32_t& size) {
    size = readU32();
    if (int32_t(size) < 0) return false;
    if (size > bound) {
        if (dbkDebugEnabled)
            dbkOds("%s: %s %u beyond %u, request refused", name(), what, unsigned(size), unsigned(bound));
        size = 0;
        return false;
    }
    return true;
}

void RS_Stub::writeResultText(const char* buffer, uint32_t size) {
    std::string text(buffer, strnlen(buffer, size));
    writeString(text.c_str());
}

void RS_Stub::reply(HRESULT result) {
    writeU32(0);
    writeU32(uint32_t(result));
}

void RS_Stub::writeU32(uint32_t v) {
    if (!stream().writeAll(&v, 4)) srv->connectionLost("reply");
}

void RS_Stub::writeString(const char* s) {
    if (!stream().streamOut_String(s)) srv->connectionLost("reply string");
}

void RS_Stub::writeOption(const DbkOption& opt) {
    if (!stream().streamOut_DbkOption(&opt)) srv->connectionLost("reply option");
}

void RS_Stub::writeErrInfo(const DbkErrInfo& info) {
    if (!stream().streamOut_DbkErrInfo(&info, srv)) srv->connectionLost("reply error record");
}

IDbkThread* RS_Stub::threadNamed(uint32_t id) {
    if (id == 0) return nullptr;
    auto* thread = dynamic_cast<RS_IDbkThread*>(srv->findObj(id));
    return thread ? thread->apiPtr : nullptr;
}

uint32_t RS_Stub::threadStubId(void* thread) {
    RS_Base* threadBase = srv->findObjByIntf(thread);
    dbkAssert(threadBase);
    return threadBase ? threadBase->srvId : 0;
}
