// The two shapes of server stub: a plain stub holds the kernel interface it serves; a client-ops
// stub is also the client-ops object the kernel calls back through, forwarding each call to the
// client. Both carry the request helpers every handler uses.
#pragma once

#include <cstdint>
#include <memory>

#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "RDBGSocketStream.h"
#include "RDbgSrv.h"
#include "RDbgSrvObjFactory.h"
#include "RS_Base.h"

// A stub class's codes: the first and last remote method code its dispatch accepts.
struct StubCodes {
    uint32_t first;
    uint32_t last;
};

// What every handler needs between RS_Base and the stub's own interface.
class RS_Stub : public RS_Base {
public:
    RS_Stub(RDbgSrv* srv, const char* className, StubCodes codes) : RS_Base(srv, className), codes(codes) {}

    // Reads the code; a handled code is served, a code of the class without a handler here
    // ends the worker with "Not implemented remotely", any other with "invalid remote api".
    void dispatch() override;
    // Serves one code; false when the class has no handler for it.
    virtual bool serve(uint32_t code) { return false; }

    // Request arguments; a read that fails ends the worker.
    uint32_t readU32();
    // Fixed-size records as they lie in memory (addresses, code positions).
    void readBytes(void* p, uint32_t n);
    void writeBytes(const void* p, uint32_t n);
    char* readString();
    void readOption(DbkOption& opt);
    void readErrInfo(DbkErrInfo& info);
    void readEnvBlock(DbkEnvBlock& block);
    // Bounds on what a request may ask for: a result buffer's size, an array's maximum (the
    // client refuses a larger one before it sends the request).
    static constexpr uint32_t maxResultBytes = RDBGSocketStream::maxResultBytes;
    static constexpr uint32_t maxArrayElems = RDBGSocketStream::maxArrayElems;
    // A size or count from the client, at most bound (0 for a negative one). Beyond it the request
    // is refused: the rest of it is skipped and it is answered negativeSize with no out values, as
    // a method not offered is, and the session goes on.
    uint32_t readBounded(uint32_t bound, const char* what);
    // A size or count from the client into size: false for a negative one or one beyond bound,
    // whose request the caller ends and answers negativeSize with an empty result.
    bool readSize(uint32_t bound, const char* what, uint32_t& size);
    // A buffer for the kernel to fill: zero-filled, with room for a terminator after size bytes.
    static std::unique_ptr<char[]> resultBuffer(uint32_t size) { return std::unique_ptr<char[]>(new char[size + 1]()); }
    // A filled result buffer as a counted string: its text up to the first zero within size.
    void writeResultText(const char* buffer, uint32_t size);
    // The trailer, checked against the bytes consumed.
    void endRequest() { srv->checkRead(1); }
    // [0][result]; out values follow through the write helpers.
    void reply(HRESULT result);
    void writeU32(uint32_t v);
    void writeString(const char* s);
    void writeOption(const DbkOption& opt);
    void writeErrInfo(const DbkErrInfo& info);
    // The id of the stub serving a returned interface: 0 for none, else the stub already
    // serving it or a new one made by the factory creator.
    template <class Stub, class Intf>
    uint32_t idOf(Intf* intf, Stub* (RDbgSrvObjFactory::*make)(RDbgSrv*, uint32_t, const char*),
                  const char* className) {
        if (!intf) return 0;
        if (RS_Base* found = srv->findObjByIntf(intf)) return found->srvId;
        Stub* made = (rdbgSrvObjFactory().*make)(srv, 0, className);
        made->apiPtr = intf;
        return made->srvId;
    }

    // The id of the stub serving a thread that a callback carries; that stub must exist.
    uint32_t threadStubId(void* thread);
    // The kernel thread a request names by its stub's id: none for 0, for an id naming no stub or
    // a stub of another kind.
    IDbkThread* threadNamed(uint32_t id);

    // A kernel call through a stub without interface (a create or attach that failed).
    static constexpr HRESULT noApi = HRESULT(0xE0000009u);
    // The answer of a method this worker does not offer: the kernel's code for an invalid request.
    static constexpr HRESULT notOffered = HRESULT(0xE0000009u);
    // The answer to a request whose size or count is negative, which no reply could carry: the
    // kernel's code for an invalid request; the session goes on.
    static constexpr HRESULT negativeSize = HRESULT(0xE0000009u);

    const StubCodes codes;
};

template <class Intf>
class PlainStub : public RS_Stub {
public:
    PlainStub(RDbgSrv* srv, const char* className, StubCodes codes) : RS_Stub(srv, className, codes) {}
    void* api() const override { return apiPtr; }
    Intf* apiPtr = nullptr;
};

template <class Intf, class Ops>
class ClntOpsStub : public RS_Stub, public DbkCom, public Ops {
public:
    // The client knows its callbacks as value; the stub keeps one reference of its own, so the
    // kernel's AddRef/Release pairs never free it.
    ClntOpsStub(RDbgSrv* srv, const char* className, StubCodes codes, uint32_t value)
        : RS_Stub(srv, className, codes), DbkCom(nullptr) {
        DbkCom::AddRef();
        callbackId = value;
    }
    void* api() const override { return apiPtr; }
    Ops* clntOps() { return this; }
    void* qi(REFIID iid) override { return IsEqualIID(iid, opsIid()) ? static_cast<Ops*>(this) : nullptr; }
    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override { return DbkCom::QueryInterface(iid, out); }
    ULONG DBK_CALL AddRef() override { return DbkCom::AddRef(); }
    ULONG DBK_CALL Release() override { return DbkCom::Release(); }

    Intf* apiPtr = nullptr;

protected:
    virtual const IID& opsIid() const = 0;
    // The callback's head [callbackId][code]; its arguments follow, then finishCallback.
    void startCallback(uint32_t code) {
        srv->beginCallback();
        writeU32(callbackId);
        writeU32(code);
    }
    // Sends the trailer, serves nested requests and reads the client's result.
    HRESULT finishCallback() {
        srv->waitForResult();
        return HRESULT(readU32());
    }
};
