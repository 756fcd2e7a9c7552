// The breakpoint stubs: one class per breakpoint interface the client can reach. Each serves the
// state, option and condition requests every breakpoint kind shares under its own interface's
// codes, plus its kind's own requests; the kinds with client ops also carry the kernel's
// occurrence and verification calls (and a source breakpoint's file and line questions) to the
// client's proxy for the breakpoint.
#pragma once

#include "DbkMethodCodes.h"
#include "StubShapes.h"

// The method table's entry for a code the stub's class accepts, or null.
const DbkMethodCode* methodServedBy(const RS_Stub& stub, uint32_t code);

// The requests every breakpoint kind answers alike, read and answered for the method table's
// entry of the request's code. bkPt is null for the oldest kind, which has no condition. False
// when the method is none of the shared ones.
bool serveSharedBkPtRequest(RS_Stub& stub, const DbkMethodCode& method, IDbkBkPt70* bkPt70, IDbkBkPt* bkPt);

// The two calls every breakpoint's client ops carry, forwarded under code.
HRESULT forwardWhenOccurs(RS_Stub& stub, uint32_t code, const DbkProcAddr_t* address, IDbkThread* thread,
                          DbkShouldStop_t* shouldStop);
HRESULT forwardOnVerified(RS_Stub& stub, uint32_t code, BOOL isVerified, BOOL isInvalid);

// The client-ops interfaces a breakpoint stub can be: their names in the method table and ids.
template <class Ops>
struct BkPtOps;
template <>
struct BkPtOps<IDbkBkPtClntOps> {
    static constexpr const char* name = "IDbkBkPtClntOps";
    static const IID& iid() { return IID_IDbkBkPtClntOps; }
};
template <>
struct BkPtOps<IDbkSrcBkPtClntOps> {
    static constexpr const char* name = "IDbkSrcBkPtClntOps";
    static const IID& iid() { return IID_IDbkSrcBkPtClntOps; }
};

// A breakpoint stub with client ops: Ops is the client-ops interface the kernel calls for the
// breakpoint; the forwarded calls keep the codes of Ops's own group.
template <class Intf, class Ops>
class BkPtClntOpsStub : public ClntOpsStub<Intf, Ops> {
public:
    BkPtClntOpsStub(RDbgSrv* srv, const char* className, StubCodes codes, uint32_t value)
        : ClntOpsStub<Intf, Ops>(srv, className, codes, value) {}

    bool serve(uint32_t code) override {
        const DbkMethodCode* m = methodServedBy(*this, code);
        return m && (serveSharedBkPtRequest(*this, *m, this->apiPtr, this->apiPtr) || serveOwn(m->method));
    }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* address, IDbkThread* thread,
                                DbkShouldStop_t* shouldStop) override {
        static const uint32_t code = dbkMethodCode(BkPtOps<Ops>::name, "whenOccurs");
        return forwardWhenOccurs(*this, code, address, thread, shouldStop);
    }
    HRESULT DBK_CALL onVerified(BOOL isVerified, BOOL isInvalid) override {
        static const uint32_t code = dbkMethodCode(BkPtOps<Ops>::name, "onVerified");
        return forwardOnVerified(*this, code, isVerified, isInvalid);
    }

protected:
    const IID& opsIid() const override { return BkPtOps<Ops>::iid(); }
    // The kind's own requests; false when method is not one of them.
    virtual bool serveOwn(const char* method) { return false; }
};

class RS_IDbkBkPt : public BkPtClntOpsStub<IDbkBkPt, IDbkBkPtClntOps> {
public:
    RS_IDbkBkPt(RDbgSrv* srv, const char* className, uint32_t value)
        : BkPtClntOpsStub(srv, className, {9, 15}, value) {}
};

// Served if it exists; no request of this worker hands such a breakpoint out.
class RS_IDbkBkPt70 : public PlainStub<IDbkBkPt70> {
public:
    RS_IDbkBkPt70(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {16, 20}) {}
    bool serve(uint32_t code) override {
        const DbkMethodCode* m = methodServedBy(*this, code);
        return m && serveSharedBkPtRequest(*this, *m, apiPtr, nullptr);
    }
};

class RS_IDbkAddrBkPt : public BkPtClntOpsStub<IDbkAddrBkPt, IDbkBkPtClntOps> {
public:
    RS_IDbkAddrBkPt(RDbgSrv* srv, const char* className, uint32_t value)
        : BkPtClntOpsStub(srv, className, {1, 8}, value) {}

protected:
    bool serveOwn(const char* method) override;

private:
    void invoke_occurInfo();
};

class RS_IDbkHLEvBkPt : public BkPtClntOpsStub<IDbkHLEvBkPt, IDbkBkPtClntOps> {
public:
    RS_IDbkHLEvBkPt(RDbgSrv* srv, const char* className, uint32_t value)
        : BkPtClntOpsStub(srv, className, {23, 31}, value) {}

protected:
    bool serveOwn(const char* method) override;

private:
    void invoke_eventMessage();
    void invoke_occurInfo();
};

class RS_IDbkOrbEvBkPt : public BkPtClntOpsStub<IDbkOrbEvBkPt, IDbkBkPtClntOps> {
public:
    RS_IDbkOrbEvBkPt(RDbgSrv* srv, const char* className, uint32_t value)
        : BkPtClntOpsStub(srv, className, {121, 128}, value) {}

protected:
    bool serveOwn(const char* method) override;

private:
    void invoke_occurInfo();
};

class RS_IDbkXEvBkPt : public BkPtClntOpsStub<IDbkXEvBkPt, IDbkBkPtClntOps> {
public:
    RS_IDbkXEvBkPt(RDbgSrv* srv, const char* className, uint32_t value)
        : BkPtClntOpsStub(srv, className, {279, 288}, value) {}

protected:
    bool serveOwn(const char* method) override;

private:
    void invoke_clearException();
    void invoke_inspXObj();
    void invoke_occurInfo();
};

class RS_IDbkSrcBkPt : public BkPtClntOpsStub<IDbkSrcBkPt, IDbkSrcBkPtClntOps> {
public:
    RS_IDbkSrcBkPt(RDbgSrv* srv, const char* className, uint32_t value)
        : BkPtClntOpsStub(srv, className, {214, 222}, value) {}

    HRESULT DBK_CALL getFn(LPSTR* fileName) override;
    HRESULT DBK_CALL getLn(int32_t* lineNo) override;

protected:
    bool serveOwn(const char* method) override;

private:
    void invoke_getLocs();
    void invoke_nLocations();
};
